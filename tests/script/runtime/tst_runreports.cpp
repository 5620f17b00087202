/*
 * Runs short method scripts and compares the events they emit with the expected ones. In the
 * table-driven part a row holds a script body and the list of compact JSON events it must give;
 * eventsOf puts the schema in front, runs the script and leaves out the events that merely frame a
 * run. The journal part runs related scripts on one journal file, in an order that matters, to see
 * when a replayed change of view is sent. The last part converts script values to variants
 * directly, without a run.
 */
#include "RuntimeTestKit.h"

#include "script/runtime/ValueVariant.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace RuntimeTestKit;

// What work blocks, reports and messages of a method send, event by event.
class TestRunReports : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without the suffix: it runs first and
    // fills the rows, and the test then runs once per row.
    void reportsAndMessages_data();
    void reportsAndMessages();
    void heldViewWaitsForNewWork();
    void valuesBecomeVariants();
};

namespace {

const QString schema = QStringLiteral("СХЕМА\n  АГЕНТ а „А“\n  АГЕНТ б „Б“\n  ДАННИ в „В“\n  РЕЗУЛТАТ г „Г“\nКРАЙ\n");

// The events after "status running" up to the closing usage, each as compact
// JSON without its type's "cycle" and "metrics" when they are empty defaults.
QStringList eventsOf(const QString& body)
{
    // A run that does not end gives a list of one text that no row expects, so the comparison
    // fails and shows the reason.
    Run run(setupFor(schema + body));
    if (!run.finish())
        return {QStringLiteral("did not end")};
    QStringList out;
    for (const QVariantMap& e : run.log.all()) {
        const QString type = e.value("type").toString();
        if (type == u"status" || type == u"usage" || type == u"finished")
            continue;
        // A copy, since the log hands out its events as const and the line of an error has to go.
        // The line is still checked where the message text names it. Other fields stay as sent, so
        // the rows spell out "cycle":0 and "metrics":[] too.
        QVariantMap shown = e;
        if (type == u"error")
            shown.remove("line");
        // Both QVariantMap and QJsonObject keep their keys sorted, so the text is the same however
        // the event was built. Expected strings must therefore list their keys in sorted order,
        // without spaces.
        out.append(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(shown)).toJson(QJsonDocument::Compact)));
    }
    return out;
}

} // namespace

void TestRunReports::reportsAndMessages_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("events");

    // An item with nothing but its text, showing the default of each other property. Both
    // placeholders are filled by one call to arg, so a percent sign in the text would not be taken
    // for a placeholder.
    const auto item = [](const QString& t, const QString& extra = QString()) {
        return QStringLiteral(R"({"bold":false,"cut":false,"lvl":0,"sub":"","t":"%1","tag":"","tone":"muted","val":""%2})")
            .arg(t, extra);
    };

    // A block sends three events even when it is empty: the opening step, the detail and the
    // closing step. With no texts of its own it gets the stock ones, "Работя…" and "Готово.".
    QTest::newRow("defaults of a work block")
        << QStringLiteral("РАБОТИ а\nКРАЙ\n")
        << QStringList{R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Работя…","type":"step","working":true})",
                       R"({"metrics":[],"node":"а","sections":[],"type":"detail"})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Готово.","type":"step","working":false})"};
    // Metrics travel twice, in the detail and in the closing step, but not in the opening step,
    // which is sent before they are known. The number 0,5 keeps its decimal comma and is joined to
    // its unit by a space. ОТЧЕТ replaces the stock closing text and sets the badge.
    QTest::newRow("report and metrics")
        << QStringLiteral("РАБОТИ а „почвам“\n  ПОКАЗАТЕЛ „Брой“; 3\n  ПОКАЗАТЕЛ „Дял“; 0,5; „т.“\n"
                          "  ОТЧЕТ „свърших“; „ново“\nКРАЙ\n")
        << QStringList{
               R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"почвам","type":"step","working":true})",
               R"({"metrics":[{"k":"Брой","v":"3"},{"k":"Дял","v":"0,5 т."}],"node":"а","sections":[],"type":"detail"})",
               R"({"badge":"ново","cycle":0,"metrics":[{"k":"Брой","v":"3"},{"k":"Дял","v":"0,5 т."}],"node":"а","text":"свърших","type":"step","working":false})"};
    // The error does not swallow the closing events: the node still gets its detail and a step
    // with "working":false, so it is not left shown as busy. Only then comes the error that ends
    // the run.
    QTest::newRow("a failed block: detail, then the failed step")
        << QStringLiteral("РАБОТИ а\n  х = 1 / 0\nКРАЙ\n")
        << QStringList{R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Работя…","type":"step","working":true})",
                       R"({"metrics":[],"node":"а","sections":[],"type":"detail"})",
                       R"({"badge":"прекъснат","cycle":0,"failed":true,"metrics":[],"node":"а","text":"Възелът не завърши.","type":"step","working":false})",
                       R"({"stopped":false,"text":"Ред 8: делене на 0","type":"error"})"};
    // Sections come out as a flat list in the order they were opened, whatever their nesting. An
    // item outside them opens one without a heading. „две“ follows the inner КРАЙ but is expected
    // under „Вътре“, the section opened last; „три“, after the outer КРАЙ, starts a new unnamed
    // section instead of joining the first.
    QTest::newRow("items find their sections")
        << QStringLiteral("РАБОТИ а\n  ТОЧКА „едно“\n  РАЗДЕЛ „Вън“\n    РАЗДЕЛ „Вътре“; „бел.“\n    КРАЙ\n"
                          "    ТОЧКА „две“\n  КРАЙ\n  ТОЧКА „три“\nКРАЙ\n")
        << QStringList{R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Работя…","type":"step","working":true})",
                       QStringLiteral(R"({"metrics":[],"node":"а","sections":[{"h":"","items":[%1],"note":""},{"h":"Вън","items":[],"note":""},{"h":"Вътре","items":[%2],"note":"бел."},{"h":"","items":[%3],"note":""}],"type":"detail"})")
                           .arg(item("едно"), item("две"), item("три")),
                       R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Готово.","type":"step","working":false})"};
    // Levels lose their fraction toward zero, so 2,7 gives 2 and -2,7 gives -2, while a text such
    // as „две“ gives 0. The tone is matched without regard to case or outer spaces: „  Добре “
    // becomes "ok". The key "url" appears only for an item that has a link.
    QTest::newRow("item properties")
        << QStringLiteral("РАБОТИ а\n  ТОЧКА „т“; {ниво: 2,7; тон: „  Добре “; под: 1; връзка: „https://x“; дебел: 1}\n"
                          "  ТОЧКА „у“; {ниво: -2,7; отрязан: ИСТИНА; етикет: „е“; стойност: „с“}\n"
                          "  ТОЧКА „ф“; {ниво: „две“}\nКРАЙ\n")
        << QStringList{R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Работя…","type":"step","working":true})",
                       R"({"metrics":[],"node":"а","sections":[{"h":"","items":[)"
                       R"({"bold":true,"cut":false,"lvl":2,"sub":"1","t":"т","tag":"","tone":"ok","url":"https://x","val":""},)"
                       R"({"bold":false,"cut":true,"lvl":-2,"sub":"","t":"у","tag":"е","tone":"muted","val":"с"},)"
                       R"({"bold":false,"cut":false,"lvl":0,"sub":"","t":"ф","tag":"","tone":"muted","val":""}],"note":""}],"type":"detail"})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Готово.","type":"step","working":false})"};
    // A wrong item can be caught by ОПИТАЙ, leaves nothing in the detail and does not fail the
    // block. Each log has two lines: the text names that of the ТОЧКА, as in 9, and the event's
    // own field that of the ЛОГ, as in 11.
    QTest::newRow("item errors")
        << QStringLiteral("РАБОТИ а\n  ОПИТАЙ\n    ТОЧКА „т“; {тон: „ok“}\n  ПРИ ГРЕШКА г\n    ЛОГ г\n  КРАЙ\n"
                          "  ОПИТАЙ\n    ТОЧКА „т“; {цвят: 1}\n  ПРИ ГРЕШКА г\n    ЛОГ г\n  КРАЙ\n"
                          "  ОПИТАЙ\n    ТОЧКА „т“; 5\n  ПРИ ГРЕШКА г\n    ЛОГ г\n  КРАЙ\nКРАЙ\n")
        << QStringList{R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Работя…","type":"step","working":true})",
                       R"({"line":11,"text":"Ред 9: ТОЧКА: тонът е „добре“, „внимание“, „отрязан“, „инфо“ или „блед“, а е „ok“","type":"log"})",
                       R"({"line":16,"text":"Ред 14: ТОЧКА: няма свойство „цвят“; има: под, стойност, етикет, тон, връзка, ниво, отрязан, дебел","type":"log"})",
                       R"({"line":21,"text":"Ред 19: ТОЧКА: свойствата са запис: {под: …; етикет: …}","type":"log"})",
                       R"({"metrics":[],"node":"а","sections":[],"type":"detail"})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Готово.","type":"step","working":false})"};
    // Columns are the union of the records' keys in the order first met, with an empty cell where
    // a record lacks one: {а, б} and {б, в} give а, б, в. Plain values go in a single column, one
    // per row, and a lone record is turned on its side, one row per field.
    QTest::newRow("tables")
        << QStringLiteral("РАБОТИ а\n  ТАБЛИЦА [{а: 1; б: 2}; {б: 3; в: 4}]\n  ТАБЛИЦА [1; 2]\n  ТАБЛИЦА „т“\n"
                          "  ТАБЛИЦА {х: ИСТИНА}\nКРАЙ\n")
        << QStringList{R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Работя…","type":"step","working":true})",
                       R"({"metrics":[],"node":"а","sections":[)"
                       R"({"h":"","items":[],"note":"","table":{"columns":["а","б","в"],"rows":[["1","2",""],["","3","4"]]}},)"
                       R"({"h":"","items":[],"note":"","table":{"columns":["Стойност"],"rows":[["1"],["2"]]}},)"
                       R"({"h":"","items":[],"note":"","table":{"columns":["Стойност"],"rows":[["т"]]}},)"
                       R"({"h":"","items":[],"note":"","table":{"columns":["Поле","Стойност"],"rows":[["х","ИСТИНА"]]}}],"type":"detail"})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Готово.","type":"step","working":false})"};
    // Outside a block the node is empty. Blocks nest like a stack: the inner one sends its detail
    // and closing step before the outer one sends its own.
    QTest::newRow("say names the innermost node")
        << QStringLiteral("КАЖИ „вън“\nРАБОТИ а\n  РАБОТИ б\n    КАЖИ „вътре“\n  КРАЙ\nКРАЙ\n")
        << QStringList{R"({"node":"","text":"вън","type":"answer"})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Работя…","type":"step","working":true})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"б","text":"Работя…","type":"step","working":true})",
                       R"({"node":"б","text":"вътре","type":"answer"})",
                       R"({"metrics":[],"node":"б","sections":[],"type":"detail"})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"б","text":"Готово.","type":"step","working":false})",
                       R"({"metrics":[],"node":"а","sections":[],"type":"detail"})",
                       R"({"badge":"","cycle":0,"metrics":[],"node":"а","text":"Готово.","type":"step","working":false})"};
    // Each update sends a detail and then a badge. For the lists the badge is the number of
    // elements, and an empty list still sends 0, which replaces the earlier 3. It has no records
    // to take columns from, so the table falls back to "Стойност" with no rows. The record leaves
    // the badge empty, and an explicit third argument sets it.
    QTest::newRow("updates")
        << QStringLiteral("ОБНОВИ в; [{х: 1}; {х: 2}; {х: 3}]\nОБНОВИ в; []\nОБНОВИ г; {х: 1}\nОБНОВИ г; „текст“; „знак“\n")
        << QStringList{
               R"({"metrics":[{"k":"Елементи","v":"3"}],"node":"в","sections":[{"h":"","items":[],"note":"","table":{"columns":["х"],"rows":[["1"],["2"],["3"]]}}],"type":"detail"})",
               R"({"badge":"3","node":"в","type":"badge"})",
               R"({"metrics":[{"k":"Елементи","v":"0"}],"node":"в","sections":[{"h":"","items":[],"note":"","table":{"columns":["Стойност"],"rows":[]}}],"type":"detail"})",
               R"({"badge":"0","node":"в","type":"badge"})",
               R"({"metrics":[],"node":"г","sections":[{"h":"","items":[],"note":"","table":{"columns":["Поле","Стойност"],"rows":[["х","1"]]}}],"type":"detail"})",
               R"({"badge":"","node":"г","type":"badge"})",
               QStringLiteral(R"({"metrics":[],"node":"г","sections":[{"h":"","items":[%1],"note":""}],"type":"detail"})")
                   .arg(item("текст")),
               R"({"badge":"знак","node":"г","type":"badge"})"};
    // A ranking carries the number of the current round: 0 before КРЪГ, 3 after it. "__keys" keeps
    // the field order of a record, which the sorted JSON object would lose. A document sent again
    // under the same name gives a second event with the new text.
    QTest::newRow("ranking, rounds and documents")
        << QStringLiteral("КЛАСАЦИЯ [{име: „х“; т: 2}]; „т“\nКРЪГ 3; 5\nКЛАСАЦИЯ []; „т“; „точки“\n"
                          "ДОКУМЕНТ „д“; „1“\nДОКУМЕНТ „д“; „2“\nНАПРЕДЪК 40; „почти“\nИЗГЛЕД ЧАТ\n")
        << QStringList{R"({"cycle":0,"field":"т","hyps":[{"__keys":["име","т"],"име":"х","т":2}],"type":"live","unit":""})",
                       R"({"number":3,"total":5,"type":"round"})",
                       R"({"cycle":3,"field":"т","hyps":[],"type":"live","unit":"точки"})",
                       R"({"name":"д","text":"1","type":"document"})",
                       R"({"name":"д","text":"2","type":"document"})",
                       R"({"node":"","percent":40,"text":"почти","type":"progress"})",
                       R"({"type":"view","view":"chat"})"};
}

void TestRunReports::reportsAndMessages()
{
    // The names must match the columns added by the _data slot.
    QFETCH(QString, body);
    QFETCH(QStringList, events);
    QCOMPARE(eventsOf(body), events);
}

void TestRunReports::heldViewWaitsForNewWork()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    // Its first four lines are those of the script that fills the journal below, so the searches
    // for „а“ and „б“ can be answered from there, while „в“ is new work.
    const QString script = QStringLiteral("х = ТЪРСИ(„а“)\nИЗГЛЕД СХЕМА\nх = ТЪРСИ(„б“)\nИЗГЛЕД ЧАТ\nх = ТЪРСИ(„в“)\n"
                                          "ДОКУМЕНТ „д“; „т“\n");
    // Reduces a log to the order of view changes and of usage events that carry "openAlexLimited".
    // A run also closes with such a usage event, so each expected list ends in one more "usage"
    // than the searches really made.
    const auto viewsAndSearches = [](const EventLog& log) {
        QStringList out;
        for (const QVariantMap& e : log.all()) {
            if (e.value("type").toString() == u"view")
                out.append(e.value("view").toString());
            else if (e.value("type").toString() == u"usage" && e.contains("openAlexLimited"))
                out.append(QStringLiteral("usage"));
        }
        return out;
    };
    {
        // Fills the journal. The division by zero stops the run after two searches, which leaves a
        // journal that later scripts can replay and then go beyond. With nothing to replay, each
        // view goes out at once, between the searches around it.
        Run run(setupFor(QStringLiteral("х = ТЪРСИ(„а“)\nИЗГЛЕД СХЕМА\nх = ТЪРСИ(„б“)\nИЗГЛЕД ЧАТ\nх = 1 / 0\n"), path),
                std::make_shared<FakeServices>());
        QVERIFY(run.finish());
        QCOMPARE(viewsAndSearches(run.log), QStringList({"usage", "schema", "usage", "chat", "usage"}));
    }
    // The replayed part asks for the schema and then the chat: only the chat
    // goes out, just before the first new search.
    Run run(setupFor(script, path), std::make_shared<FakeServices>());
    QVERIFY(run.finish());
    QCOMPARE(viewsAndSearches(run.log), QStringList({"chat", "usage", "usage"}));
    // The closing event lists the names of the documents the method wrote.
    QCOMPARE(run.log.last().value("documents").toStringList(), QStringList({"д"}));

    // Replayed to the end: the held view goes out when the script ends.
    Run whole(setupFor(QStringLiteral("х = ТЪРСИ(„а“)\nИЗГЛЕД СХЕМА\n"), path), std::make_shared<FakeServices>());
    QVERIFY(whole.finish());
    QCOMPARE(viewsAndSearches(whole.log), QStringList({"schema", "usage"}));
}

void TestRunReports::valuesBecomeVariants()
{
    // The fields are set out of alphabetical order on purpose: QVariantMap sorts its keys, so only
    // "__keys" can show that the order б, а, в survived.
    auto record = Script::makeRecord(0);
    record->set(QStringLiteral("б"), Script::Value(1));
    record->set(QStringLiteral("а"), Script::Value(QDate(2026, 2, 3)));
    record->set(QStringLiteral("в"), Script::Value());
    const QVariantMap map = Script::toVariant(Script::Value(record)).toMap();
    QCOMPARE(map.value("__keys").toStringList(), QStringList({"б", "а", "в"}));
    QCOMPARE(map.value("а").toString(), QStringLiteral("2026-02-03"));
    QCOMPARE(map.value("б").toDouble(), 1.0);
    // An empty value and a missing key look alike through value(), so the key has to be checked as
    // well: the field must stay in the map with an invalid variant.
    QVERIFY(map.contains("в") && !map.value("в").isValid());
    QVERIFY(!Script::toVariant(Script::Value()).isValid());
    QCOMPARE(Script::toVariant(Script::Value(Script::KeywordValue{QStringLiteral("НАДОЛУ")})).toString(),
             QStringLiteral("НАДОЛУ"));
}

// Runs without a GUI application. The moc file has to be included below because the Q_OBJECT class
// is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestRunReports)
#include "tst_runreports.moc"
