// Parses a generated method of 10,000 lines that uses every construct of the
// language and prints lines per second beside python3's ast.parse on a
// Python file of the same line count, parsed by the same program.
#include "script/frontend/Parser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times Script::Parser on two kinds of input and sets each beside python3's ast.parse.
// repeatToLines builds both large texts, so the method and the Python file end up with the same
// number of newlines although their units differ in length. main first parses the method once to
// report diagnostics, then times repeated parses, runs nestedAggregates for deeply nested calls,
// and last writes the Python file and has a child process time it. The parser's own figures are
// printed before that last step, so they survive a failing python3.
const int TargetLines = 10000;

// Holds what may stand only once in the text. The repeated units refer to names declared here,
// such as агент, съдия, търсач and данни, so a renamed one has to change in both strings.
const char* const scriptHead = R"(МЕТОД „Мярка“
ВЕРСИЯ „1.0“
АВТОР „Мярка“
СТАТИЯ „Мярка (2026)“; „https://example.org“
ОПИСАНИЕ „Всеки вид ред на езика, много пъти.“
БИБЛИОТЕКА „Мярка“
ИЗИСКВА МОДЕЛ; ЛИТЕРАТУРА
ТАВАН ЗАЯВКИ 1000
ВКЛЮЧИ „турнири“

СХЕМА
  ПОСОКА НАДЯСНО
  ЧОВЕК учен „Учен“; „цел“
  ЕТАП работа „Работа“
    АГЕНТ агент „Агент“; „пише“
    ИНСТРУМЕНТ търсач „Търсач“
    ОЦЕНКА съдия „Съдия“
  КРАЙ
  ДАННИ данни „Данни“
  РЕЗУЛТАТ резултат „Резултат“
  ВРЪЗКА учен; агент; „цел“
  ВРЪЗКА агент; съдия; КРИТИКА; „двойки“
  ВРЪЗКА съдия; агент; ЦИКЪЛ
  ВРЪЗКА търсач; данни; ДАННИ
  ВРЪЗКА работа; резултат; ПО ИЗБОР
КРАЙ

ПАРАМЕТРИ „Карта“
  брой = ЧИСЛОВО ПОЛЕ „Брой“ ОТ 1 ДО 10 ПЪРВОНАЧАЛНО 3
  вид = ИЗБОР „Вид“ ОТ [„а“; „б“] ПЪРВОНАЧАЛНО „а“
  текст_поле = ТЕКСТОВО ПОЛЕ „Текст“ ПЪРВОНАЧАЛНО „“
  праг = ПЛЪЗГАЧ „Праг“ ОТ 0 ДО 1 СТЪПКА 0,1 ПЪРВОНАЧАЛНО 0,5
  с_отзив = ОТМЕТКА „Отзив“ ПЪРВОНАЧАЛНО ИСТИНА
КРАЙ

РОЛЯ „Ти си изследовател.“
ИЗГЛЕД СХЕМА
)";

// One repeated unit; %1 makes the function name unique.
const char* const scriptUnit = R"(
ФУНКЦИЯ оцени_%1(списък; поле; тегло = 1,5)
  общо = 0
  ЗА ВСЕКИ х В списък
    АКО х.оценка > 3 И НЕ х.скрит
      общо += х.оценка * тегло ^ 2 - 1
    ИНАЧЕ АКО х.оценка МЕЖДУ 1 И 3
      общо -= 1
    ИНАЧЕ
      ЛОГ „пропуснат“; х.ид
    КРАЙ
  КРАЙ
  ИЗБЕРИ поле
    СЛУЧАЙ „а“; „б“
      общо = общо / 2
    СЛУЧАЙ > „я“
      общо = МИН(общо; 100)
    ИНАЧЕ
      общо = МАКС(общо; 0)
  КРАЙ
  ВЪРНИ {сума: общо; брой: ДЪЛЖИНА(списък); етикет: „общо {общо} от {ДЪЛЖИНА(списък)}“}
КРАЙ
РАБОТИ агент „Работя по част %1…“
  отговор = ПОПИТАЙ(„Предложи {брой} идеи за {ЦЕЛ.ТЕКСТ}“; {идеи: [{заглавие: „текст“; оценка: 1}]})
  идеи = ВЗЕМИ [заглавие]; [оценка] КАТО о ОТ отговор.идеи КЪДЕТО [оценка] > 0 ПОДРЕДИ ПО [о] НАДОЛУ ПЪРВИТЕ 5
  сума = СУМА([оценка] ОТ идеи)
  средно = СРЕДНО([оценка] ОТ идеи КЪДЕТО [оценка] > 1)
  брой_добри = БРОЙ ОТ идеи КЪДЕТО [оценка] > 2
  ПОКАЗАТЕЛ „Идеи“; ДЪЛЖИНА(идеи); „бр.“
  РАЗДЕЛ „Част %1“; „подробно“
    ТОЧКА „сума“; {стойност: сума}
    ТАБЛИЦА идеи
  КРАЙ
  ОПИТАЙ
    трудове = ТЪРСИ(„тема %1“; 10)
  ПРИ ГРЕШКА грешка
    КАЖИ „Търсенето не стана: {грешка}“
  КРАЙ
  ЗА i ОТ 1 ДО 10 СТЪПКА 2
    ДОКАТО i < 3
      i += 1
    КРАЙ
  КРАЙ
  НАПРЕДЪК 50; „половината“
  ОТЧЕТ „Част %1 е готова.“; „{ДЪЛЖИНА(идеи)} идеи“
КРАЙ
РАБОТИ съдия
  резултати = ПАРАЛЕЛНО ЗА ВСЕКИ и В идеи НАВЕДНЪЖ 4
    ВЪРНИ оцени_%1([и]; „а“)
  КРАЙ
  броеве = ПАРАЛЕЛНО ЗА к ОТ 1 ДО 4 СТЪПКА 1
    ВЪРНИ к * 2
  КРАЙ
КРАЙ
РАБОТИ търсач „Търся…“
  т = ТРУДОВЕ([„W1“; „W2“])
КРАЙ
ОБНОВИ данни; резултати; „%1“
избор = ИЗЧАКАЙ учен; „Да продължа ли?“; [„Да“; „Не“]
КЛАСАЦИЯ идеи; „оценка“; „Оценка“
ДОКУМЕНТ „част_%1.md“; „# Част %1“
КРЪГ %1; 100
ОБНОВИ резултат; идеи
)";

// Mirrors the script unit construct by construct. It is only parsed, never run, so ask, metric or
// search need no definition. It does use the match statement: a python3 without it raises a syntax
// error, and main then reports the anchor as not available.
const char* const pythonUnit = R"(
def score_%1(items, field, weight=1.5):
    total = 0
    for x in items:
        if x.score > 3 and not x.hidden:
            total += x.score * weight ** 2 - 1
        elif 1 <= x.score <= 3:
            total -= 1
        else:
            print("skipped", x.id)
    match field:
        case "a" | "b":
            total = total / 2
        case _:
            total = max(total, 0)
    return {"sum": total, "count": len(items), "label": f"total {total} of {len(items)}"}


def work_%1(goal, count):
    answer = ask(f"Propose {count} ideas for {goal.text}", {"ideas": [{"title": "text", "score": 1}]})
    ideas = sorted([(i.title, i.score) for i in answer.ideas if i.score > 0], key=lambda o: -o[1])[:5]
    total = sum(i[1] for i in ideas)
    mean = sum(i[1] for i in ideas if i[1] > 1) / max(1, len(ideas))
    metric("Ideas", len(ideas), "pcs")
    with section("Part %1", "details"):
        item("sum", {"value": total})
        table(ideas)
    try:
        works = search("topic %1", 10)
    except Exception as error:
        say(f"Search failed: {error}")
    for i in range(1, 10, 2):
        while i < 3:
            i += 1
    progress(50, "half")
    report("Part %1 is ready.", f"{len(ideas)} ideas")
    results = parallel([lambda: score_%1([i], "a") for i in ideas], at_once=4)
    counts = [k * 2 for k in range(1, 5)]
    update("data", results, "%1")
    choice = wait("human", "Go on?", ["Yes", "No"])
    ranking(ideas, "score", "Score")
    return document("part_%1.md", "# Part %1")
)";

// Whole units while they fit, then padding lines up to the exact count, so
// that both texts parse clean.
QString repeatToLines(const QString& head, const char* unit, const QString& tail, const QString& padding,
                      int lines)
{
    QString text = head;
    for (int i = 1;; ++i) {
        // arg replaces every %1 in the unit, so the function, its calls and the texts around them
        // share one number.
        const QString next = QString::fromUtf8(unit).arg(i);
        // The tail is counted before it is added, so it always has room. For the script, the head
        // has 37 newlines, a unit 63 and the tail 1: 158 units give 9,992 and a 159th would give
        // 10,055, so the loop stops there.
        if (text.count(QLatin1Char('\n')) + next.count(QLatin1Char('\n')) + tail.count(QLatin1Char('\n'))
            > lines)
            break;
        text += next;
    }
    text += tail;
    // Adds the 8 lines the script still lacks, or 4 for Python after 238 units of 42. The padding
    // must end in exactly one newline: with none the loop would not end, with more it could
    // overshoot.
    while (text.count(QLatin1Char('\n')) < lines)
        text += padding;
    return text;
}

// 100 lines of СУМА(СРЕДНО(…) ОТ т) nested `levels` deep, where every СУМА
// is a call and every СРЕДНО an aggregate, beside python3 parsing 100 lines of
// sum(mean(…)) nested as deep.
void nestedAggregates()
{
    std::printf("nested СУМА(СРЕДНО(…) ОТ т), 100 lines:\n");
    // Each level opens two parentheses, so 95 levels mean 190 open at once in both languages.
    for (const int levels : {10, 30, 60, 66, 95}) {
        QString line = QStringLiteral("[а]");
        QString pythonLine = QStringLiteral("a");
        for (int i = 0; i < levels; ++i) {
            // Grows from the inside out, each pass wrapping the line so far: two levels give
            // СУМА(СРЕДНО(СУМА(СРЕДНО([а]) ОТ т)) ОТ т).
            line = QStringLiteral("СУМА(СРЕДНО(%1) ОТ т)").arg(line);
            pythonLine = QStringLiteral("sum(mean(%1))").arg(pythonLine);
        }
        const QString text = QStringLiteral("x = %1\n").arg(line).repeated(100);
        int diagnostics = 0;
        QElapsedTimer timer;
        timer.start();
        diagnostics = int(Script::Parser::parse(text, Script::Dialect::scientist())->diagnostics.size());
        const double ms = timer.nsecsElapsed() / 1e6;

        QProcess python;
        // Only one line is passed over; the child repeats it 100 times before its clock starts.
        // Any exception from ast.parse prints -1 and exits normally, which is how a refused
        // nesting is told from a time.
        python.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import ast, sys, time\n"
                            "src = ('x = ' + sys.argv[1] + '\\n') * 100\n"
                            "t = time.perf_counter()\n"
                            "try:\n    ast.parse(src)\nexcept Exception as e:\n    print(-1); sys.exit(0)\n"
                            "print((time.perf_counter() - t) * 1000)\n"),
             pythonLine});
        python.waitForFinished(120000);
        const double anchor = python.readAllStandardOutput().trimmed().toDouble();
        std::printf(
            "  %2d levels: %8.2f ms (%d diagnostics)   python3 ast.parse %s\n", levels, ms, diagnostics,
            anchor < 0 ? "refuses this nesting" : qPrintable(QStringLiteral("%1 ms").arg(anchor, 0, 'f', 2)));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, so there is always at least one
    // time to take the median from.
    const int reps = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;

    const QString script =
        repeatToLines(QString::fromUtf8(scriptHead), scriptUnit, QStringLiteral("ИЗГЛЕД ЧАТ\n"),
                      QStringLiteral("пауза = 0\n"), TargetLines);
    const int scriptLines = int(script.count(QLatin1Char('\n')));

    // An untimed parse for the diagnostics. The speed below describes error-free input only if
    // this line says clean.
    const auto check = Script::Parser::parse(script, Script::Dialect::scientist());
    std::printf("generated method: %d lines, %d diagnostics (%s)\n", scriptLines,
                int(check->diagnostics.size()),
                check->diagnostics.isEmpty() ? "clean" : qPrintable(check->diagnostics.first().toString()));

    std::vector<double> seconds;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Keeping the result in a variable leaves its destruction until after the clock is read,
        // so freeing it is not counted.
        const auto program = Script::Parser::parse(script, Script::Dialect::scientist());
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    // The middle of the sorted times; for an even count it is the upper of the two, so 10 parses
    // give the sixth fastest. The Python script picks the same position.
    const double ours = scriptLines / seconds[seconds.size() / 2];
    std::printf("DE Diruve front end: %.0f lines/s (median of %d parses, %.1f ms each)\n", ours, reps,
                seconds[seconds.size() / 2] * 1000);

    nestedAggregates();

    QTemporaryDir dir;
    const QString pythonPath = dir.filePath(QStringLiteral("anchor.py"));
    {
        // The block closes the file, and so flushes it, before python3 opens it.
        QFile file(pythonPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // Uses the counted lines of the script rather than TargetLines, so the two texts match
        // even if the script's count changes.
        file.write(repeatToLines(QString(), pythonUnit, QString(), QStringLiteral("pause = 0\n"), scriptLines)
                       .toUtf8());
    }
    // Reading the file and one first parse stay outside the clock, as the check parse does for the
    // C++ side.
    const QString pythonCode =
        QStringLiteral("import ast, sys, time\n"
                       "src = open(sys.argv[1], encoding='utf-8').read()\n"
                       "ast.parse(src)\n"
                       "times = []\n"
                       "for _ in range(int(sys.argv[2])):\n"
                       "    t = time.perf_counter(); ast.parse(src); times.append(time.perf_counter() - t)\n"
                       "times.sort()\n"
                       "print(src.count('\\n') / times[len(times) // 2])\n");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), pythonCode, pythonPath, QString::number(reps)});
    // Covers a python3 that cannot start, runs past two minutes or fails. The run still counts as
    // successful, as only the comparison is lost.
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        std::printf("python3 anchor: not available (%s)\n", python.readAllStandardError().constData());
        return 0;
    }
    const double anchor = python.readAllStandardOutput().trimmed().toDouble();
    std::printf("python3 ast.parse:   %.0f lines/s on %d lines\n", anchor, scriptLines);
    // Both figures are lines per second, so a ratio above 1 means this parser is faster: 500,000
    // against 250,000 prints 2.00x.
    std::printf("ratio: %.2fx the anchor (%s)\n", ours / anchor, ours > anchor ? "faster" : "SLOWER");
    return 0;
}
