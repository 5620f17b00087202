/*
 * Checks how a scripted method is described from its frozen script and what the interface then
 * reads from it. Some tests call ScriptMethod::describe directly on a snapshot; the others give
 * the fixture a map from script id to script text, call create() to open a session, and read the
 * result back through RunController. The scripts built in the unnamed namespace are shared by
 * several tests, so their titles, ranges and initial values are also the expected values further
 * down.
 */
#include "app/ScriptedTestKit.h"
#include "app/engines/ScriptMethod.h"

#include <QSignalSpy>
#include <QTest>

// The description of a scripted method as the controller reads it from the
// session's frozen script: name, error, cards, group keys and the node
// stand-in; and the properties the interface reads from it.
class ScriptedMethodTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared. A slot ending in _data is not
    // a test of its own: it fills the rows for the slot of the same name, which then runs once per
    // row.
    void notScriptedDefaults();
    void describesNameCardsAndValues();
    void widgetKinds_data();
    void widgetKinds();
    void cardWithoutFieldsKeepsItsIndex();
    void twelveCardsKeepCardOrder();
    void brokenScriptHasNoCards_data();
    void brokenScriptHasNoCards();
    void nodeInfoFallsBackToTheMethod();
    void whatTheMethodTakesFromTheChat_data();
    void whatTheMethodTakesFromTheChat();
    void smallDiagramIsRaisedToTheFloor();
    void schemaGivesNodesLinksAndSize();
    void loopDecidesConfirmation_data();
    void loopDecidesConfirmation();
    void resetGroupRestoresScriptValues();
    void describedOncePerSession();
};

namespace {

// Builds a method with the given number of cards, numbered from 0, each holding one number field.
// With emptySecond, card 1 keeps its title but gets no field. The initial value of card i is i + 1
// and the range ends at 20, so up to 20 cards stay within it.
QString cards(int count, bool emptySecond = false)
{
    QString text = QStringLiteral("МЕТОД „Карти“\nИЗИСКВА МОДЕЛ\n");
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("ПАРАМЕТРИ „Карта %1“\n").arg(i);
        // The first arg fills both places of %1 and the second fills %2, so card 3 holds field п3
        // with the label „Поле 3“ and the initial value 4.
        if (!(emptySecond && i == 1))
            text += QStringLiteral("  п%1 = ЧИСЛОВО ПОЛЕ „Поле %1“ ОТ 1 ДО 20 ПЪРВОНАЧАЛНО %2\n").arg(i).arg(i + 1);
        text += QStringLiteral("КРАЙ\n");
    }
    return text + QStringLiteral("ЛОГ 1\n");
}

// A valid method with two cards and no schema. Commas mark decimals and semicolons part the
// options of a choice. The initial values 5 and 0,8, the titles and the ranges are compared
// literally in the tests below, so a change here must be made there too.
const QString sound = QStringLiteral("МЕТОД „Опит“\nИЗИСКВА МОДЕЛ\n"
                                     "ПАРАМЕТРИ „Обхват“\n"
                                     "  брой = ЧИСЛОВО ПОЛЕ „Хипотези“ ОТ 3 ДО 10 ПЪРВОНАЧАЛНО 5\n"
                                     "  вид = ИЗБОР „Вид“ ОТ [„едно“; „друго“]\n"
                                     "КРАЙ\n"
                                     "ПАРАМЕТРИ „Още“\n"
                                     "  праг = ПЛЪЗГАЧ „Праг“ ОТ 0,5 ДО 0,95 СТЪПКА 0,05 ПЪРВОНАЧАЛНО 0,8\n"
                                     "  с_лит = ОТМЕТКА „Литература“ ПЪРВОНАЧАЛНО ИСТИНА\n"
                                     "КРАЙ\n"
                                     "ЛОГ брой\n");

// Collects the keys in list order. A group without a key gives an empty text instead of being
// skipped, so a comparison with the expected list still notices it.
QStringList keysOf(const QVariantList& groups)
{
    QStringList out;
    for (const QVariant& group : groups)
        out << group.toMap().value("key").toString();
    return out;
}

} // namespace

void ScriptedMethodTest::notScriptedDefaults()
{
    // With no scripts and no create() the controller stays on the demo session, which is not
    // scripted.
    ScriptedTestKit::Fixture f({});
    RunController& rc = f.rc();
    QVERIFY(rc.demo());
    QCOMPARE(rc.methodName(), QString());
    QVERIFY(rc.paramGroups().isEmpty());
    QCOMPARE(rc.schemaWidth(), 1160.0);
    QCOMPARE(rc.schemaHeight(), 700.0);
    QCOMPARE(rc.stages().size(), 1);
    const QVariantMap frame = rc.stages().first().toMap();
    QCOMPARE(frame.value("name").toString(), QStringLiteral("frame"));
    QCOMPARE(frame.value("w").toInt(), 940);
    // The demo session has group keys of its own although paramGroups() is empty: the two are not
    // read from the same place for a method that is not scripted.
    QCOMPARE(RunController::groupKeys(*f.rc().sessionById(Sessions::demoId)),
             QStringList({"tot", "alg", "crit"}));
    QCOMPARE(rc.sessionModel(), QString());
}

void ScriptedMethodTest::describesNameCardsAndValues()
{
    ScriptedTestKit::Fixture f({{"опит", sound}});
    const QString id = f.create("опит");
    QVERIFY(!id.isEmpty());
    RunController& rc = f.rc();
    // No session is selected by hand: create() has already made the new one current, so the
    // properties without a session argument speak of it.
    QCOMPARE(rc.methodName(), QStringLiteral("Опит"));
    QCOMPARE(rc.sessionModel(), QStringLiteral("claude · ") + f.session(id).model);
    const RunController::MethodInfo& method = rc.methodOf(f.session(id));
    QVERIFY2(method.error.isEmpty(), qPrintable(method.error));
    QCOMPARE(method.requirements, QStringList({"МОДЕЛ"}));
    // A key is "g" and the position of the card counted from 0; the title plays no part in it.
    QCOMPARE(keysOf(rc.paramGroups()), QStringList({"g0", "g1"}));
    const QVariantMap first = rc.paramGroups().first().toMap();
    QCOMPARE(first.value("title").toString(), QStringLiteral("Обхват"));
    QCOMPARE(first.value("confirmed").toBool(), false);
    const QVariantMap count = first.value("fields").toList().first().toMap();
    QCOMPARE(count.value("name").toString(), QStringLiteral("брой"));
    QCOMPARE(count.value("label").toString(), QStringLiteral("Хипотези"));
    QCOMPARE(count.value("hasMin").toBool(), true);
    QCOMPARE(count.value("min").toDouble(), 3.0);
    QCOMPARE(count.value("max").toDouble(), 10.0);
    // The script names no step for this number field, so 1 is what a field gets when СТЪПКА is
    // left out.
    QCOMPARE(count.value("step").toDouble(), 1.0);
    // The exact size guards the whole field description: adding or dropping a key fails here, even
    // if the values checked above are unchanged.
    QCOMPARE(count.size(), 9);
    const QVariantMap choice = first.value("fields").toList().last().toMap();
    QCOMPARE(choice.value("options").toList(), QVariantList({"едно", "друго"}));
    // The session starts from the script's values.
    QCOMPARE(rc.params().value("брой").toDouble(), 5.0);
    QCOMPARE(rc.params().value("праг").toDouble(), 0.8);
    QCOMPARE(rc.params().value("с_лит").toBool(), true);
}

// Each row holds only the right side of a field's line; the test puts it into a complete script.
// Apart from the text field, the rows also leave out ПЪРВОНАЧАЛНО, so a field must be accepted
// without an initial value.
void ScriptedMethodTest::widgetKinds_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("kind");
    QTest::newRow("choice") << "ИЗБОР „В“ ОТ [„а“; „б“]" << "choice";
    QTest::newRow("number") << "ЧИСЛОВО ПОЛЕ „В“ ОТ 1 ДО 3" << "number";
    QTest::newRow("text") << "ТЕКСТОВО ПОЛЕ „В“ ПЪРВОНАЧАЛНО „т“" << "text";
    QTest::newRow("slider") << "ПЛЪЗГАЧ „В“ ОТ 0 ДО 1 СТЪПКА 0,1" << "slider";
    QTest::newRow("check") << "ОТМЕТКА „В“" << "check";
}

void ScriptedMethodTest::widgetKinds()
{
    QFETCH(QString, field);
    QFETCH(QString, kind);
    const QString text = QStringLiteral("МЕТОД „В“\nПАРАМЕТРИ „К“\n  х = %1\nКРАЙ\nЛОГ х\n").arg(field);
    const ScriptMethod::Info info = ScriptMethod::describe({"в", text, {}});
    QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
    // A failed QCOMPARE leaves the test at once, so the first() calls below are not reached with
    // an empty list.
    QCOMPARE(info.groups.size(), 1);
    QCOMPARE(info.groups.first().toMap().value("fields").toList().first().toMap().value("kind").toString(), kind);
}

void ScriptedMethodTest::cardWithoutFieldsKeepsItsIndex()
{
    // Cards 0, 1 and 2 are declared and card 1 has no fields. It is left out of the groups but
    // still uses up its number, so the last card stays g2 and does not move up to g1.
    const ScriptMethod::Info info = ScriptMethod::describe({"к", cards(3, true), {}});
    QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
    QCOMPARE(keysOf(info.groups), QStringList({"g0", "g2"}));
    QCOMPARE(info.groups.last().toMap().value("title").toString(), QStringLiteral("Карта 2"));
}

void ScriptedMethodTest::twelveCardsKeepCardOrder()
{
    // More than ten cards are needed here: with single digits the order of the cards and the order
    // of the keys as texts would be the same.
    ScriptedTestKit::Fixture f({{"карти", cards(12)}});
    const QString id = f.create("карти");
    QStringList cardOrder;
    for (int i = 0; i < 12; ++i)
        cardOrder << QStringLiteral("g%1").arg(i);
    QCOMPARE(keysOf(f.rc().paramGroups()), cardOrder);
    // The confirmed map orders its keys as texts.
    QStringList textOrder = cardOrder;
    // Sorted as texts, "g10" and "g11" come before "g2", because the characters are compared one
    // by one.
    textOrder.sort();
    QCOMPARE(RunController::groupKeys(f.session(id)), textOrder);
    QCOMPARE(textOrder.mid(0, 4), QStringList({"g0", "g1", "g10", "g11"}));
}

void ScriptedMethodTest::brokenScriptHasNoCards_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("syntax") << "МЕТОД „Б“\nПАРАМЕТРИ „К“\n  х = ЧИСЛОВО ПОЛЕ „х“ ОТ 1 ДО 3\nКРАЙ\nх = (1 +\n"
                            << "Ред 6, колона 1: очаква се стойност (краят на скрипта)";
    // This script parses, but working out the lower bound of the field divides by zero. Such an
    // error names the line and no column.
    QTest::newRow("card fails") << "МЕТОД „Б“\nПАРАМЕТРИ „К“\n  х = ЧИСЛОВО ПОЛЕ „х“ ОТ 1 / 0 ДО 3\nКРАЙ\nЛОГ х\n"
                                << "Ред 3: делене на 0";
}

void ScriptedMethodTest::brokenScriptHasNoCards()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    ScriptedTestKit::Fixture f({{"б", text}});
    const QString id = f.create("б");
    const RunController::MethodInfo& method = f.rc().methodOf(f.session(id));
    QCOMPARE(method.error, error);
    // The name survives both kinds of failure, so a broken method can still be shown by name.
    QCOMPARE(method.name, QStringLiteral("Б"));
    // In the syntax row the card is complete and stands before the error, yet it is dropped as
    // well: an error anywhere leaves no cards, no initial values and nothing to confirm.
    QVERIFY(f.rc().paramGroups().isEmpty());
    QVERIFY(method.initialValues.isEmpty());
    QVERIFY(f.session(id).confirmed.isEmpty());
}

void ScriptedMethodTest::whatTheMethodTakesFromTheChat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("library"); // included as „помощ“ when not empty
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("finishes");

    const QString head = QStringLiteral("МЕТОД „Чете“\n");
    QTest::newRow("neither") << head + "ЛОГ 1\n" << "" << false << false;
    QTest::newRow("both called") << head + "в = ОТ_УЧЕНИЯ()\nАКО ПРИКЛЮЧВАНЕ()\n  ЛОГ 1\nКРАЙ\n" << ""
                                 << true << true;
    // What stands in braces inside a text is code, so a call there counts like one outside it.
    QTest::newRow("inside a text's interpolation") << head + "ЛОГ „{ДЪЛЖИНА(ОТ_УЧЕНИЯ().насоки)}“\n" << "" << true
                                                   << false;
    // The function is never run, but the call is written in the script, and that is enough. The
    // answer comes from reading the script, not from following its execution.
    QTest::newRow("in a function never called") << head + "ФУНКЦИЯ край()\n  ВЪРНИ ПРИКЛЮЧВАНЕ()\nКРАЙ\nЛОГ 1\n"
                                                << "" << false << true;
    // The same names with brackets, in a comment or in a text without braces, are not calls.
    QTest::newRow("only in a comment and a text")
        << head + "# ОТ_УЧЕНИЯ() чете входящите\nЛОГ „ОТ_УЧЕНИЯ() и ПРИКЛЮЧВАНЕ()“\n" << "" << false << false;
    QTest::newRow("in an included library")
        << head + "ВКЛЮЧИ „помощ“\nЛОГ входящи()\n"
        << "ФУНКЦИИ „помощ“\nФУНКЦИЯ входящи()\n  ВЪРНИ ОТ_УЧЕНИЯ()\nКРАЙ\n" << true << false;
}

// Whether the method takes what the scientist sends, and can finish early,
// is read from its frozen script: a call anywhere in it or what it includes.
void ScriptedMethodTest::whatTheMethodTakesFromTheChat()
{
    QFETCH(QString, text);
    QFETCH(QString, library);
    Script::ScriptSnapshot snapshot{"чете", text, {}};
    // An empty library means that no include is added, which fits the rows whose script has no
    // ВКЛЮЧИ.
    if (!library.isEmpty())
        snapshot.includes.append({QStringLiteral("помощ"), library});
    const ScriptMethod::Info info = ScriptMethod::describe(snapshot);
    QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
    QTEST(info.readsScientist, "reads");
    QTEST(info.finishesEarly, "finishes");
}

void ScriptedMethodTest::nodeInfoFallsBackToTheMethod()
{
    ScriptedTestKit::Fixture f({{"опит", sound}});
    const QString id = f.create("опит");
    const QVariantMap expected{{"nodeId", "няма"}, {"title", "Опит"}, {"icon", "tune"}, {"kind", "agent"}};
    QCOMPARE(f.rc().nodeInfo(f.session(id), "няма"), expected);
    QCOMPARE(f.rc().node("няма"), expected);
    QCOMPARE(f.rc().node(QString()).value("title").toString(), QStringLiteral("Опит"));
}

void ScriptedMethodTest::smallDiagramIsRaisedToTheFloor()
{
    // No schema at all: the smallest diagram.
    ScriptedTestKit::Fixture f({{"без", QStringLiteral("МЕТОД „Без схема“\nЛОГ 1\n")}, {"опит", sound}});
    // Only this session is opened; the other script is merely available to the fixture.
    f.create("без");
    QCOMPARE(f.rc().schemaWidth(), ScriptMethod::minWidth);
    QCOMPARE(f.rc().schemaHeight(), ScriptMethod::minHeight);
    QVERIFY(f.rc().stages().isEmpty());
}

void ScriptedMethodTest::schemaGivesNodesLinksAndSize()
{
    // One card alone is 96 high: the diagram is raised to 200.
    const ScriptMethod::Info one = ScriptMethod::describe(
        {"един", QStringLiteral("МЕТОД „Един“\nСХЕМА\n  АГЕНТ а „Агент А“\nКРАЙ\nЛОГ 1\n"), {}});
    QCOMPARE(one.width, 320.0);
    QCOMPARE(one.height, 200.0);
    // The title comes from the node itself; the fallback to the method would have given „Един“.
    QCOMPARE(ScriptMethod::nodeInfo(one, "а").value("title").toString(), QStringLiteral("Агент А"));

    QString text = QStringLiteral("МЕТОД „Верига“\nСХЕМА\n  ЕТАП е „Етап“\n");
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral("    АГЕНТ н%1 „Възел %1“\n").arg(i);
    text += QStringLiteral("  КРАЙ\n");
    // Links each card to the next, н0 to н1 up to н6 to н7, so eight cards give seven links.
    for (int i = 0; i + 1 < 8; ++i)
        text += QStringLiteral("  ВРЪЗКА н%1; н%2\n").arg(i).arg(i + 1);
    text += QStringLiteral("КРАЙ\nЛОГ 1\n");
    ScriptedTestKit::Fixture f({{"верига", text}});
    const QString id = f.create("верига");
    const RunController::MethodInfo& chain = f.rc().methodOf(f.session(id));
    QVERIFY2(chain.error.isEmpty(), qPrintable(chain.error));
    QCOMPARE(chain.nodes.size(), 8);
    QCOMPARE(chain.edges.size(), 7);
    // As many entries as nodes: no two nodes share an id in the lookup.
    QCOMPARE(chain.nodeById.size(), 8);
    QCOMPARE(f.rc().stages().size(), 1);
    QCOMPARE(f.rc().stages().first().toMap().value("title").toString(), QStringLiteral("Етап"));
    // Eight linked cards need more room than the smallest diagram.
    QVERIFY(f.rc().schemaWidth() > 320 || f.rc().schemaHeight() > 200);
    QCOMPARE(f.rc().node("н3").value("title").toString(), QStringLiteral("Възел 3"));
    // Nothing has been selected, so the detail view starts from the first node of the schema.
    QCOMPARE(f.rc().detailNode(), QStringLiteral("н0"));
}

void ScriptedMethodTest::loopDecidesConfirmation_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("scientist in the loop") << true;
    QTest::newRow("without the scientist") << false;
}

void ScriptedMethodTest::loopDecidesConfirmation()
{
    QFETCH(bool, loop);
    ScriptedTestKit::Fixture f({{"опит", sound}});
    // The second argument says whether the scientist takes part; it decides whether the cards
    // start out unconfirmed or already confirmed.
    const QString id = f.create("опит", loop);
    const QVariantMap confirmed = f.session(id).confirmed;
    QCOMPARE(confirmed.keys(), QStringList({"g0", "g1"}));
    for (const QVariant& value : confirmed)
        QCOMPARE(value.toBool(), !loop);
    // Without the scientist the run starts at once; here it is refused for
    // want of a key, so nothing runs.
    QCOMPARE(f.session(id).runStatus, loop ? RunStatus::Idle : RunStatus::Error);
}

void ScriptedMethodTest::resetGroupRestoresScriptValues()
{
    ScriptedTestKit::Fixture f({{"опит", sound}});
    f.create("опит");
    RunController& rc = f.rc();
    // One value is changed in each card, so the test can tell a reset of one card from a reset of
    // all.
    rc.setParam("брой", 9);
    rc.setParam("праг", 0.6);
    // The spy is created after the two changes above, so it counts only the signals of the reset,
    // which must be a single one.
    QSignalSpy params(&rc, &RunController::paramsChanged);
    rc.resetGroup("g0");
    QCOMPARE(params.size(), 1);
    QCOMPARE(rc.params().value("брой").toDouble(), 5.0);
    QCOMPARE(rc.params().value("праг").toDouble(), 0.6); // another card
    QCOMPARE(rc.confirmed().value("g0").toBool(), false);
}

void ScriptedMethodTest::describedOncePerSession()
{
    ScriptedTestKit::Fixture f({{"опит", sound}});
    const QString id = f.create("опит");
    const RunController::MethodInfo* first = &f.rc().methodOf(f.session(id));
    // The snapshot is frozen: a changed copy is not read again.
    f.session(id).script = Script::ScriptSnapshot{"опит", cards(1), {}}.toJson();
    // The same address means that the kept description was returned. Reading the changed script
    // would have given the name „Карти“.
    QCOMPARE(&f.rc().methodOf(f.session(id)), first);
    QCOMPARE(f.rc().methodName(), QStringLiteral("Опит"));
    // Deleting the session drops its description.
    f.rc().deleteSession(id);
    // A copy of the demo session takes over the id of the deleted one. If the description were
    // still kept under that id, the old name „Опит“ would come back.
    RunController::Session again = f.session(Sessions::demoId);
    again.id = id;
    again.scripted = true;
    again.script = Script::ScriptSnapshot{"опит", cards(1), {}}.toJson();
    QCOMPARE(f.rc().methodOf(again).name, QStringLiteral("Карти"));
}

// The moc file is included at the end because the class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(ScriptedMethodTest)
#include "tst_scriptedmethod.moc"
