/*
 * Puts one item back in numeric order among its siblings by moving it in the parent's stacking
 * order. A single pass finds the nearest higher and the nearest lower number, and one move next to
 * either of them is enough.
 */
#include "app/TabOrder.h"

#include <QQuickItem>

void TabOrder::place(QQuickItem* item, const QString& key)
{
    if (!item || !item->parentItem())
        return;
    const QByteArray name = key.toUtf8();
    bool ok = false;
    const double at = item->property(name.constData()).toDouble(&ok);
    if (!ok)
        return;
    QQuickItem* before = nullptr;
    QQuickItem* after = nullptr;
    double beforeAt = 0;
    double afterAt = 0;
    const QList<QQuickItem*> siblings = item->parentItem()->childItems();
    for (QQuickItem* sibling : siblings) {
        // Rows set aside for reuse are hidden and keep an old number.
        if (sibling == item || !sibling->isVisible())
            continue;
        const QVariant value = sibling->property(name.constData());
        if (!value.isValid())
            continue;
        const double number = value.toDouble(&ok);
        if (!ok)
            continue;
        // For an item numbered 5 among 3, 7 and 9, before ends as 7 and after as 3. Equal numbers
        // match neither branch.
        if (number > at && (!before || number < beforeAt)) {
            before = sibling;
            beforeAt = number;
        } else if (number < at && (!after || number > afterAt)) {
            after = sibling;
            afterAt = number;
        }
    }
    // The lower neighbour is used only when no higher one exists, that is, for the last row.
    if (before)
        item->stackBefore(before);
    else if (after)
        item->stackAfter(after);
}
