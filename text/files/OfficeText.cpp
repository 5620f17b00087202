#include "text/files/FileText.h"
#include "text/files/FileTextCut.h"
#include "text/files/XmlEvents.h"

#include <QBuffer>

#include <QXmlStreamReader>

namespace {

// The longest run of blanks one ODT space element gives: wider than any page.
constexpr int maxBlankRun = 4096;

} // namespace

QString FileText::docxText(const QByteArray& documentXml)
{
    QBuffer part;
    part.setData(documentXml);
    part.open(QIODevice::ReadOnly);
    Walk walk;
    return docxText(&part, walk);
}

QString FileText::docxText(QIODevice* documentXml, Walk& walk)
{
    QString text;
    FileTextCut cut(walk.maxChars);
    int openCells = 0;
    bool inRun = false;
    XmlEvents::read(
        documentXml, walk,
        [&](QXmlStreamReader& xml) {
            const auto name = xml.qualifiedName();
            if (name == QLatin1String("w:t"))
                inRun = true;
            else if (name == QLatin1String("w:tab"))
                cut.append(text, u'\t');
            else if (name == QLatin1String("w:br") || name == QLatin1String("w:cr"))
                cut.append(text, u'\n');
            else if (name == QLatin1String("w:tc"))
                ++openCells;
        },
        [&](QXmlStreamReader& xml) {
            const auto name = xml.qualifiedName();
            if (name == QLatin1String("w:t")) {
                inRun = false;
            } else if (name == QLatin1String("w:tc")) {
                closeCell(text);
                --openCells;
            } else if (name == QLatin1String("w:tr")) {
                closeRow(text);
            } else if (name == QLatin1String("w:p")) {
                cut.append(text, openCells > 0 ? u' ' : u'\n');
            }
        },
        [&](QStringView chars) {
            if (inRun)
                cut.append(text, chars);
        },
        [&] { return cut.reached(text); });
    walk.cut = walk.cut || cut.bounded();
    return text;
}

QString FileText::odtText(const QByteArray& contentXml)
{
    QBuffer part;
    part.setData(contentXml);
    part.open(QIODevice::ReadOnly);
    Walk walk;
    return odtText(&part, walk);
}

QString FileText::odtText(QIODevice* contentXml, Walk& walk)
{
    QString text;
    FileTextCut cut(walk.maxChars);
    int openParagraphs = 0;
    int openCells = 0;
    XmlEvents::read(
        contentXml, walk,
        [&](QXmlStreamReader& xml) {
            const auto name = xml.qualifiedName();
            if (name == QLatin1String("text:p") || name == QLatin1String("text:h")) {
                ++openParagraphs;
            } else if (name == QLatin1String("text:s")) {
                bool ok = false;
                const int count = xml.attributes().value(QLatin1String("text:c")).toInt(&ok);
                // A few bytes must not ask for gigabytes of blanks.
                cut.append(text, u' ', ok && count > 1 ? qMin(count, maxBlankRun) : 1);
            } else if (name == QLatin1String("text:tab")) {
                cut.append(text, u'\t');
            } else if (name == QLatin1String("text:line-break")) {
                cut.append(text, u'\n');
            } else if (name == QLatin1String("table:table-cell")) {
                ++openCells;
            }
        },
        [&](QXmlStreamReader& xml) {
            const auto name = xml.qualifiedName();
            if (name == QLatin1String("text:p") || name == QLatin1String("text:h")) {
                cut.append(text, openCells > 0 ? u' ' : u'\n');
                --openParagraphs;
            } else if (name == QLatin1String("table:table-cell")) {
                closeCell(text);
                --openCells;
            } else if (name == QLatin1String("table:table-row")) {
                closeRow(text);
            }
        },
        [&](QStringView chars) {
            if (openParagraphs > 0)
                cut.append(text, chars);
        },
        [&] { return cut.reached(text); });
    walk.cut = walk.cut || cut.bounded();
    return text;
}

QString FileText::elementText(const QByteArray& xml, const QString& qualifiedName)
{
    QBuffer part;
    part.setData(xml);
    part.open(QIODevice::ReadOnly);
    Walk walk;
    return elementText(&part, qualifiedName, walk);
}

// The text of the first such element with that of its children, as
// readElementText gives it, but walked like the rest so that its depth and
// length stay bounded.
QString FileText::elementText(QIODevice* xml, const QString& qualifiedName, Walk& walk)
{
    QString text;
    int inside = 0;
    bool found = false;
    bool closed = false;
    XmlEvents::read(
        xml, walk,
        [&](QXmlStreamReader& reader) {
            if (inside > 0)
                ++inside;
            else if (!found && reader.qualifiedName() == qualifiedName)
                inside = 1, found = true;
        },
        [&](QXmlStreamReader&) {
            if (inside > 0 && --inside == 0)
                closed = true;
        },
        [&](QStringView chars) {
            if (inside > 0)
                text.append(chars.left(maxTitleChars - text.size()));
        },
        [&] { return closed || text.size() >= maxTitleChars; });
    return titleOf(text);
}
