#pragma once

// The word lists of the language, kept as data in one place. The function
// words and what each needs are the rows of FunctionTable.

#include <QStringList>

namespace Script::KeywordTables {

// clang-format off

inline const QStringList statements = {
    "АКО", "ЗА", "ДОКАТО", "ПРЕКЪСНИ", "ПРОДЪЛЖИ", "ИЗБЕРИ", "ФУНКЦИЯ", "ВЪРНИ", "ГЛОБАЛНА", "ОПИТАЙ",
    "СПРИ", "ЛОГ", "НАПРЕДЪК", "ПОКАЗАТЕЛ", "ТАБЛИЦА", "РАЗДЕЛ", "СХЕМА", "ПАРАМЕТРИ", "РАБОТИ", "ОТЧЕТ",
    "ТОЧКА", "КАЖИ", "ОБНОВИ", "КЛАСАЦИЯ", "ДОКУМЕНТ", "КРЪГ", "ИЗГЛЕД", "РОЛЯ", "ИЗЧАКАЙ", "ПАРАЛЕЛНО"};

inline const QStringList blockWords = {"КРАЙ", "ИНАЧЕ", "СЛУЧАЙ", "ПРИ"};

inline const QStringList header = {
    "МЕТОД", "ФУНКЦИИ", "ВЕРСИЯ", "АВТОР", "СТАТИЯ", "ОПИСАНИЕ", "БИБЛИОТЕКА", "ИЗИСКВА", "ТАВАН",
    "ВКЛЮЧИ", "ЗАДАЧА", "РАЗВИВА", "ЛИМИТ"};

inline const QStringList clauses = {
    "ОТ", "ДО", "СТЪПКА", "КЪДЕТО", "ГРУПИРАЙ", "ПОДРЕДИ", "ПЪРВИТЕ", "КАТО", "ПЪРВОНАЧАЛНО", "КРАЙ",
    "ИНАЧЕ", "СЛУЧАЙ", "ПРИ", "В", "И", "ИЛИ", "СЪДЪРЖА", "ЗАПОЧВА", "МЕЖДУ", "ПО", "ВСЕКИ", "НАВЕДНЪЖ"};

inline const QStringList functionsThatAreFields = {"ДЪЛЖИНА", "ТРУДОВЕ"};

struct Requirement {
    QString name;
    bool available;
    QString meaning;
};

inline const QList<Requirement> requirements = {
    {"МОДЕЛ", true, "езиков модел"},
    {"ЛИТЕРАТУРА", true, "търсене в литературата"},
    {"ОЦЕНИТЕЛ", true, "автоматична числова оценка на кандидатите"},
    {"ДАННИ", true, "таблица с данни от учения"},
    {"КОД", true, "писане и изпълнение на код"},
    {"ЛАБОРАТОРИЯ", false, "опити в лаборатория"},
    {"ДООБУЧАВАНЕ", false, "дообучаване на езиков модел"}};

inline const QStringList impureStatements = {
    "РАБОТИ", "ОТЧЕТ", "ПОКАЗАТЕЛ", "РАЗДЕЛ", "ТОЧКА", "ТАБЛИЦА", "КАЖИ", "ОБНОВИ", "КЛАСАЦИЯ", "ДОКУМЕНТ",
    "КРЪГ", "ИЗГЛЕД", "РОЛЯ", "ИЗЧАКАЙ", "ПАРАЛЕЛНО", "ГЛОБАЛНА", "СПРИ", "ЛОГ", "НАПРЕДЪК"};

// Words of the Costivo 7 dialect that this language does not have.
inline const QStringList costivoOnly = {
    "ЗАГЛАВИЕ", "ПОДЗАГЛАВИЕ", "ПИШИ", "ГРАФИКА", "SVG", "ИНФО", "УСПЕХ", "ПРЕДУПРЕЖДЕНИЕ", "ГРЕШКА",
    "РАЗДЕЛИТЕЛ", "КОЛОНИ", "ТАБОВЕ", "ПОКАЖИ", "ИЗНЕСИ", "ПРЕОБРАЗУВАЙ", "ПРЕМЕСТИ", "ПРОМЕНИ"};

inline const QStringList nodeKinds = {"ЧОВЕК", "АГЕНТ", "ИНСТРУМЕНТ", "ОЦЕНКА", "ОПИТ", "ДАННИ", "РЕЗУЛТАТ"};

// Further words the editor colours as keywords.
inline const QStringList otherKeywords = {
    "ИСТИНА", "ЛЪЖА", "НИЩО", "НЕ", "С", "СУМА", "БРОЙ", "СРЕДНО", "НАЙ-МАЛКО", "НАЙ-МНОГО", "ВЗЕМИ",
    "НАДОЛУ", "НАГОРЕ", "СТОЙНОСТИТЕ", "НА", "ИЗБОР", "ЧИСЛОВО", "ТЕКСТОВО", "ПОЛЕ", "ПЛЪЗГАЧ", "ОТМЕТКА",
    "ЕТАП", "ВРЪЗКА", "ПОСОКА", "НАДЯСНО", "ПОТОК", "ЦИКЪЛ", "КРИТИКА", "ЗАЯВКИ", "МОДЕЛ", "ЛИТЕРАТУРА",
    "СТЪПКИ", "ЧАТ", "ТЕКСТ"};

// clang-format on
} // namespace Script::KeywordTables
