/*
 * Checks how a chat message is sorted into an answer, a hypothesis, a wish to finish, guidance or
 * files, and which reply goes with it. The table tests pass a text, file paths and a set of facts
 * about the run to ScriptChat::route and compare the returned route field by field. The last two
 * tests send messages through RunController instead and look at what the session keeps and shows.
 * The replies are compared word for word, so a change of wording has to be made here too.
 */
#include "app/ScriptedTestKit.h"
#include "app/engines/ScriptChat.h"

#include <QTest>

// Where a message of the scientist goes in a scripted session and what the
// method answers, and the same through the controller's chat.
class ScriptedRoutingTest : public QObject
{
    Q_OBJECT

private slots:
    void routing_data();
    void routing();
    void statusSaysWhatTheRunDoes_data();
    void statusSaysWhatTheRunDoes();
    void methodThatNeverReadsTheChat_data();
    void methodThatNeverReadsTheChat();
    void messagesWaitForTheNextRun();
    void answerToAPendingQuestion();
};

namespace {

// The two endings of a reply that promises to use a message: without a run it waits for the next
// start, and during a run for the next time the method reads the chat.
const QString idle = QStringLiteral("при следващото пускане");
const QString live = QStringLiteral("при следващото ОТ_УЧЕНИЯ() в метода");

// A running method „Тест“ that reads the chat and can finish early.
ScriptChat::Facts facts(bool isLive, bool asking)
{
    ScriptChat::Facts out;
    out.live = isLive;
    out.asking = asking;
    out.methodName = QStringLiteral("Тест");
    out.runLabel = QStringLiteral("Работи");
    return out;
}

} // namespace

void ScriptedRoutingTest::routing_data()
{
    // The first four columns are what goes into the route, the other five what must come out of
    // it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("isLive");
    QTest::addColumn<bool>("asking");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("hypothesis");
    QTest::addColumn<bool>("finish");
    QTest::addColumn<QString>("guidance");
    QTest::addColumn<QString>("reply");

    // Files without a text give a reply about the files alone and no guidance. The word for file
    // changes with the number: „2 файла“ here, „1 файл“ in the next row.
    QTest::newRow("two files, no run") << "" << QStringList{"/a", "/b"} << false << false << false << "" << false << ""
                                       << "Добавих 2 файла — съдържанието ще се отчете " + idle + ".";
    QTest::newRow("one file, live") << "" << QStringList{"/a"} << true << false << false << "" << false << ""
                                    << "Добавих 1 файл — съдържанието ще се отчете " + live + ".";
    // Only the part after the colon is kept, without the space before it, and the same text is not
    // recorded as guidance too.
    QTest::newRow("hypothesis") << "Хипотеза: По-ниската температура ускорява реакцията" << QStringList() << true
                                << false << false << "По-ниската температура ускорява реакцията" << false << ""
                                << "Хипотезата ви ще влезе в метода " + live + ".";
    // The words ask for a hypothesis but none follows, so the whole text is kept as guidance and
    // nothing is lost.
    QTest::newRow("prefix alone is guidance") << "добави хипотеза" << QStringList() << false << false << false << ""
                                              << false << "добави хипотеза"
                                              << "Записах насоката — методът ще я вземе " + idle + ".";
    // A wish to stop for a while is also taken as a wish to finish, whatever follows it. The reply
    // says so openly, so the scientist can see how it was understood.
    QTest::newRow("stop for a while finishes") << "Спри за малко и помисли" << QStringList() << true << false << false
                                               << "" << true << ""
                                               << "Добре — методът ще приключи при първа възможност и ще напише "
                                                  "резултата.";
    // The word starts with the same letters as „Спри“ but goes on. Only the whole word counts as a
    // wish to stop, so this is plain guidance.
    QTest::newRow("a word that begins alike") << "Сприхавост" << QStringList() << true << false << false << "" << false
                                              << "Сприхавост" << "Записах насоката — методът ще я вземе " + live + ".";
    // The text is both a wish to finish and a question; finishing is decided first, so no status
    // is given.
    QTest::newRow("finish before the question mark") << "Завърши ли вече?" << QStringList() << true << false << false
                                                     << "" << true << ""
                                                     << "Добре — методът ще приключи при първа възможност и ще "
                                                        "напише резултата.";
    // Without a run there is nothing to finish: the flag stays off, and the text is not kept as
    // guidance for the next start either.
    QTest::newRow("finish without a run") << "Приключвай" << QStringList() << false << false << false << "" << false
                                          << "" << "Методът в момента не върви, така че няма какво да приключвам.";
    // A question about progress is answered on the spot and leaves nothing for the method. The run
    // label appears in lower case inside the sentence.
    QTest::newRow("status question") << "Колко още?" << QStringList() << true << false << false << "" << false << ""
                                     << "Метод „Тест“ · работи.";
    // While the run is waiting on its own question, a bare text is the answer. The other fields
    // stay empty, and so does the reply.
    QTest::newRow("answer") << "да" << QStringList() << true << true << true << "" << false << "" << "";
    // With a file attached, the same text is no longer an answer: the file is added and the text
    // becomes guidance. The reply has one sentence for each, files first.
    QTest::newRow("answer with a file is no answer")
        << "да" << QStringList{"/a"} << true << true << false << "" << false << "да"
        << "Добавих 1 файл — съдържанието ще се отчете " + live + ". Записах насоката — методът ще я вземе " + live +
               ".";
    // A pending question counts only while the run is live; otherwise the text is treated like any
    // other.
    QTest::newRow("question without a run") << "да" << QStringList() << false << true << false << "" << false << "да"
                                            << "Записах насоката — методът ще я вземе " + idle + ".";
    // One message may carry both: each is handed on in its own field, and the reply joins the two
    // sentences.
    QTest::newRow("file and hypothesis") << "хипотеза: х" << QStringList{"/a"} << false << false << false << "х" << false
                                         << "" << "Добавих 1 файл — съдържанието ще се отчете " + idle +
                                                      ". Хипотезата ви ще влезе в метода " + idle + ".";
}

void ScriptedRoutingTest::routing()
{
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QFETCH(bool, isLive);
    QFETCH(bool, asking);
    const ScriptChat::Route route = ScriptChat::route(text, paths, facts(isLive, asking));
    QTEST(route.answer, "answer");
    QTEST(route.hypothesis, "hypothesis");
    QTEST(route.finish, "finish");
    QTEST(route.guidance, "guidance");
    QTEST(route.reply, "reply");
    // The paths come back unchanged and in order in every case but an answer, which carries no
    // files.
    QCOMPARE(route.files, route.answer ? QStringList() : paths);
}

void ScriptedRoutingTest::statusSaysWhatTheRunDoes_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("replayMet");
    QTest::addColumn<int>("replayOf");
    QTest::addColumn<QStringList>("working"); // title, text; empty for none
    QTest::addColumn<QStringList>("last");
    QTest::addColumn<int>("ranked");
    QTest::addColumn<QString>("reply");

    // Each list is a title followed by a text, and both must be present because the test reads
    // positions 0 and 1.
    const QStringList thinking{"Идеи", "Работя…"};
    const QStringList done{"Рецензии", "Три рецензии"};
    // A total above 0 means that a replay is under way. It takes the place of the step sentence:
    // this row has a step at work, yet the reply does not mention it.
    QTest::newRow("the replay at its start") << "Работи" << 0 << 4 << thinking << QStringList() << 0
                                             << "Метод „Тест“ · работи. Възстановявам от записа стъпките на "
                                                "предишното пускане (0 от 4), без да повтарям заявките им.";
    // The last step is also passed over during a replay, but the ranking sentence is still added
    // at the end.
    QTest::newRow("the replay midway") << "Работи" << 2 << 4 << QStringList() << done << 3
                                       << "Метод „Тест“ · работи. Възстановявам от записа стъпките на предишното "
                                          "пускане (2 от 4), без да повтарям заявките им. В класацията има 3 кандидата.";
    // Held by a pause, the replay is not going on.
    QTest::newRow("the replay paused") << "Пауза" << 1 << 4 << QStringList() << done << 0
                                       << "Метод „Тест“ · пауза. Възстановяването от записа на стъпките на "
                                          "предишното пускане (1 от 4) е на пауза.";
    // Both a step at work and a finished one are given; the one at work wins.
    QTest::newRow("a step at work") << "Работи" << 0 << 0 << QStringList{"Идеи", "Мисля… · 3 / 8"} << done << 0
                                    << "Метод „Тест“ · работи. Текуща стъпка: Идеи — Мисля… · 3 / 8.";
    // A pause changes the label only. The step is reported just as in a running method.
    QTest::newRow("paused at a step") << "Пауза" << 0 << 0 << thinking << done << 0
                                      << "Метод „Тест“ · пауза. Текуща стъпка: Идеи — Работя…";
    QTest::newRow("finished steps only") << "Работи" << 0 << 0 << QStringList() << done << 3
                                         << "Метод „Тест“ · работи. Последна стъпка: Рецензии — Три рецензии. В "
                                            "класацията има 3 кандидата.";
    // A text that already ends in an ellipsis gets no full stop after it, while the row above
    // needs one before the next sentence.
    QTest::newRow("a step that ends in an ellipsis")
        << "Работи" << 0 << 0 << QStringList() << QStringList{"Рецензии", "Трима рецензенти четат статията…"} << 2
        << "Метод „Тест“ · работи. Последна стъпка: Рецензии — Трима рецензенти четат статията… В класацията има 2 "
           "кандидата.";
    // With no steps, no replay and nothing ranked, only the name and the label remain; a ranking
    // of 0 is left unsaid.
    QTest::newRow("no step yet") << "Работи" << 0 << 0 << QStringList() << QStringList() << 0
                                 << "Метод „Тест“ · работи.";
}

// A reply about the run says what it really does: a resumed run replaying
// its earlier steps, the step at work, or the last step that finished.
void ScriptedRoutingTest::statusSaysWhatTheRunDoes()
{
    QFETCH(QString, label);
    QFETCH(int, replayMet);
    QFETCH(int, replayOf);
    QFETCH(QStringList, working);
    QFETCH(QStringList, last);
    QFETCH(int, ranked);
    ScriptChat::Facts run = facts(true, false);
    run.runLabel = label;
    // The rows have no column for the pause, so it is derived from the label. A row with another
    // wording for a pause would run as not paused.
    run.paused = label == u"Пауза";
    run.replayMet = replayMet;
    run.replayOf = replayOf;
    // An empty list leaves the step unset, which is how the facts say that there is none; a step
    // with empty texts would be something else.
    if (!working.isEmpty())
        run.working = ScriptChat::Step{working.at(0), working.at(1)};
    if (!last.isEmpty())
        run.lastStep = ScriptChat::Step{last.at(0), last.at(1)};
    run.ranked = ranked;
    const ScriptChat::Route route = ScriptChat::route(QStringLiteral("Докъде стигна?"), {}, run);
    QTEST(route.reply, "reply");
    // Asking about the run must neither reach the method as guidance nor end the run.
    QVERIFY(route.guidance.isEmpty() && !route.finish);
}

void ScriptedRoutingTest::methodThatNeverReadsTheChat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("isLive");
    QTest::addColumn<bool>("asking");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("finish");
    QTest::addColumn<QString>("reply");

    // Used for the live rows and the ones without a run alike: such a method will not take the
    // text at its next start either, so the reply makes no promise about later.
    const QString guidance = "Методът „Тест“ не чете съобщения от чата, така че насоката ви няма да промени хода му.";
    QTest::newRow("guidance, live") << "Пишете по-кратко" << QStringList() << true << false << false << false
                                    << guidance;
    QTest::newRow("guidance, no run") << "Пишете по-кратко" << QStringList() << false << false << false << false
                                      << guidance;
    QTest::newRow("hypothesis") << "Хипотеза: сянката охлажда" << QStringList() << true << false << false << false
                                << "Методът „Тест“ не чете съобщения от чата, така че хипотезата ви няма да влезе в "
                                   "работата му.";
    QTest::newRow("one file") << "" << QStringList{"/a"} << true << false << false << false
                              << "Методът „Тест“ не чете файлове, изпратени в чата, така че този файл няма да влезе "
                                 "в работата му.";
    // Files and guidance are refused separately, each with its own reason, and the two sentences
    // are joined by a space. The wording for files is in the plural here.
    QTest::newRow("two files and guidance")
        << "Вижте ги" << QStringList{"/a", "/b"} << false << false << false << false
        << "Методът „Тест“ не чете файлове, изпратени в чата, така че тези файлове няма да влязат в работата му. "
               + guidance;
    // The run goes on to its end, so the finish flag must stay off; setting it would promise
    // something the script has no call for.
    QTest::newRow("finish, live") << "Приключвай" << QStringList() << true << false << false << false
                                  << "Методът „Тест“ не предвижда по-ранно приключване и ще продължи до края си.";
    // That no run is going on is checked before the ability to finish, so the reply is the same as
    // for a method that can.
    QTest::newRow("finish, no run") << "Приключвай" << QStringList() << false << false << false << false
                                    << "Методът в момента не върви, така че няма какво да приключвам.";
    QTest::newRow("status question") << "Колко още?" << QStringList() << true << false << false << false
                                     << "Метод „Тест“ · работи.";
    // The method's own question waits for an answer by its own means.
    QTest::newRow("answer") << "да" << QStringList() << true << true << true << false << "";
}

// A method whose script never calls ОТ_УЧЕНИЯ gets nothing the scientist
// sends, now or at its next start, and one that never calls ПРИКЛЮЧВАНЕ
// cannot finish early: the reply says so, and nothing is handed on or kept.
void ScriptedRoutingTest::methodThatNeverReadsTheChat()
{
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QFETCH(bool, isLive);
    QFETCH(bool, asking);
    ScriptChat::Facts deaf = facts(isLive, asking);
    // Both abilities are switched off together, on top of the same facts as in the routing table.
    // Apart from them, only the row decides the result.
    deaf.readsScientist = false;
    deaf.finishesEarly = false;
    const ScriptChat::Route route = ScriptChat::route(text, paths, deaf);
    QTEST(route.answer, "answer");
    QTEST(route.finish, "finish");
    QTEST(route.reply, "reply");
    // Nothing may be handed on in any row, the answer included, since an answer is marked by its
    // flag alone.
    QVERIFY(route.files.isEmpty());
    QVERIFY(route.hypothesis.isEmpty());
    QVERIFY(route.guidance.isEmpty());
}

void ScriptedRoutingTest::messagesWaitForTheNextRun()
{
    // A card waits for the scientist: no run starts.
    ScriptedTestKit::Fixture f({{"в", QStringLiteral("МЕТОД „Тест“\nПАРАМЕТРИ „К“\n  х = ОТМЕТКА „Х“\nКРАЙ\nЛОГ х\n"
                                                     "входящи = ОТ_УЧЕНИЯ()\n")}});
    const QString id = f.create("в");
    // A reference, not a copy: the checks below see what sendMessage adds to the session.
    RunController::Session& s = f.session(id);
    // No run has taken place, so a finished step and a ranking of three rows are put in by hand to
    // give the status reply something to tell.
    s.live.append(Sessions::LiveEntry());
    s.live.last().node = QStringLiteral("идеи");
    s.live.last().text = QStringLiteral("Предложих 3 хипотези.");
    s.ranking = {{"rows", QVariantList{1, 2, 3}}};
    f.rc().sendMessage("  По-кратки хипотези  ");
    f.rc().sendMessage("хипотеза: Х");
    f.rc().sendMessage("Докъде стигна?");
    // The spaces around the text are gone, both here and in the chat entry below. The hypothesis
    // has its own queue, and the question about progress is in neither.
    QCOMPARE(s.pendingGuidance, QStringList({"По-кратки хипотези"}));
    QCOMPARE(s.pendingHypotheses, QStringList({"Х"}));
    // Three messages, each followed at once by its reply: the even positions are the scientist's,
    // the odd ones the method's.
    QCOMPARE(s.extra.size(), 6);
    QCOMPARE(s.extra.at(0).text, QStringLiteral("По-кратки хипотези"));
    QVERIFY(s.extra.at(0).user);
    QVERIFY(!s.extra.at(1).user);
    QCOMPARE(s.extra.at(1).text, "Записах насоката — методът ще я вземе " + idle + ".");
    // The reply carries the same time as the message it answers.
    QCOMPARE(s.extra.at(1).time, s.extra.at(0).time);
    QCOMPARE(s.extra.at(1).at, 1);
    // A node the schema lacks is named after the method.
    QCOMPARE(s.extra.at(5).text, QStringLiteral("Метод „Тест“ · чака параметри. Последна стъпка: Тест — Предложих 3 "
                                                "хипотези. В класацията има 3 кандидата."));

    // A method that never reads the chat keeps nothing for its next run.
    ScriptedTestKit::Fixture g({{"н", QStringLiteral("МЕТОД „Глух“\nПАРАМЕТРИ „К“\n  х = ОТМЕТКА „Х“\nКРАЙ\nЛОГ х\n")}});
    RunController::Session& deaf = g.session(g.create("н"));
    g.rc().sendMessage("По-кратки хипотези");
    g.rc().sendMessage("хипотеза: Х");
    QVERIFY(deaf.pendingGuidance.isEmpty());
    QVERIFY(deaf.pendingHypotheses.isEmpty());
    // Both messages and their replies still show in the chat; only the queues for the next run
    // stay empty.
    QCOMPARE(deaf.extra.size(), 4);
    QCOMPARE(deaf.extra.at(1).text,
             QStringLiteral("Методът „Глух“ не чете съобщения от чата, така че насоката ви няма да промени хода му."));
    QCOMPARE(deaf.extra.at(3).text, QStringLiteral("Методът „Глух“ не чете съобщения от чата, така че хипотезата ви "
                                                   "няма да влезе в работата му."));
}

void ScriptedRoutingTest::answerToAPendingQuestion()
{
    // No cards and no required model, so the run starts on its own and stops at ИЗЧАКАЙ. The
    // answer is then logged, which lets the test see that it reached the script.
    const QString asking = QStringLiteral("МЕТОД „Пита“\nСХЕМА\n  ЧОВЕК учен „Учен“\nКРАЙ\n"
                                          "о = ИЗЧАКАЙ учен; „Продължаваме ли?“; [„да“; „не“]\nЛОГ о\n");
    ScriptedTestKit::Fixture f({{"пита", asking}});
    const QString id = f.create("пита");
    RunController::Session& s = f.session(id);
    // The run moves on through the event loop, which this macro keeps turning while it waits. The
    // message may be sent only once the question is there; before that it would be sorted as
    // guidance.
    QTRY_VERIFY_WITH_TIMEOUT(!s.ask.isEmpty(), 20000);
    // Counted only now, so whatever the session's chat held before the answer does not matter.
    const qsizetype before = s.extra.size();
    f.rc().sendMessage("да");
    QCOMPARE(s.extra.size(), before); // the answer shows as a step instead
    // The answer lets the script go on to its end, and a finished run waits in Review. The live
    // entries and the logs are read only after that.
    QTRY_COMPARE_WITH_TIMEOUT(s.runStatus, RunStatus::Review, 20000);
    QCOMPARE(s.live.last().text, QStringLiteral("да"));
    QCOMPARE(s.logs.first().toMap().value("text").toString(), QStringLiteral("да"));
}

// Supplies the main function and the application object whose event loop the waiting macros above
// depend on.
QTEST_MAIN(ScriptedRoutingTest)
#include "tst_scriptedrouting.moc"
