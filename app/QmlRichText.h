#pragma once

#include "text/rich/RichText.h"

#include <QQuickTextDocument>
#include <QtQml/qqml.h>

// The rich text as the QML singleton "RichText", with the copy of a TextEdit's
// selection that needs Qt Quick.
class QmlRichText : public RichText
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RichText)
    QML_SINGLETON

public:
    explicit QmlRichText(QObject* parent = nullptr);

    Q_INVOKABLE void copySelection(QQuickTextDocument* doc, int start, int end) const;
    // What a screen reader says for the text when it is wider than its column.
    Q_INVOKABLE QString spokenName(const QString& markdown) const;
};
