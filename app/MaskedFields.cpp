#include "app/MaskedFields.h"

#include <QAccessible>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>

namespace MaskedFields {

namespace {

class MaskedField : public QAccessibleQuickItem
{
public:
    using QAccessibleQuickItem::QAccessibleQuickItem;

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        state.passwordEdit = masked();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // Marked as a password edit, the item would say no name at all.
        if (kind == QAccessible::Name && masked())
            return QQuickAccessibleAttached::property(object(), "name").toString();
        // Qt's character count reads the value: its length stays.
        if (kind == QAccessible::Value && masked())
            return hidden(int(QAccessibleQuickItem::text(kind).size()));
        return QAccessibleQuickItem::text(kind);
    }

    QString text(int startOffset, int endOffset) const override
    {
        return masked() ? hidden(endOffset - startOffset)
                        : QAccessibleQuickItem::text(startOffset, endOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override
    {
        return covered(QAccessibleQuickItem::textBeforeOffset(offset, type, start, end));
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override
    {
        return covered(QAccessibleQuickItem::textAfterOffset(offset, type, start, end));
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return covered(QAccessibleQuickItem::textAtOffset(offset, type, start, end));
    }

private:
    // Normal echo is 0: the user asked to see the key.
    bool masked() const { return item() && item()->property("echoMode").toInt() != 0; }
    QString covered(const QString& text) const { return masked() ? hidden(int(text.size())) : text; }
    static QString hidden(int length) { return QString(qMax(0, length), QChar(0x2022)); }
};

// Every single-line field: it is asked for as the field is made, before its
// echo mode is set, and the answer is kept; unmasked, it says what Qt says.
QAccessibleInterface* maskedField(const QString&, QObject* object)
{
    auto* item = qobject_cast<QQuickItem*>(object);
    return item && item->inherits("QQuickTextInput") ? new MaskedField(item) : nullptr;
}

} // namespace

void install()
{
    QAccessible::installFactory(maskedField);
}

} // namespace MaskedFields
