#include "app/QmlRichText.h"

#include "text/rich/SpokenName.h"

#include <QQuickTextDocument>

QmlRichText::QmlRichText(QObject* parent) : RichText(parent) {}

void QmlRichText::copySelection(QQuickTextDocument* doc, int start, int end) const
{
    if (doc)
        copyRange(doc->textDocument(), start, end);
}

QString QmlRichText::spokenName(const QString& markdown) const
{
    return SpokenName::of(markdown);
}
