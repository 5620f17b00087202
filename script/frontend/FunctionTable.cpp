#include "script/frontend/FunctionTable.h"

#include <QHash>

namespace Script {

namespace {

constexpr FunctionServer Builtin = FunctionServer::Interpreter;
constexpr FunctionServer ByHost = FunctionServer::Host;
constexpr int Any = -1;

// name, arguments from … to, usage, server, pure, random, capability, node work
const std::vector<FunctionInfo>& table()
{
    // clang-format off
    static const std::vector<FunctionInfo> rows{
        {"ЗАКРЪГЛИ", 2, 2, "x; знаци", Builtin, true, false, "", false},
        {"ЗАКРЪГЛИ_НАГОРЕ", 2, 2, "x; знаци", Builtin, true, false, "", false},
        {"ЗАКРЪГЛИ_НАДОЛУ", 2, 2, "x; знаци", Builtin, true, false, "", false},
        {"АБС", 1, 1, "x", Builtin, true, false, "", false},
        {"МИН", 1, Any, "a; b; … или списък", Builtin, true, false, "", false},
        {"МАКС", 1, Any, "a; b; … или списък", Builtin, true, false, "", false},
        {"КОРЕН", 1, 1, "x", Builtin, true, false, "", false},
        {"ЧИСЛО", 1, 1, "текст", Builtin, true, false, "", false},
        {"ТЕКСТ", 1, 2, "x; знаци", Builtin, true, false, "", false},
        {"ЧИСЛО_ТОЧКА", 1, 2, "x; знаци", Builtin, true, false, "", false},
        {"ФОРМАТ", 2, 2, "x; шаблон", Builtin, true, false, "", false},
        {"ДЪЛЖИНА", 1, 1, "текст или списък", Builtin, true, false, "", false},
        {"ГОРНИ", 1, 1, "текст", Builtin, true, false, "", false},
        {"ДОЛНИ", 1, 1, "текст", Builtin, true, false, "", false},
        {"ЗАМЕНИ", 3, 3, "текст; какво; с_какво", Builtin, true, false, "", false},
        {"РАЗДЕЛИ", 2, 2, "текст; разделител", Builtin, true, false, "", false},
        {"СЪЕДИНИ", 1, 2, "списък; разделител", Builtin, true, false, "", false},
        {"ДОБАВИ", 2, 2, "списък; x", Builtin, true, false, "", false},
        {"ПОДРЕДИ", 1, 3, "списък; поле; НАДОЛУ", Builtin, true, false, "", false},
        {"УНИКАЛНИ", 1, 1, "списък", Builtin, true, false, "", false},
        {"СУМА", 1, 1, "списък", Builtin, true, false, "", false},
        {"СРЕДНО", 1, 1, "списък", Builtin, true, false, "", false},
        {"ТИП", 1, 1, "x", Builtin, true, false, "", false},
        {"ДНЕС", 0, 0, "", Builtin, false, false, "", false},
        {"ДАТА", 3, 3, "година; месец; ден", Builtin, true, false, "", false},
        {"ЧАСТ", 2, 3, "списък или текст; от; до", Builtin, true, false, "", false},
        {"РЕДИЦА", 2, 3, "а; б; стъпка", Builtin, true, false, "", false},
        {"LN", 1, 1, "x", Builtin, true, false, "", false},
        {"EXP", 1, 1, "x", Builtin, true, false, "", false},
        {"СЛУЧАЙНО", 0, 0, "", Builtin, false, true, "", false},
        {"СЛУЧАЙНО_ЦЯЛО", 2, 2, "а; б", Builtin, false, true, "", false},
        {"ИЗВАДКА", 2, 2, "списък; n", Builtin, false, true, "", false},
        {"РАЗБЪРКАЙ", 1, 1, "списък", Builtin, false, true, "", false},
        {"ПОВТОРИ", 2, 2, "стойност; брой", Builtin, true, false, "", false},
        {"ПОЛЕ_НА", 2, 3, "запис; име; ако_няма", Builtin, true, false, "", false},
        {"ПОЛЕТА_НА", 1, 1, "запис", Builtin, true, false, "", false},
        {"БЕЗ_ПОЛЕ", 2, 2, "запис; име", Builtin, true, false, "", false},
        {"СЛУЧАЙНА_РЕДИЦА", 2, 2, "зърно; брой", Builtin, true, false, "", false},
        {"ЕДНО_ОТ", 1, Any, "избор; избор; …", Builtin, true, false, "", false},

        {"ПОПИТАЙ", 2, 3, "подкана; схема [; настройки]", ByHost, false, false, "МОДЕЛ", true},
        {"ТЪРСИ", 1, 2, "заявка [; настройки]", ByHost, false, false, "ЛИТЕРАТУРА", true},
        {"ТРУД", 1, 1, "ид", ByHost, false, false, "ЛИТЕРАТУРА", true},
        {"ТРУДОВЕ", 1, 1, "списък", ByHost, false, false, "ЛИТЕРАТУРА", true},
        {"ЦИТИРАЩИ", 1, 2, "ид [; брой]", ByHost, false, false, "ЛИТЕРАТУРА", true},
        {"ТЕМИ", 1, 2, "заявка [; брой]", ByHost, false, false, "ЛИТЕРАТУРА", true},
        {"КРАТКО", 1, 2, "труд [; знаци]", ByHost, false, false, "", false},
        {"СХОДСТВО", 2, 2, "а; б", ByHost, false, false, "", true},
        {"НАЙ_БЛИЗКИ", 3, 4, "текст; списък; n [; „поле“]", ByHost, false, false, "", true},
        {"БЕЗ_СХОДНИ", 2, 3, "списък; праг [; „поле“]", ByHost, false, false, "", true},
        {"ОТ_УЧЕНИЯ", 0, Any, "", ByHost, false, false, "", false},
        {"ПРИКЛЮЧВАНЕ", 0, Any, "", ByHost, false, false, "", false},
        {"РАЗХОД", 0, Any, "", ByHost, false, false, "", false},
        {"ОЦЕНИ", 2, 2, "код; входове", ByHost, false, false, "ОЦЕНИТЕЛ", true},
        {"ВХОДОВЕ", 1, 1, "набор", ByHost, false, false, "ОЦЕНИТЕЛ", true},
        {"ПРОВЕРИ", 1, 1, "код", ByHost, false, false, "", false},
        {"СПРАВКА", 0, 1, "„функция“ или „програма“", ByHost, false, false, "", false},
        {"ИЗПЪЛНИ", 1, 3, "код [; вход [; {стъпки; зърно}]]", ByHost, false, false, "КОД", true},
    };
    // clang-format on
    return rows;
}

const QHash<QString, int>& positions()
{
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> map;
        const auto& rows = table();
        for (int i = 0; i < int(rows.size()); ++i)
            map.insert(rows[i].name, i);
        return map;
    }();
    return byName;
}

} // namespace

const std::vector<FunctionInfo>& FunctionTable::all()
{
    return table();
}

int FunctionTable::indexOf(const QString& name)
{
    return positions().value(name, -1);
}

const FunctionInfo* FunctionTable::find(const QString& name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &table()[i];
}

const QStringList& FunctionTable::names()
{
    static const QStringList list = [] {
        QStringList out;
        for (const FunctionInfo& f : table())
            out.append(f.name);
        return out;
    }();
    return list;
}

} // namespace Script
