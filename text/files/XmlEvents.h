#pragma once

#include "text/files/FileText.h"
#include "text/files/XmlPartGuard.h"

#include <QIODevice>
#include <QScopeGuard>
#include <QXmlStreamReader>

// The pull loop every reader of an office document part shares.
namespace XmlEvents {

// Hands each opening tag, closing tag and text run to the reader's own
// handling, up to the end, the first XML error, an element nested too deep
// or past the guard's bounds, or the walk's stop flag. `done` ends the loop
// early: the text being read has reached the cut, or the reader its bounds.
template <typename Start, typename End, typename Text, typename Done>
void read(QIODevice* part, FileText::Walk& walk, Start onStart, End onEnd, Text onText, Done done)
{
    if (!part)
        return;
    XmlPartGuard guarded(part, walk.stop);
    const auto guardEnded = qScopeGuard([&] {
        walk.overBounds = walk.overBounds || guarded.overBounds();
        walk.badEncoding = walk.badEncoding || guarded.badEncoding();
    });
    QXmlStreamReader xml(&guarded);
    int depth = 0;
    while (!xml.atEnd() && !xml.hasError() && !walk.stopped() && !done()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > FileText::maxXmlDepth) {
                walk.tooDeep = true;
                return;
            }
            onStart(xml);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            onEnd(xml);
            break;
        case QXmlStreamReader::Characters:
            onText(xml.text());
            break;
        default:
            break;
        }
    }
}

} // namespace XmlEvents
