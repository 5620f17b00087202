/*
 * Builds the detail map of one candidate by starting from its row in the results and adding what
 * its ranking record holds. The record is found again by id or title, and its fields are then
 * taken in the order of its "__keys" list. Each field is dropped, taken as code or literature, or
 * turned into text and filed as a fact or a section. One section is finally promoted to the
 * statement, so this has to wait until all fields are sorted.
 */
#include "app/views/ScriptedViews.h"

#include "app/views/Tidy.h"

#include <algorithm>

// The reader of one candidate of a scripted ranking: its row, and its record
// split into code, statement, short facts, longer sections and literature.
namespace Views {

namespace {

using namespace ScriptedRecords;

// Longer than this, a field is a section rather than a one-line fact.
constexpr qsizetype factMaxLength = 24;

// The reader shows the place in the ranking in a tile of its own; a method's
// own field for it would say the same twice (or, in the method's order, a
// different place).
bool isPlace(const QString& name)
{
    return name == u"място";
}

bool isWork(const QVariant& element)
{
    if (element.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = element.toMap();
    return map.contains(QStringLiteral("ИД")) && map.contains(QStringLiteral("ЗАГЛАВИЕ"));
}

// The empty list is ruled out first because all_of holds for it. One element that is not a work
// makes the whole list ordinary text, so nothing in a mixed list is lost.
bool isLiterature(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = value.toList();
    return !list.isEmpty() && std::all_of(list.cbegin(), list.cend(), isWork);
}

// The DOI stands in as the address only when the work has no link of its own.
QVariantMap workMap(const QVariantMap& work)
{
    const QString link = work.value("ВРЪЗКА").toString();
    return {
        {"id", work.value("ИД").toString()},
        {"title", work.value("ЗАГЛАВИЕ").toString()},
        {"authors", work.value("АВТОРИ").toStringList().join(QStringLiteral(", "))},
        {"year", work.value("ГОДИНА").toInt()},
        {"cited", work.value("ЦИТИРАНИЯ").toInt()},
        {"pdf", work.value("PDF").toBool()},
        {"oa", work.value("PDF").toBool()},
        {"url", link.isEmpty() ? work.value("DOI").toString() : link},
    };
}

// Lists, maps and fields with a statement name are sections however short they are, so a brief
// hypothesis can still become the statement. Other text stays a fact up to 24 characters, on one
// line and with at most one space: "12 mg" is a fact, "two words more" a section.
bool isSection(const QString& name, const QVariant& value, const QString& text)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QVariantMap
        || columnAliases(Alias::Statement).contains(name) || text.size() > factMaxLength
        || text.contains(QLatin1Char('\n')) || text.count(QLatin1Char(' ')) > 1;
}

// The ranking's record shown by the row: by its id, or by its title when it has none.
QVariantMap recordOf(const QVariantList& records, const QString& id, const QVariant& shownTitle, bool* found)
{
    // A record that has an id is never matched by title, even if the titles agree. The title is
    // needed for records without an id, because their rows carry a number made from their place in
    // the sorted results, which the record itself does not contain. Among such records with equal
    // titles the first one wins.
    for (const QVariant& element : records) {
        const QVariantMap record = element.toMap();
        const QVariant recordId = aliasValue(record, columnAliases(Alias::Id));
        if (recordId.isValid()) {
            if (recordId.toString() == id) {
                *found = true;
                return record;
            }
            continue;
        }
        const QVariant title = aliasValue(record, columnAliases(Alias::Title));
        if (title.isValid() && title == shownTitle) {
            *found = true;
            return record;
        }
    }
    *found = false;
    return {};
}

// A unit of three or more characters serves as the whole caption, so "точки" becomes "Точки". A
// shorter one follows the field's label after a comma, and an empty one leaves the label alone.
QString measureCaption(const QString& field, const QString& rawUnit)
{
    const QString unit = rawUnit.trimmed();
    if (unit.size() >= 3)
        return unit.left(1).toUpper() + unit.mid(1);
    const QString heading = Tidy::label(field);
    return unit.isEmpty() ? heading : heading + QStringLiteral(", ") + unit;
}

} // namespace

QVariantMap ScriptedViews::hypothesis(const Context& ctx, const QString& id) const
{
    const Sessions::Session& s = ctx.session;
    const QString field = s.ranking.value("field").toString();

    QVariantMap out;
    bool shown = false;
    for (const ResultRow& row : results(ctx).rows) {
        if (row.id == id) {
            out = RowRoles::toMap(row);
            shown = true;
        }
    }
    // An id that is not among the rows gives an empty map, without even the fixed entries set at
    // the end.
    if (!shown)
        return {};

    bool found = false;
    const QVariantMap record = recordOf(s.ranking.value("rows").toList(), id, out.value("title"), &found);
    if (found) {
        QString titleField;
        // Looks for the title field in the same alias order that aliasValue uses, so the field
        // already shown as the title is the one left out below. Other title aliases in the record,
        // such as "идея", remain and may become the statement.
        for (const QString& name : columnAliases(Alias::Title)) {
            if (record.contains(name)) {
                titleField = name;
                break;
            }
        }

        struct Section {
            QString name;
            QString text;
        };
        QList<Section> sections;
        QVariantList facts;
        QVariantList evidence;
        for (const QString& name : record.value("__keys").toStringList()) {
            if (name == field || name == titleField || columnAliases(Alias::Id).contains(name)
                || isPlace(name))
                continue;
            const QVariant value = record.value(name);
            if (name == u"код" && value.typeId() == QMetaType::QString) {
                out.insert("code", value.toString());
                continue;
            }
            // Has to come before valueText, which would flatten the works into plain text. Works
            // from several fields end up in one list.
            if (isLiterature(value)) {
                for (const QVariant& work : value.toList())
                    evidence.append(workMap(work.toMap()));
                continue;
            }
            const QString text = valueText(value).trimmed();
            if (text.isEmpty())
                continue;
            if (isSection(name, value, text))
                sections.append({name, text});
            else
                facts.append(QVariantMap{{"k", Tidy::label(name)}, {"v", text}});
        }

        if (!sections.isEmpty()) {
            const QStringList& statements = columnAliases(Alias::Statement);
            // A lower position in the alias list wins: with sections "описание" (5) and "идея" (2)
            // the second one leads. If no section has a statement name, index 0 stays and the
            // first section is used.
            qsizetype statement = 0;
            qsizetype best = statements.size();
            for (qsizetype i = 0; i < sections.size(); ++i) {
                const qsizetype rank = statements.indexOf(sections.at(i).name);
                if (rank >= 0 && rank < best) {
                    best = rank;
                    statement = i;
                }
            }
            out.insert("statement", Tidy::lineBreaks(Tidy::lists(sections.at(statement).text, true)));
            out.insert("statementLabel", Tidy::label(sections.at(statement).name));
            // Removed only after its text and name have been read, so that it does not appear
            // again among the sections.
            sections.removeAt(statement);
        }
        QVariantList sectionRows;
        for (const Section& section : sections)
            sectionRows.append(QVariantMap{{"heading", Tidy::label(section.name)},
                                           {"text", Tidy::lineBreaks(Tidy::lists(section.text, true))}});
        out.insert("facts", facts);
        out.insert("sections", sectionRows);
        if (!evidence.isEmpty())
            out.insert("evidence", evidence);
    }

    out.insert("demo", false);
    out.insert("scripted", true);
    out.insert("measure", measureCaption(field, s.ranking.value("unit").toString()));
    return out;
}

} // namespace Views
