#include "text/files/FileText.h"
#include "text/files/FileTextCut.h"
#include "text/files/XmlPartGuard.h"
#include "text/files/ZipArchive.h"

#include <QBuffer>
#include <QScopeGuard>

#include <QList>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

// The pull loop every part reader here shares: it hands each opening tag,
// closing tag and text run to the reader's own handling, up to the end, the
// first XML error, an element nested too deep or past the guard's bounds, or
// the walk's stop flag. `done` ends the loop early: the text being read has
// reached the cut.
template <typename Start, typename End, typename Text, typename Done>
void readEvents(QIODevice* part, FileText::Walk& walk, Start onStart, End onEnd, Text onText, Done done)
{
    if (!part)
        return;
    XmlPartGuard guarded(part, walk.stop);
    const auto guardEnded = qScopeGuard([&] { walk.overBounds = walk.overBounds || guarded.overBounds(); });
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
    readEvents(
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
    readEvents(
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
    readEvents(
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

namespace {

constexpr int maxColumns = 512;
// Excel keeps no more in one cell; a longer string is no spreadsheet's.
constexpr qsizetype maxCellChars = 32767;

void appendToCell(QString& cell, QStringView chars)
{
    cell.append(chars.first(qBound<qsizetype>(0, maxCellChars - cell.size(), chars.size())));
}

// The strings of a workbook, as many as its part yields within the bounds.
QStringList sharedStrings(QIODevice* part, FileText::Walk& walk)
{
    QStringList strings;
    QString current;
    int phonetic = 0;
    bool collecting = false;
    readEvents(
        part, walk,
        [&](QXmlStreamReader& xml) {
            const auto name = xml.name();
            if (name == QLatin1String("si"))
                current.clear();
            else if (name == QLatin1String("rPh"))
                ++phonetic;
            else if (name == QLatin1String("t") && phonetic == 0)
                collecting = true;
        },
        [&](QXmlStreamReader& xml) {
            const auto name = xml.name();
            if (name == QLatin1String("rPh"))
                --phonetic;
            else if (name == QLatin1String("t"))
                collecting = false;
            else if (name == QLatin1String("si"))
                strings.append(current);
        },
        [&](QStringView chars) {
            if (collecting)
                appendToCell(current, chars);
        },
        [] { return false; });
    return strings;
}

// "B7" is column 1; a reference without letters is column -1.
int columnIndex(QStringView reference)
{
    int number = 0;
    for (const QChar c : reference) {
        const char16_t upper = c.toUpper().unicode();
        if (upper < u'A' || upper > u'Z')
            break;
        number = number * 26 + (upper - u'A' + 1);
        if (number > maxColumns + 1)
            return maxColumns; // already out of range; stop before it overflows
    }
    return number - 1;
}

// Appends the rows of one sheet to `text`, up to the cut.
void appendSheet(QIODevice* part, FileText::Walk& walk, const QStringList& shared, QString& text,
                 FileTextCut& cut)
{
    QStringList cells;
    QString type;
    QString value;
    int column = -1;
    bool collecting = false;
    readEvents(
        part, walk,
        [&](QXmlStreamReader& xml) {
            const auto name = xml.name();
            if (name == QLatin1String("row")) {
                cells.clear();
            } else if (name == QLatin1String("c")) {
                const auto attributes = xml.attributes();
                type = attributes.value(QLatin1String("t")).toString();
                value.clear();
                // A cell without a reference follows the one before it.
                column = attributes.hasAttribute(QLatin1String("r"))
                    ? columnIndex(attributes.value(QLatin1String("r")))
                    : int(cells.size());
            } else if (name == QLatin1String("v") || name == QLatin1String("t")) {
                collecting = true;
            }
        },
        [&](QXmlStreamReader& xml) {
            const auto name = xml.name();
            if (name == QLatin1String("v") || name == QLatin1String("t")) {
                collecting = false;
            } else if (name == QLatin1String("c")) {
                if (type == QLatin1String("s")) {
                    const int index = value.toInt();
                    value = index >= 0 && index < shared.size() ? shared.at(index) : QString();
                } else if (type == QLatin1String("b")) {
                    value = value == QLatin1String("1") ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛЪЖА");
                }
                if (column < 0 || column >= maxColumns)
                    return;
                while (cells.size() < column)
                    cells.append(QString());
                if (cells.size() == column)
                    cells.append(value.simplified());
            } else if (name == QLatin1String("row")) {
                while (!cells.isEmpty() && cells.constLast().isEmpty())
                    cells.removeLast();
                if (!cells.isEmpty()) {
                    cut.append(text, cells.join(u'\t'));
                    cut.append(text, u'\n');
                }
            }
        },
        [&](QStringView chars) {
            if (collecting)
                appendToCell(value, chars);
        },
        [&] { return cut.reached(text); });
}

} // namespace

QString FileText::xlsxText(ZipArchive& archive)
{
    Walk walk;
    return xlsxText(archive, walk);
}

QString FileText::xlsxText(ZipArchive& archive, Walk& walk)
{
    const QStringList shared =
        sharedStrings(archive.open(QStringLiteral("xl/sharedStrings.xml")).get(), walk);

    const auto nothing = [](auto&&...) {};
    const auto never = [] { return false; };
    QHash<QString, QString> targets;
    readEvents(
        archive.open(QStringLiteral("xl/_rels/workbook.xml.rels")).get(), walk,
        [&](QXmlStreamReader& xml) {
            if (xml.name() == QLatin1String("Relationship")) {
                const auto attributes = xml.attributes();
                targets.insert(attributes.value(QLatin1String("Id")).toString(),
                               attributes.value(QLatin1String("Target")).toString());
            }
        },
        nothing, nothing, never);

    QList<std::pair<QString, QString>> sheets; // name, part path
    readEvents(
        archive.open(QStringLiteral("xl/workbook.xml")).get(), walk,
        [&](QXmlStreamReader& xml) {
            if (xml.name() != QLatin1String("sheet"))
                return;
            QString id;
            const auto attributes = xml.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
            }
            QString path;
            if (targets.contains(id)) {
                path = targets.value(id);
                path = path.startsWith(u'/') ? path.mid(1) : QStringLiteral("xl/") + path;
            }
            sheets.append({attributes.value(QLatin1String("name")).toString(), path});
        },
        nothing, nothing, never);

    QString text;
    FileTextCut cut(walk.maxChars);
    for (const auto& [name, path] : sheets) {
        if (cut.reached(text) || walk.stopped())
            break;
        const std::unique_ptr<QIODevice> part = path.isEmpty() ? nullptr : archive.open(path);
        // An empty part is skipped without a heading.
        if (!part || part->peek(1).isEmpty())
            continue;
        cut.append(text, QStringLiteral("## Лист: %1\n").arg(name));
        appendSheet(part.get(), walk, shared, text, cut);
        cut.append(text, u'\n');
    }
    walk.cut = walk.cut || cut.bounded();
    return text;
}
