#include "text/files/FileText.h"
#include "text/files/FileTextCut.h"
#include "text/files/XmlEvents.h"
#include "text/files/ZipArchive.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

namespace {

constexpr int maxColumns = 512;
// Excel keeps no more in one cell; a longer string is no spreadsheet's.
constexpr qsizetype maxCellChars = 32767;

// What one workbook may ask of the reader, whatever text it yields: blank
// strings and cells give the text cut nothing to stop at. Far above what the
// cut leaves of any real workbook; past them the text is cut.
constexpr qsizetype maxSharedStrings = 1000000;
constexpr qint64 maxStringElements = 2000000; // of the shared strings, rich runs and all
constexpr int maxSheets = 1024;
constexpr qint64 maxListElements = 500000;   // of the workbook and of its relationships, each
constexpr qint64 maxSheetElements = 4000000; // of all sheets together: cells, rows and the rest

void appendToCell(QString& cell, QStringView chars)
{
    cell.append(chars.first(qBound<qsizetype>(0, maxCellChars - cell.size(), chars.size())));
}

// Counts the elements of one reading against its bound.
class ElementCount
{
public:
    explicit ElementCount(qint64 max) : m_left(max) {}
    void take() { --m_left; }
    bool spent() const { return m_left < 0; }

private:
    qint64 m_left;
};

// The strings of a workbook, each simplified as a cell shows it (a blank one
// is empty, so the cells that use it cost nothing), as many as the part
// yields within the bounds.
QStringList sharedStrings(QIODevice* part, FileText::Walk& walk)
{
    QStringList strings;
    QString current;
    int phonetic = 0;
    bool collecting = false;
    ElementCount elements(maxStringElements);
    bool full = false;
    XmlEvents::read(
        part, walk,
        [&](QXmlStreamReader& xml) {
            elements.take();
            const auto name = xml.name();
            if (name == QLatin1String("si")) {
                full = strings.size() >= maxSharedStrings;
                current.clear();
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            } else if (name == QLatin1String("t") && phonetic == 0) {
                collecting = true;
            }
        },
        [&](QXmlStreamReader& xml) {
            const auto name = xml.name();
            if (name == QLatin1String("rPh"))
                --phonetic;
            else if (name == QLatin1String("t"))
                collecting = false;
            else if (name == QLatin1String("si"))
                strings.append(current.simplified());
        },
        [&](QStringView chars) {
            if (collecting)
                appendToCell(current, chars);
        },
        [&] { return full || elements.spent(); });
    walk.cut = walk.cut || full || elements.spent();
    return strings;
}

// The sheets in document order, each with its name and relationship id.
QList<std::pair<QString, QString>> sheetList(QIODevice* part, FileText::Walk& walk)
{
    QList<std::pair<QString, QString>> sheets;
    ElementCount elements(maxListElements);
    bool full = false;
    bool listed = false;
    XmlEvents::read(
        part, walk,
        [&](QXmlStreamReader& xml) {
            elements.take();
            if (xml.name() != QLatin1String("sheet"))
                return;
            if (sheets.size() >= maxSheets) {
                full = true;
                return;
            }
            QString id;
            const auto attributes = xml.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
            }
            sheets.append({attributes.value(QLatin1String("name")).toString(), id});
        },
        // Only the list of sheets is wanted of the workbook: its names and the rest may run long.
        [&](QXmlStreamReader& xml) { listed = listed || xml.name() == QLatin1String("sheets"); },
        [](QStringView) {}, [&] { return full || listed || elements.spent(); });
    walk.cut = walk.cut || full || elements.spent();
    return sheets;
}

// The targets of the given relationship ids.
QHash<QString, QString> targetsOf(QIODevice* part, const QSet<QString>& ids, FileText::Walk& walk)
{
    QHash<QString, QString> targets;
    ElementCount elements(maxListElements);
    XmlEvents::read(
        part, walk,
        [&](QXmlStreamReader& xml) {
            elements.take();
            if (xml.name() != QLatin1String("Relationship"))
                return;
            const auto attributes = xml.attributes();
            const QString id = attributes.value(QLatin1String("Id")).toString();
            if (ids.contains(id))
                targets.insert(id, attributes.value(QLatin1String("Target")).toString());
        },
        [](QXmlStreamReader&) {}, [](QStringView) {}, [&] { return elements.spent(); });
    walk.cut = walk.cut || elements.spent();
    return targets;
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

// Appends the rows of one sheet to `text`, up to the cut or the bound on
// elements.
void appendSheet(QIODevice* part, FileText::Walk& walk, const QStringList& shared, QString& text,
                 FileTextCut& cut, ElementCount& elements)
{
    QStringList cells;
    QString type;
    QString value;
    int column = -1;
    bool collecting = false;
    XmlEvents::read(
        part, walk,
        [&](QXmlStreamReader& xml) {
            elements.take();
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
                bool simplified = false;
                if (type == QLatin1String("s")) {
                    const int index = value.toInt();
                    value = index >= 0 && index < shared.size() ? shared.at(index) : QString();
                    simplified = true;
                } else if (type == QLatin1String("b")) {
                    value = value == QLatin1String("1") ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛЪЖА");
                }
                if (column < 0 || column >= maxColumns)
                    return;
                while (cells.size() < column)
                    cells.append(QString());
                if (cells.size() == column)
                    cells.append(simplified ? value : value.simplified());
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
        [&] { return elements.spent() || cut.reached(text); });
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
    const QList<std::pair<QString, QString>> sheets =
        sheetList(archive.open(QStringLiteral("xl/workbook.xml")).get(), walk);
    QSet<QString> ids;
    for (const auto& sheet : sheets)
        ids.insert(sheet.second);
    const QHash<QString, QString> targets =
        targetsOf(archive.open(QStringLiteral("xl/_rels/workbook.xml.rels")).get(), ids, walk);

    QString text;
    FileTextCut cut(walk.maxChars);
    ElementCount elements(maxSheetElements);
    for (const auto& [name, id] : sheets) {
        if (cut.reached(text) || walk.stopped() || elements.spent())
            break;
        const auto target = targets.constFind(id);
        if (target == targets.constEnd())
            continue;
        const QString path = target->startsWith(u'/') ? target->mid(1) : QStringLiteral("xl/") + *target;
        const std::unique_ptr<QIODevice> part = archive.open(path);
        // An empty part is skipped without a heading.
        if (!part || part->peek(1).isEmpty())
            continue;
        cut.append(text, QStringLiteral("## Лист: %1\n").arg(name));
        appendSheet(part.get(), walk, shared, text, cut, elements);
        cut.append(text, u'\n');
    }
    walk.cut = walk.cut || cut.bounded() || elements.spent();
    return text;
}
