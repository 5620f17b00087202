// The built-in scripts read from ":/scripts": every one parses without a
// diagnostic, the headers, library functions and parameter cards are those of
// the catalogue, and each method with the libraries it includes passes the
// checks across scripts (calls, names, parallel branches, reply shapes).

#include "script/frontend/Keywords.h"
#include "script/frontend/Parser.h"
#include "script/library/ScriptLibrary.h"
#include "tst_builtinscripts_lint.h"

#include <QtTest>

#include <algorithm>
#include <map>
#include <memory>

using namespace Script;

namespace {

// Decides which half of matchesCatalogue a row goes through: Functions and Task rows have their
// function signatures compared and return early, while Method rows go on to the parameter cards,
// the schema, the role and the views.
enum class Kind { Method, Functions, Task };

// One row of the catalogue of built-in scripts.
struct Entry {
    // File name without ".txt". It is the key into m_scripts and the middle part of the resource
    // path, so it has to match the file letter for letter.
    QString base;
    Kind kind;
    QString name;
    QString version;
    QString library;
    QStringList requirements;
    // Compared with the header's requestCap. Library and task rows say 300 although the header
    // words expected of them include no ТАВАН, so for those rows it is the value a header has when
    // it sets none.
    int cap;
    // Names as the included scripts' headers give them, not file names: "кандидати" stands for
    // kandidati. The lists are compared as a whole, so the order of the includes counts too.
    QStringList includes;
    QString functions; // libraries and tasks: "f(a; b = 1); g()" in source order
    QString cards;     // methods: "„Card“: field …, field …; „Card“: …"
    // This member and the next have defaults so that rows can stop at the cards. Only the task row
    // fills them in; for all other rows the defaults are still compared, so a library or method
    // must evolve nothing and keep the limit of 5000000.
    QStringList evolves = {};
    qint64 stepLimit = 5000000;
};

// Splits a row's requirements at semicolons and trims the pieces: "МОДЕЛ; ЛИТЕРАТУРА" gives the
// two entries "МОДЕЛ" and "ЛИТЕРАТУРА". Empty pieces are dropped before the trimming, so a
// trailing ";" adds nothing, but a piece made only of spaces would stay as an empty entry.
QStringList words(const char* text)
{
    QStringList list;
    for (const QString& word : QString::fromUtf8(text).split(u';', Qt::SkipEmptyParts))
        list.append(word.trimmed());
    return list;
}

// The expected side of matchesCatalogue. The strings must follow the notation that fieldText,
// cardsText and functionsText produce, down to the en dash in ranges, the comma in decimals and
// the step left out when it is 1, because they are compared as plain text.
const QList<Entry>& catalogue()
{
    // Built once, on the first call, and then shared, so row numbers stay valid between the data
    // function and the test. Each row is filled by position in the order of Entry's members; a new
    // member put anywhere but at the end shifts the values of all rows.
    static const QList<Entry> entries = {
        {"kandidati", Kind::Functions, "кандидати", "", "Общи функции", {}, 300, {},
         "намери(списък; ид); резюмета(трудове); по_номер(списък; номер); уникални_трудове(трудове); "
         "без_трудове(трудове; махни); бр(брой; едно; много); по_броя(брой; едно; много); изречение(текст); без_точка(текст); "
         "кратко_заглавие(текст); без_литература(значение; грешка = „“); под_заглавието(текст; бележка); "
         "текст_на_грешка(грешка); само_намерени(текст; трудове; без_източник = „“); "
         "цитирани_трудове(текст; трудове); литература_текст(трудове)",
         ""},
        {"podbor", Kind::Functions, "подбор", "", "Общи функции", {}, 300, {},
         "лъч(кандидати; поле; ширина); ucb(средно; брой; общо; c = 1,4); на_парчета(списък; размер)", ""},
        {"turniri", Kind::Functions, "турнири", "", "Общи функции", {}, 300, {},
         "ело_очаквано(а; б); ело_мач(а; б; победител; к = 32); двойки_швейцарски(участници; поле)", ""},
        {"evolyuciya", Kind::Functions, "еволюция", "", "Общи функции", {}, 300, {},
         "избор_болцман(стойности; температура); сигнатура(оценки; знаци = 2); редове_на(код); "
         "остров_нов(номер); остров_добави(остров; програма); остров_температура(остров; температура; период); "
         "остров_клъстери(остров; брой; температура); клъстер_програма(клъстер); острови_нулирай(острови); "
         "острови_най_добри(острови; брой); сдвоена_разлика(оценки; основа); острови_клъстери(острови); "
         "клетка_ключ(редове; най_слаб; основа; стъпка); решетка_нова(номер); решетка_добави(остров; програма); "
         "решетка_родител(остров; изследване; температура); решетка_вдъхновения(остров; родител; брой); "
         "решетки_мигрирай(острови); решетки_най_добри(острови; брой); решетки_клетки(острови)",
         ""},
        {"sravnenie", Kind::Functions, "сравнение на тест", "", "Общи функции", words("ОЦЕНИТЕЛ"), 300,
         {"еволюция"},
         "оц(оценка); разлика_текст(р); сравни_на_тест(програми; основател; начална_оценка; обучение); "
         "таблица_на_теста(редове); извод_от_теста(най_добра; начална_оценка; разлика)",
         ""},
        // Ideas from the literature, hypotheses from data and graphs, reasoning.
        {"grafi", Kind::Functions, "графи", "", "Общи функции", {}, 300, {},
         "граф_нов(); граф_номер(граф; име); граф_възел(граф; име); "
         "граф_добави(граф; от; връзка; до; източник = „“); граф_разстояния(граф; цел); граф_части(граф); "
         "граф_случаен_път(граф; от; до; случайност = 0,2; най_много = 12); граф_ребро_текст(граф; а; б); "
         "граф_подграф(граф; път; странични = 1)",
         ""},
        {"agent-za-idei", Kind::Method, "Агент за идеи (Korval и др.)", "0.1", "Идеи от литературата",
         words("МОДЕЛ; ЛИТЕРАТУРА"), 600, {"турнири", "кандидати"}, "",
         "„Обхват“: брой_статии 20–120 step 10 (60), брой_идеи 20–400 step 20 (80), "
         "праг slider 0,5–0,95 step 0,05 (0,8); „Турнир“: кръгове 3–8 (5), най_добри 3–10 (5)"},
        {"chain-of-ideas", Kind::Method, "Chain of Ideas", "0.1", "Идеи от литературата", words("МОДЕЛ; ЛИТЕРАТУРА"),
         400, {"кандидати"}, "",
         "„Вериги“: клонове 1–6 (3), дължина 3–7 (5), граница_цитати 200–5000 step 100 (1000); "
         "„Идея и експеримент“: кръгове_новост 1–4 (2), кръгове_дизайн 0–3 (1)"},
        {"moose-chem", Kind::Method, "MOOSE-Chem", "0.1", "Идеи от литературата", words("МОДЕЛ; ЛИТЕРАТУРА"), 800,
         {"подбор", "кандидати"}, "",
         "„Корпус и вдъхновения“: брой_статии 30–300 step 15 (60), преминавания 1–3 (2), "
         "вдъхновения_на_хипотеза 1–6 (3); „Еволюционна единица“: мутации 1–5 (3), доработки 0–3 (1); "
         "„Търсене по лъч“: рундове 1–3 (2), ширина 1–15 (2), най_добри 3–15 (5)"},
        {"paperqa2", Kind::Method, "PaperQA2", "0.1", "Хипотези от данни и графи", words("МОДЕЛ; ЛИТЕРАТУРА"), 300,
         {"кандидати"}, "",
         "„Агент“: стъпки 4–20 (8); „Търсене и доказателства“: статии_на_търсене 5–25 (12), пасажи 5–30 (12), "
         "резюмета_в_отговора 3–15 (8); „Цитирания“: праг_обхождане 5–10 (8), нови_от_цитати 4–20 (12)"},
        {"researchagent", Kind::Method, "ResearchAgent", "0.1", "Идеи от литературата", words("МОДЕЛ; ЛИТЕРАТУРА"),
         600, {"кандидати"}, "",
         "„Знание“: брой_идеи 1–5 (2), брой_свързани 3–15 (8), брой_понятия 0–15 (8); „Рецензии“: кръгове 0–5 (2)"},
        {"scimon", Kind::Method, "SciMON", "0.1", "Идеи от литературата", words("МОДЕЛ; ЛИТЕРАТУРА"), 300,
         {"кандидати"}, "",
         "„Вдъхновения“: семантични_съседи check (on), съседи_по_теми check (on), цитатни_съседи check (on), "
         "от_източник 3–20 (6); „Идеи и новост“: брой_идеи 1–10 (4), праг slider 0,2–0,9 step 0,05 (0,5), "
         "кръгове 0–5 (2)"},
        {"sciagents", Kind::Method, "SciAgents", "0.1", "Хипотези от данни и графи", words("МОДЕЛ; ЛИТЕРАТУРА"), 400,
         {"графи", "подбор", "кандидати"}, "",
         "„Граф на знанията“: брой_статии 12–60 step 6 (24), тройки_на_статия 3–12 (8); "
         "„Пътища и предложения“: брой_предложения 1–5 (2), начални_понятия choice По целта / Случайни, "
         "случайност slider 0–1 step 0,1 (0,2), най_дълъг_път 3–15 (8)"},
        {"hypogenic", Kind::Method, "HypoGeniC", "0.2", "Хипотези от данни и графи", words("МОДЕЛ; ДАННИ"), 400,
         {"кандидати", "подбор"}, "",
         "„Данни“: колона_отговор text (empty), брой_начални 4–20 (10), брой_обучение 10–200 step 10 (40), "
         "брой_тест 10–100 step 10 (20); „Учене“: банка_размер 2–20 (5), най_добри_к 1–10 (3), група 1–10 (5), "
         "грешни_капацитет 3–20 (6), нови_брой 1–5 (2), алфа 0–2 step 0,1 (0,5)"},
        {"dellma", Kind::Method, "DeLLMa", "0.1", "Разсъждение", words("МОДЕЛ"), 200, {"кандидати"}, "",
         "„Задача“: действия_текст text (empty), макс_действия 2–8 (5), знаци_файл 2000–200000 step 1000 (30000); "
         "„Състояния“: к 2–6 (4), л 2–4 (3); „Полезност“: извадки 4–64 (16), партида 4–32 (16), "
         "застъпване slider 0–0,75 step 0,25 (0,25), сравнения choice Pairs / Top1"},
        // End of the block for ideas, hypotheses and reasoning.
        {"ai-co-scientist", Kind::Method, "AI co-scientist", "0.1", "AI co-scientist", words("МОДЕЛ; ЛИТЕРАТУРА"),
         1500, {"турнири", "кандидати"}, "",
         "„Tree of Thoughts“: к 1–6 (3), ширина 1–5 (2), дълбочина 1–6 (3), търсене choice BFS / DFS / Beam, "
         "дърво_генериране check (on), дърво_еволюция check (on), дърво_рефлексия check (on), "
         "дърво_посоки check (on); „Алгоритъм и турнир“: брой_хипотези 2–20 step 2 (8), "
         "начално_ело 800–1600 step 100 (1200), к_фактор choice 16 / 24 / 32 (32), топ 2–10 (4), "
         "цикли 1–10 (3), спиране choice Цикли / Сходимост, статии_на_посока 4–20 step 2 (10), "
         "по_цитиранията check (on), от_година 1990–2025 step 5 (2015), без_оттеглени check (on); "
         "„Тегла на критериите“: тегло_новост 0–100 step 5 (30), тегло_проверимост 0–100 step 5 (30), "
         "тегло_приложимост 0–100 step 5 (25), тегло_цена 0–100 step 5 (15)"},
        {"tree-of-thoughts", Kind::Method, "Tree of Thoughts", "0.1", "Разсъждение", words("МОДЕЛ"), 400,
         {"кандидати"}, "",
         "„Дърво“: к 1–8 (3), ширина 1–5 (2), стъпки 1–6 (3), търсене choice BFS / DFS, "
         "праг slider 0,1–0,9 step 0,1 (0,5); „Генератор и оценител“: генератор choice Предлагане / Извадка, "
         "оценител choice Стойност / Гласуване, оценки 1–5 (3), гласове 1–9 step 2 (5), решения 1–5 (1)"},
        {"funsearch", Kind::Method, "FunSearch", "0.4", "Еволюционно търсене", words("МОДЕЛ; ОЦЕНИТЕЛ"), 200,
         {"кандидати", "еволюция", "сравнение на тест"}, "",
         "„Търсене“: брой_острови 2–8 (4), заявки 4–200 step 4 (60), версии_на_заявка 1–4 (2), "
         "нулиране_на 0–200 step 4 (20); „Избор на образци“: температура 0,05–1 step 0,05 (0,3), "
         "период 4–100 (12)"},
        {"alphaevolve", Kind::Method, "AlphaEvolve", "0.2", "Еволюционно търсене", words("МОДЕЛ; ОЦЕНИТЕЛ"), 300,
         {"кандидати", "еволюция", "сравнение на тест"}, "",
         "„Търсене“: брой_острови 2–8 (4), заявки 4–200 step 4 (60), версии_на_заявка 1–4 (2), "
         "силен_на 1–20 (4), насоки_на 0–20 (5), миграция_на 0–20 (5); „Оценяване и извадка“: "
         "първи_входове 1–50 (10), допуск 0–20 (3), с_простота check (off), изследване 0–100 step 5 (30), "
         "температура 0,05–1 step 0,05 (0,3)"},
        {"proba-kod", Kind::Method, "Проба: код от модела", "0.1", "Еволюционно търсене",
         words("МОДЕЛ; ОЦЕНИТЕЛ"), 80, {"Правило за приоритет в график с ограничени ресурси", "кандидати"}, "",
         "„Проба“: брой_заявки 2–20 (10), версии_на_заявка 1–5 (3), с_поправка check (on)"},
        // Autonomous-scientist methods, their experiment and paper libraries.
        {"eksperimenti", Kind::Functions, "експерименти", "", "Общи функции", words("МОДЕЛ; КОД"), 300, {},
         "среда_на_експеримента(); резултат_текст(изпълнение); редове_на_програма(програма); "
         "напиши_програма(задание; милиони = 20; допълнение = „“); "
         "поправи_програма(задание; програма; грешка; допълнение = „“); "
         "напиши_и_изпълни(задание; поправки = 2; милиони = 20; вход = НИЩО; допълнение = „“); "
         "за_показателя(); показател_от(резултат); измери_показателя(програма; милиони = 20); "
         "реализирай_с_показател(задание; поправки = 2; милиони = 20); опити_за_класация(опити); "
         "приложение_с_програми(опити)",
         ""},
        {"statiya", Kind::Functions, "статия и рецензия", "", "Общи функции", words("МОДЕЛ"), 300, {},
         "раздели_на_статия(); основа_за_писане(тема; материал); напиши_раздели(основа; раздели); "
         "заглавие_и_резюме(основа; статия); прецизирай(статия; материал; забележки = „“); "
         "рецензирай(ръкопис; брой = 3); средна_оценка(рецензии); рецензии_като_текст(рецензии); "
         "слабости_от_рецензиите(рецензии); мета_рецензия(заглавие; рецензии); "
         "рецензия_документ(заглавие; мета; рецензии)",
         ""},
        {"agent-laboratory", Kind::Method, "Agent Laboratory", "0.2", "Автономен AI учен",
         words("МОДЕЛ; ЛИТЕРАТУРА; КОД"), 200, {"кандидати", "експерименти", "статия и рецензия"}, "",
         "„Литература и план“: с_литература check (on), брой_статии 2–10 (5), кръгове_литература 1–5 (3), "
         "с_бележки check (off); „Модул за код и доклад“: стъпки 1–6 (3), варианти 1–3 (2), топ 1–3 (2), "
         "милиони_стъпки 1–100 (20), редакции 0–3 (1), ревизии 0–2 (1)"},
        {"ai-researcher", Kind::Method, "AI-Researcher", "0.2", "Еволюционно търсене",
         words("МОДЕЛ; ЛИТЕРАТУРА; КОД"), 150, {"кандидати", "експерименти", "статия и рецензия"}, "",
         "„Идея и литература“: готова_идея check (off), с_литература check (on), направления 2–8 (5); "
         "„Реализация“: кръгове_съветник 0–4 (2), поправки 0–4 (2), милиони_стъпки 1–100 (30)"},
        {"ai-scientist-v2", Kind::Method, "The AI Scientist-v2", "0.2", "Автономен AI учен",
         words("МОДЕЛ; ЛИТЕРАТУРА; КОД"), 250, {"кандидати", "експерименти", "статия и рецензия"}, "",
         "„Идеи“: брой_идеи 1–6 (3), с_литература check (on); „Дърво и рецензии“: възли_1 2–12 (4), "
         "възли_други 1–8 (3), наведнъж 1–4 (2), поправка_шанс 0–100 step 10 (50), зърна 0–5 (3), "
         "милиони_стъпки 1–100 (20), брой_рецензии 1–5 (3)"},
        {"ai-scientist", Kind::Method, "The AI Scientist", "0.2", "Автономен AI учен",
         words("МОДЕЛ; ЛИТЕРАТУРА; КОД"), 150, {"кандидати"}, "",
         "„Идеи“: брой_идеи 2–8 (3), изпълнявани 1–3 (1), с_литература check (on); „Експерименти и рецензии“: "
         "брой_опити 1–5 (3), поправки 0–4 (3), милиони_стъпки 1–100 (20), брой_рецензии 1–5 (3)"},
        {"codescientist", Kind::Method, "CodeScientist", "0.2", "Еволюционно търсене",
         words("МОДЕЛ; ЛИТЕРАТУРА; КОД"), 150, {"кандидати", "експерименти"}, "",
         "„Идеи“: с_литература check (on), кръстосвания 1–8 (3); „Експеримент“: повторения 1–5 (3), "
         "поправки 0–4 (2), милиони_стъпки 1–100 (20)"},
        {"data-to-paper", Kind::Method, "data-to-paper", "0.2", "Автономен AI учен",
         words("МОДЕЛ; ЛИТЕРАТУРА; ДАННИ; КОД"), 200, {"кандидати", "експерименти", "статия и рецензия"}, "",
         "„Цел и литература“: зададена_цел check (off), с_литература check (on), с_коментар check (off); "
         "„Код“: поправки 0–5 (3), милиони_стъпки 1–100 (30)"},
        {"deepscientist", Kind::Method, "DeepScientist", "0.2", "Еволюционно търсене",
         words("МОДЕЛ; ЛИТЕРАТУРА; КОД"), 200, {"кандидати", "експерименти", "статия и рецензия"}, "",
         "„Оптимизация“: цикли 1–12 (4), нови_на_цикъл 1–5 (3), тегло_полза 0–3 step 0,5 (1), "
         "тегло_качество 0–3 step 0,5 (1), тегло_новост 0–3 step 0,5 (1); „Изпълнение и литература“: "
         "с_литература check (on), поправки 0–4 (2), милиони_стъпки 1–100 (20)"},
        {"internagent", Kind::Method, "InternAgent", "0.2", "Еволюционно търсене",
         words("МОДЕЛ; ЛИТЕРАТУРА; КОД"), 200, {"кандидати", "експерименти"}, "",
         "„Идеи“: с_литература check (on), брой_идеи 3–15 (6), кръгове_идеи 0–4 (1), топ_идеи 1–5 (3), "
         "реализирани 1–3 (1); „Експерименти“: кръгове_опити 1–5 (2), милиони_стъпки 1–100 (20)"},
        {"zadacha-rcpsp", Kind::Task, "Правило за приоритет в график с ограничени ресурси", "0.3", "Задачи", {}, 300,
         {}, "задача_rcpsp(зърно; брой; видове); приоритет(д; задача); сериен_график(задача); оцени(задача); "
         "сравнения(); входове(набор)",
         "", {"приоритет"}, 5000000},
    };
    return entries;
}

// The 31 built-in scripts in the order the library loads them: file names
// compared code unit by code unit, so ai-scientist-v2 stands before
// ai-scientist ("-" sorts before ".txt").
const QStringList& allBuiltins()
{
    // Written out by hand and not derived from the catalogue, so the load order is checked against
    // something independent. A new script needs its place here, a row in the catalogue, and the
    // count of 31 raised in both spots of catalogueIsComplete.
    static const QStringList names = {
        "agent-laboratory", "agent-za-idei", "ai-co-scientist", "ai-researcher", "ai-scientist-v2", "ai-scientist",
        "alphaevolve", "chain-of-ideas", "codescientist", "data-to-paper", "deepscientist", "dellma", "eksperimenti",
        "evolyuciya", "funsearch", "grafi", "hypogenic", "internagent", "kandidati", "moose-chem", "paperqa2",
        "podbor", "proba-kod", "researchagent", "sciagents", "scimon", "sravnenie", "statiya", "tree-of-thoughts",
        "turniri", "zadacha-rcpsp"};
    return names;
}

// The libraries that hold built-in scripts, in the order the library lists them.
const QStringList& builtinLibraries()
{
    // The order matters as well as the names: catalogueIsComplete expects the library to list
    // exactly these and then the user's own library. A script whose header names a library outside
    // this list fails there.
    static const QStringList names = {"AI co-scientist", "Идеи от литературата", "Хипотези от данни и графи",
                                      "Автономен AI учен", "Еволюционно търсене", "Разсъждение", "Задачи",
                                      "Общи функции"};
    return names;
}

// Gives an empty string when the resource can't be opened, the same as for an empty file. In
// matchesCatalogue that shows up as an empty header order, which matches none of the expected
// lists.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Twelve significant digits in the 'g' format drop trailing zeros and keep numbers of the size
// used in the cards out of exponent form: 0.05 becomes "0,05", 20 becomes "20" and 200000 stays
// "200000". QString::number writes a point whatever the locale, so the replacement by a comma is
// enough.
QString number(double x)
{
    return QString::number(x, 'g', 12).replace(u'.', u',');
}

// Cuts a node's text out of the program it was parsed from. The offset and length count QString
// code units in p.source, so p must be the program that owns the node.
QString sourceOf(const Program& p, const Node& n)
{
    return p.source.mid(n.offset, n.length);
}

// The value of a literal expression as the catalogue writes it.
QString literal(const Program& p, const Expr* e)
{
    // Optional parts of a widget arrive here as null pointers and become an empty string, which
    // lets callers pass them on without a check of their own.
    if (!e)
        return QString();
    switch (e->kind) {
    case ExprKind::Literal: {
        const auto& l = static_cast<const LiteralExpr&>(*e);
        // Numbers are printed from their parsed value, not from the source, so two spellings of
        // the same number compare equal in a card.
        if (l.literal == LiteralKind::Number)
            return number(l.number);
        // Anything that is neither a number nor the true literal reads as "off", so this branch
        // suits check box values and not literals in general.
        return l.literal == LiteralKind::BoolTrue ? QStringLiteral("on") : QStringLiteral("off");
    }
    case ExprKind::Unary: {
        const auto& u = static_cast<const UnaryExpr&>(*e);
        // A unary expression is either a logical negation, kept as it is written, or a minus,
        // whose operand is turned into catalogue notation again: a minus before the literal 0.5
        // gives "-0,5".
        return u.logicalNot ? sourceOf(p, *e) : u'-' + literal(p, u.operand.get());
    }
    case ExprKind::Text: {
        const auto& t = static_cast<const TextExpr&>(*e);
        // A plain text has a single part without an expression and is given without its quotation
        // marks, so a choice shows as BFS. A text with expressions embedded in it has no fixed
        // value, and its source is shown instead.
        return t.parts.size() == 1 && !t.parts.front().expr ? t.parts.front().text : sourceOf(p, *e);
    }
    // Calls, names, lists and other expressions have no literal value to print, so they appear in
    // the card as they are written in the script.
    default: return sourceOf(p, *e);
    }
}

// One field of a card in the catalogue's notation.
QString fieldText(const Program& p, const ParamField& f)
{
    // The cast is unchecked: it holds only while the expression of every card field is a widget. A
    // new kind of field needs its own branch before this line.
    const auto& w = static_cast<const WidgetExpr&>(*f.expr);
    // Shared by the number field and the slider. A step is shown only if it is present and differs
    // from 1, which is why брой_статии reads "20–120 step 10" while кръгове reads just "3–8".
    auto range = [&] {
        QString r = literal(p, w.min.get()) + u'–' + literal(p, w.max.get());
        if (w.step && literal(p, w.step.get()) != u"1")
            r += QStringLiteral(" step ") + literal(p, w.step.get());
        return r;
    };
    // Used by the choice alone. The space is part of the string, so a choice with no initial value
    // ends right after its options, as in "BFS / DFS / Beam", and one with an initial value ends
    // in "16 / 24 / 32 (32)".
    const QString initial = w.initial ? QStringLiteral(" (%1)").arg(literal(p, w.initial.get())) : QString();
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a widget kind is added. Until it gets a case, such a field yields the empty string at
    // the end and its card no longer matches.
    switch (w.widget) {
    case WidgetKind::NumberField:
        // A number field without an initial value is written with its minimum in the brackets, so
        // the catalogue can't tell a missing value from one equal to the minimum. The slider below
        // does the same.
        return QStringLiteral("%1 %2 (%3)")
            .arg(f.name, range(), literal(p, w.initial ? w.initial.get() : w.min.get()));
    case WidgetKind::Slider:
        return QStringLiteral("%1 slider %2 (%3)")
            .arg(f.name, range(), literal(p, w.initial ? w.initial.get() : w.min.get()));
    case WidgetKind::CheckBox:
        // A check box without an initial value counts as off, so "check (off)" in the catalogue
        // covers both a written false and no value at all.
        return QStringLiteral("%1 check (%2)").arg(f.name, w.initial ? literal(p, w.initial.get()) : QStringLiteral("off"));
    case WidgetKind::TextField:
        // A missing initial value and one that comes out empty both show as the word "empty", as
        // for колона_отговор, so that the brackets always hold something.
        return QStringLiteral("%1 text (%2)")
            .arg(f.name, w.initial && !literal(p, w.initial.get()).isEmpty() ? literal(p, w.initial.get())
                                                                             : QStringLiteral("empty"));
    case WidgetKind::Choice: {
        QStringList options;
        // Options are listed only when they are written as a list in the script. If they come from
        // another expression the option part stays empty and the comparison with the catalogue
        // shows it.
        if (w.choices && w.choices->kind == ExprKind::List)
            for (const auto& item : static_cast<const ListExpr&>(*w.choices).items)
                options.append(literal(p, item.get()));
        return QStringLiteral("%1 choice %2%3").arg(f.name, options.join(QStringLiteral(" / ")), initial);
    }
    }
    return QString();
}

// Joins the cards in source order, fields with commas and cards with semicolons, so moving a field
// or a card in a script changes the result. The arg call with two texts fills both places in one
// pass; chained calls would also replace a "%2" that occurred inside a title.
QString cardsText(const Program& p)
{
    QStringList cards;
    for (const ParamsBlock& card : p.params) {
        QStringList fields;
        for (const ParamField& f : card.fields)
            fields.append(fieldText(p, f));
        cards.append(QStringLiteral("„%1“: %2").arg(card.title, fields.join(QStringLiteral(", "))));
    }
    return cards.join(QStringLiteral("; "));
}

// Lists the functions in source order. Defaults are copied from the source and not evaluated, so
// the row for podbor must say "c = 1,4" just as the script does, and a change of spelling alone
// makes the comparison fail.
QString functionsText(const Program& p)
{
    QStringList signatures;
    for (const auto& f : p.functions) {
        QStringList params;
        for (const auto& param : f->params)
            params.append(param.defaultValue ? param.name + QStringLiteral(" = ") + sourceOf(p, *param.defaultValue)
                                             : param.name);
        signatures.append(QStringLiteral("%1(%2)").arg(f->name, params.join(QStringLiteral("; "))));
    }
    return signatures.join(QStringLiteral("; "));
}

// The header words of the first lines, in the order they are written.
QStringList headerOrder(const QString& text)
{
    // Repeated words are kept, since a script has one ВКЛЮЧИ line for each include and
    // matchesCatalogue counts on finding them all.
    QStringList order;
    for (const QString& line : text.split(u'\n')) {
        const QString word = line.section(u' ', 0, 0).trimmed();
        // Blank lines and lines with "#" in the first column don't end the header. This test has
        // to come before the next one, which would take their first word for the start of the
        // body.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        // The first line that doesn't open with a header word ends the scan, so the same words
        // further down in the script are not picked up. An indented line ends it too, because its
        // first section before a space is empty.
        if (!Keywords::header().contains(word))
            break;
        order.append(word);
    }
    return order;
}

// Counts only the statements that stand directly in the block, not those nested inside others. A
// view of -1 accepts any statement of the kind. Pass another value only with StmtKind::View: the
// cast to ViewStmt is made then, after the kind has matched.
int countStatements(const Block& b, StmtKind kind, int view = -1)
{
    int n = 0;
    for (const auto& s : b.statements) {
        if (s->kind == kind && (view < 0 || int(static_cast<const ViewStmt&>(*s).view) == view))
            ++n;
    }
    return n;
}

} // namespace

// Qt Test calls initTestCase before the data functions, so these can build their rows from the
// parsed scripts. After that the map is only read, and the raw Program pointers handed around by
// the helpers stay valid as long as the test object lives.
class TestBuiltinScripts : public QObject {
    Q_OBJECT

    std::map<QString, std::unique_ptr<Program>> m_scripts; // by base name

    // Finds what an include line refers to, by the name in the header. Methods are passed over, so
    // they can't be included even when a name matches; tasks are accepted because proba-kod
    // includes the scheduling task. Returns null for an unknown name.
    const Program* byName(const QString& name) const
    {
        for (const auto& [base, program] : m_scripts)
            if (program->header.name == name && (program->header.isFunctions || program->header.isTask))
                return program.get();
        return nullptr;
    }

    // Looks the program up by address, not by content, so it works only for pointers that come
    // from m_scripts, such as those byName returns. Any other pointer gives an empty name.
    QString baseOf(const Program* p) const
    {
        for (const auto& [base, program] : m_scripts)
            if (program.get() == p)
                return base;
        return QString();
    }

    // The libraries a script includes, directly or through another library.
    QList<BuiltinLint::Unit> librariesOf(const Program& p, QStringList* missing) const
    {
        // Walks the includes breadth first. For funsearch the queue starts as кандидати, еволюция,
        // сравнение на тест; the last one adds еволюция again, which is already seen and skipped,
        // so the result is kandidati, evolyuciya, sravnenie, each once.
        QList<BuiltinLint::Unit> units;
        QStringList queue = p.header.includes;
        QSet<QString> seen;
        while (!queue.isEmpty()) {
            const QString name = queue.takeFirst();
            if (seen.contains(name))
                continue;
            // Marked before the lookup, so an unknown name is reported once even if several
            // libraries include it, and libraries that include each other don't keep the loop
            // running.
            seen.insert(name);
            const Program* lib = byName(name);
            if (!lib) {
                missing->append(name);
                continue;
            }
            // A task is found but not returned as a library unit, so including one is neither an
            // error nor something the lint is given. Its own includes are still followed on the
            // next line.
            if (lib->header.isFunctions)
                units.append({baseOf(lib), lib});
            // Adding to the end keeps the script's direct includes ahead of those that come in
            // through other libraries.
            queue += lib->header.includes;
        }
        return units;
    }

private slots:
    void initTestCase()
    {
        const QStringList files = QDir(QStringLiteral(":/scripts")).entryList({QStringLiteral("*.txt")}, QDir::Files);
        for (const QString& file : files) {
            const QString text = readResource(QStringLiteral(":/scripts/") + file);
            // The map takes ownership of the parsed program. Scripts with errors are stored as
            // well: their diagnostics are judged in parsesWithoutDiagnostics, so one bad script
            // doesn't stop the others from being tested.
            m_scripts[QFileInfo(file).completeBaseName()] = Parser::parse(text, Dialect::scientist());
        }
        // parsesWithoutDiagnostics and crossScriptChecks take their rows from this map and would
        // have nothing to check if the resources were not linked in. A failure here makes Qt Test
        // skip the rest of the class.
        QVERIFY(!m_scripts.empty());
    }

    void parsesWithoutDiagnostics_data()
    {
        QTest::addColumn<QString>("base");
        // One row for each script found, whether or not the catalogue knows it, so a newly added
        // file is parsed and checked even before it gets a catalogue row.
        for (const auto& [base, program] : m_scripts)
            QTest::newRow(qPrintable(base)) << base;
    }

    // Warnings count too: an unworked node or a host call outside a node is
    // a fault in a built-in method.
    void parsesWithoutDiagnostics()
    {
        QFETCH(QString, base);
        QStringList messages;
        // All messages are gathered before the check, so a single failure shows everything wrong
        // with the script and not just its first diagnostic.
        for (const Diagnostic& d : m_scripts.at(base)->diagnostics)
            messages.append(d.toString());
        QVERIFY2(messages.isEmpty(), qUtf8Printable(messages.join(u'\n')));
    }

    void matchesCatalogue_data()
    {
        QTest::addColumn<int>("row");
        // The row number travels through the test data instead of the Entry, which would have to
        // be registered as a Qt meta type first.
        for (int i = 0; i < catalogue().size(); ++i)
            QTest::newRow(qPrintable(catalogue().at(i).base)) << i;
    }

    void matchesCatalogue()
    {
        QFETCH(int, row);
        const Entry& e = catalogue().at(row);
        const auto found = m_scripts.find(e.base);
        // QVERIFY2 returns from the test when it fails, so the iterator is dereferenced below only
        // if the script was found.
        QVERIFY2(found != m_scripts.end(), qPrintable(e.base + QStringLiteral(".txt is missing")));
        const Program& p = *found->second;
        const Header& h = p.header;
        QCOMPARE(h.name, e.name);
        QCOMPARE(h.isFunctions, e.kind == Kind::Functions);
        QCOMPARE(h.isTask, e.kind == Kind::Task);
        QCOMPARE(h.version, e.version);
        QCOMPARE(h.library, e.library);
        // Lists are compared element by element, so requirements have to stand in the same order
        // in the header and in the row, not just be the same set.
        QCOMPARE(h.requirements, e.requirements);
        QCOMPARE(h.requestCap, e.cap);
        QCOMPARE(h.includes, e.includes);
        QCOMPARE(h.evolves, e.evolves);
        QCOMPARE(h.stepLimit, e.stepLimit);
        QVERIFY(!h.description.trimmed().isEmpty());
        QVERIFY(!h.isSchemaOnly());

        // The text is read again because the header fields compared above say what was set but not
        // in which order the lines stand, and that order is checked from here on.
        const QString text = readResource(QStringLiteral(":/scripts/%1.txt").arg(e.base));
        QStringList order = headerOrder(text);
        if (e.kind == Kind::Task) {
            QCOMPARE(functionsText(p), e.functions);
            // Both sides are sorted, so a task may write its header lines in any order, but each
            // of the six words must occur exactly once and no other header word may be there.
            order.sort();
            QStringList expected{QStringLiteral("ЗАДАЧА"), QStringLiteral("ВЕРСИЯ"), QStringLiteral("ОПИСАНИЕ"),
                                 QStringLiteral("БИБЛИОТЕКА"), QStringLiteral("РАЗВИВА"), QStringLiteral("ЛИМИТ")};
            expected.sort();
            QCOMPARE(order, expected);
            return;
        }
        if (e.kind == Kind::Functions) {
            QCOMPARE(functionsText(p), e.functions);
            // A library consists of functions alone: no statements at the top level, no parameter
            // cards and no paper.
            QVERIFY(p.statements.statements.empty());
            QVERIFY(p.params.empty());
            QVERIFY(h.paper.isEmpty());
            // The include lines are taken out so that they may stand anywhere in a library's
            // header; which ones there are was already settled by the comparison of h.includes.
            // For sravnenie this leaves four words, with ИЗИСКВА last, because it requires
            // ОЦЕНИТЕЛ.
            order.removeAll(QStringLiteral("ВКЛЮЧИ"));
            const QStringList expected = h.requirements.isEmpty()
                ? QStringList{QStringLiteral("ФУНКЦИИ"), QStringLiteral("ОПИСАНИЕ"), QStringLiteral("БИБЛИОТЕКА")}
                : QStringList{QStringLiteral("ФУНКЦИИ"), QStringLiteral("ОПИСАНИЕ"), QStringLiteral("БИБЛИОТЕКА"), QStringLiteral("ИЗИСКВА")};
            QCOMPARE(order, expected);
            return;
        }

        // Every method but the trial names its paper with a link.
        QCOMPARE(h.paper.isEmpty(), e.base == u"proba-kod");
        QCOMPARE(h.paperUrl.isEmpty(), e.base == u"proba-kod");
        // For a method the order is strict. paperqa2, with a paper and one include, must read
        // МЕТОД, ВЕРСИЯ, СТАТИЯ, ОПИСАНИЕ, БИБЛИОТЕКА, ИЗИСКВА, ТАВАН, ВКЛЮЧИ; proba-kod has no
        // СТАТИЯ and ends with ВКЛЮЧИ twice.
        QStringList expected{QStringLiteral("МЕТОД"), QStringLiteral("ВЕРСИЯ")};
        if (!h.paper.isEmpty())
            expected.append(QStringLiteral("СТАТИЯ"));
        expected += QStringList{QStringLiteral("ОПИСАНИЕ"), QStringLiteral("БИБЛИОТЕКА"), QStringLiteral("ИЗИСКВА"), QStringLiteral("ТАВАН")};
        for (qsizetype i = 0; i < h.includes.size(); ++i)
            expected.append(QStringLiteral("ВКЛЮЧИ"));
        QCOMPARE(order, expected);

        QCOMPARE(cardsText(p), e.cards);
        QVERIFY(p.schema.present);
        // Exactly one role, and at least one schema view and one chat view below, all directly at
        // the top level of the script: countStatements would not see them inside another
        // statement.
        QCOMPARE(countStatements(p.statements, StmtKind::Role), 1);
        QVERIFY(countStatements(p.statements, StmtKind::View, int(ViewKind::Schema)) >= 1);
        QVERIFY(countStatements(p.statements, StmtKind::View, int(ViewKind::Chat)) >= 1);
    }

    // The library loads every built-in of the catalogue, in file-name order.
    void catalogueIsComplete()
    {
        ScriptLibrary library;
        library.loadBuiltins(QStringLiteral(":/scripts"));
        QStringList loaded;
        // The part after the first colon of an entry's id is the script's base name, which is what
        // allBuiltins holds.
        for (const ScriptLibrary::Entry& entry : library.entries())
            loaded.append(entry.id.section(u':', 1));
        // A file of this name must stay out of the folder: every .txt there counts as a built-in
        // and would be parsed and tested with the others.
        QVERIFY(!QFile::exists(QStringLiteral(":/scripts/nov-skript.txt")));

        // Comparing the whole lists catches a missing script, an extra one and a wrong order at
        // once. The loop below then makes sure that no catalogue row names a script outside the
        // list.
        QCOMPARE(loaded, allBuiltins());
        QCOMPARE(allBuiltins().size(), 31);
        for (const Entry& e : catalogue())
            QVERIFY2(allBuiltins().contains(e.base), qPrintable(e.base));

        QSet<QString> libraries;
        for (const auto& [base, program] : m_scripts)
            libraries.insert(program->header.library);
        // Every library in use must be a known one; together with the equal sizes checked further
        // down this makes the two sets the same. The loop variable hides the ScriptLibrary of the
        // same name only inside the loop. as_const keeps the loop from detaching the set.
        for (const QString& library : std::as_const(libraries))
            QVERIFY2(builtinLibraries().contains(library), qPrintable(library));

        QCOMPARE(loaded.size(), 31);
        QCOMPARE(loaded.first(), QStringLiteral("agent-laboratory"));
        QCOMPARE(loaded.last(), QStringLiteral("zadacha-rcpsp"));
        QVERIFY(loaded.indexOf(QStringLiteral("ai-scientist-v2")) < loaded.indexOf(QStringLiteral("ai-scientist")));
        // Every fixed library holds at least one built-in, so the library
        // lists all eight, in this order, before the user's own scripts.
        QCOMPARE(QStringList(libraries.begin(), libraries.end()).size(), builtinLibraries().size());
        // The user's library is expected at the end even though no user script has been loaded
        // here.
        QCOMPARE(library.libraries(), builtinLibraries() + QStringList{ScriptLibrary::myLibrary()});
    }

    void crossScriptChecks_data()
    {
        QTest::addColumn<QString>("base");
        // Tasks get no row of their own. Libraries do, so a library is checked by itself with its
        // includes and not only through the methods that use it.
        for (const auto& [base, program] : m_scripts)
            if (!program->header.isTask)
                QTest::newRow(qPrintable(base)) << base;
    }

    // What the bundle and the interpreter would refuse at run time.
    void crossScriptChecks()
    {
        QFETCH(QString, base);
        const Program& p = *m_scripts.at(base);
        QStringList missing;
        const QList<BuiltinLint::Unit> libraries = librariesOf(p, &missing);
        // A script must itself declare what its libraries need, including those reached through
        // another library. agent-laboratory passes because its МОДЕЛ, ЛИТЕРАТУРА and КОД cover the
        // МОДЕЛ and КОД of eksperimenti and the МОДЕЛ of statiya.
        for (const BuiltinLint::Unit& lib : libraries)
            for (const QString& need : lib.program->header.requirements)
                QVERIFY2(p.header.requirements.contains(need),
                         qPrintable(QStringLiteral("%1 needs %2 for %3").arg(base, need, lib.base)));
        // The lint gets the script and the libraries as separate arguments. Includes that could
        // not be resolved are added to its findings, so that a call reported as unknown appears
        // next to the include that explains it.
        QStringList problems = BuiltinLint::check({base, &p}, libraries);
        for (const QString& name : missing)
            problems.append(QStringLiteral("%1: ВКЛЮЧИ „%2“ is not a built-in script").arg(base, name));
        QVERIFY2(problems.isEmpty(), qUtf8Printable(problems.join(u'\n')));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBuiltinScripts)
#include "tst_builtinscripts.moc"
