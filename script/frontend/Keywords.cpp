#include "script/frontend/Keywords.h"

#include "script/frontend/Dialect.h"
#include "script/frontend/FunctionTable.h"
#include "script/frontend/KeywordTables.h"

namespace Script {

namespace {

QSet<QString> setOf(const QStringList& words)
{
    return QSet<QString>(words.cbegin(), words.cend());
}

// The function words with a property, from the one function table.
QSet<QString> functionsWhere(bool (*keep)(const FunctionInfo&))
{
    QSet<QString> words;
    for (const FunctionInfo& f : FunctionTable::all()) {
        if (keep(f))
            words.insert(f.name);
    }
    return words;
}

const KeywordTables::Requirement* findRequirement(const QString& name)
{
    for (const auto& row : KeywordTables::requirements) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

} // namespace

const QSet<QString>& Keywords::statements()
{
    static const QSet<QString> s = setOf(KeywordTables::statements);
    return s;
}

const QSet<QString>& Keywords::blockWords()
{
    static const QSet<QString> s = setOf(KeywordTables::blockWords);
    return s;
}

const QSet<QString>& Keywords::header()
{
    static const QSet<QString> s = setOf(KeywordTables::header);
    return s;
}

const QSet<QString>& Keywords::clauses()
{
    static const QSet<QString> s = setOf(KeywordTables::clauses);
    return s;
}

const QSet<QString>& Keywords::functions()
{
    static const QSet<QString> s = functionsWhere([](const FunctionInfo&) { return true; });
    return s;
}

const QSet<QString>& Keywords::functionsThatAreFields()
{
    static const QSet<QString> s = setOf(KeywordTables::functionsThatAreFields);
    return s;
}

const QSet<QString>& Keywords::impureStatements()
{
    static const QSet<QString> s = setOf(KeywordTables::impureStatements);
    return s;
}

const QSet<QString>& Keywords::impureFunctions()
{
    static const QSet<QString> s = functionsWhere([](const FunctionInfo& f) { return !f.pure; });
    return s;
}

const QSet<QString>& Keywords::costivoOnly()
{
    static const QSet<QString> s = setOf(KeywordTables::costivoOnly);
    return s;
}

const QSet<QString>& Keywords::nodeKinds()
{
    static const QSet<QString> s = setOf(KeywordTables::nodeKinds);
    return s;
}

const QSet<QString>& Keywords::all()
{
    static const QSet<QString> s = [] {
        QSet<QString> words;
        words += statements();
        words += blockWords();
        words += header();
        words += clauses();
        words += nodeKinds();
        words += Dialect::scientist().predefined;
        words += setOf(requirements());
        words += setOf(KeywordTables::otherKeywords);
        return words;
    }();
    return s;
}

bool Keywords::externalFunction(const QString& name, QString* requirement)
{
    const FunctionInfo* f = FunctionTable::find(name);
    if (!f || !f->nodeWork)
        return false;
    if (requirement)
        *requirement = f->capability;
    return true;
}

const QStringList& Keywords::requirements()
{
    static const QStringList names = [] {
        QStringList list;
        for (const auto& row : KeywordTables::requirements)
            list.append(row.name);
        return list;
    }();
    return names;
}

bool Keywords::requirementAvailable(const QString& name)
{
    const auto* row = findRequirement(name);
    return row && row->available;
}

QString Keywords::requirementMeaning(const QString& name)
{
    const auto* row = findRequirement(name);
    return row ? row->meaning : name;
}

} // namespace Script
