/*
 * Sends messages through RunController and checks what they leave in the session: chat entries,
 * the pending files, guidance and hypotheses, and the pinned node. Some messages get their fixed
 * replies at once; others open a conversation whose placeholder entry is filled in later, once
 * WorkPool has finished and the posted events are delivered, which answered() takes care of. Tests
 * of a running engine hold it at a Latch while they send, then open the latch and read the outcome
 * from the saved ContextMemory. Restart tests save, destroy the controller and build a second one
 * over the same temporary home.
 */
#include "app/ControllerProbe.h"
#include "app/engines/WorkPool.h"
#include "app/ControllerTestKit.h"
#include "app/models/RowModel.h"
#include "app/RunController.h"
#include "app/sessions/SessionFiles.h"
#include "research/records/ContextMemory.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <memory>

// The scientist's messages through the controller: the demo's fixed replies,
// files, hypotheses and guidance for a built-in run (at once or kept for its
// next start), and the research conversation with its rule replies.
class RunControllerChatTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hypothesisPrefix_data();
    void hypothesisPrefix();
    void demoAnswersWithFixedTexts_data();
    void demoAnswersWithFixedTexts();
    void emptyMessagesAreIgnored();
    void stoppedRunKeepsFilesAndHypothesesForItsNextStart();
    void aQuestionWithAFileIsGuidance();
    void conversationAnswersAStoppedRun_data();
    void conversationAnswersAStoppedRun();
    void eachReplyFindsItsOwnPlaceholder();
    void questionCutOffByAQuitIsAskedAgain();
    void replyForADeletedSessionLeavesNoTrace();
    void replyForAnotherSessionOnlySaves();
    void messagesReachTheRunningEngine();
    void finishRequestEndsTheRunEarly();

private:
    RunController& rc() { return *m_controller; }
    // Built anew on each call, so it follows m_controller when a test replaces the controller
    // halfway.
    RunControllerProbe probe() { return RunControllerProbe(*m_controller); }
    // Creates a session with nothing but a goal and makes it the current one. Its parameter groups
    // stay unconfirmed, so no engine starts.
    QString createBuiltIn();
    // A built-in run of tiny parameters, started and held at `gate`.
    QString startHeldRun(SupervisorTestKit::Latch& gate, int cycles);
    // Writes a small file into the temporary home and returns its file URL, the form in which
    // these tests pass attachments to sendMessage().
    QString file(const QString& name);
    // Waits until no conversation is open in the current session.
    bool answered();

    // Members are destroyed in reverse order of declaration, so even without cleanup() the
    // controller would go before the server and the home it works with.
    std::unique_ptr<TempHome> m_home;
    // Null except in tests that call startHeldRun().
    std::unique_ptr<LoopbackServer> m_index;
    std::unique_ptr<RunController> m_controller;
};

namespace {

using SupervisorTestKit::Latch;

// Tiny parameters: cycles of two hypotheses, no trees.
const QVariantMap tinyParams{{"hyps", 2},  {"k", 1},      {"b", 1},       {"d", 1},         {"t1", false},
                             {"t2", false}, {"t3", false}, {"t4", false},  {"stop", "Цикли"}, {"topN", 2},
                             {"perDir", 4}, {"cite", false}};

// The parts of a chat entry that most checks need, held by value.
struct Entry {
    bool user;
    QString node;
    QString text;
};

// Takes a snapshot: messages sent afterwards do not show up in the returned list, so a test calls
// this once its exchange is complete.
QList<Entry> entries(const Sessions::Session& s)
{
    QList<Entry> out;
    for (const Sessions::ChatEntry& e : s.extra)
        out.append({e.user, e.node, e.text});
    return out;
}

} // namespace

void RunControllerChatTest::initTestCase()
{
    // Qt derives its settings and application data locations from these two names, so they are set
    // before the first controller is built.
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void RunControllerChatTest::init()
{
    m_home = std::make_unique<TempHome>();
    // Isolation comes before the controller, so that whatever its constructor reads already comes
    // from the temporary home.
    ControllerTestKit::isolate(*m_home);
    m_controller = std::make_unique<RunController>(nullptr);
}

void RunControllerChatTest::cleanup()
{
    // Pool jobs may still be working on a reply when a test ends or fails. They finish here while
    // the controller and the home still exist; only then is the controller destroyed, followed by
    // the server and the home.
    WorkPool::instance()->waitForDone();
    m_controller.reset();
    m_index.reset();
    m_home.reset();
}

QString RunControllerChatTest::createBuiltIn()
{
    return rc().createSession({}, QStringLiteral("Да се намали шумът в парка"), {}, {});
}

QString RunControllerChatTest::startHeldRun(SupervisorTestKit::Latch& gate, int cycles)
{
    m_index = std::make_unique<LoopbackServer>();
    m_index->setHandler(ControllerTestKit::emptyIndex);
    // The server has to exist before its address can be put in the environment, and the address
    // has to be there before the engine starts.
    m_home->setEnv("QX_BASE_OPENALEX", m_index->baseUrl().toUtf8());
    m_home->setEnv("QX_FAKE_LLM", "1");
    // The factory must be in place before the groups are confirmed below, because the engine is
    // made through it and only a gated one stops at the latch.
    probe().setSupervisorFactory(ControllerTestKit::gatedEngines(&gate));
    const QString id = createBuiltIn();
    // All parameters go in before the first confirm(): there is no separate start call, and
    // confirming the last of the three groups sets the run going. The cycle count is not in
    // tinyParams, so each test chooses its own.
    for (auto it = tinyParams.cbegin(); it != tinyParams.cend(); ++it)
        rc().setParam(it.key(), it.value());
    rc().setParam("cycles", cycles);
    for (const char* group : {"tot", "alg", "crit"})
        rc().confirm(group);
    return id;
}

QString RunControllerChatTest::file(const QString& name)
{
    const QString path = m_home->filePath(name);
    // The file object closes when the function returns, so the content is on disk before a caller
    // can send the URL.
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("%PDF-1.4");
    return QUrl::fromLocalFile(path).toString();
}

bool RunControllerChatTest::answered()
{
    // The order matters: the jobs must end first so that their results are already queued, then
    // the queued events are delivered on this thread without an event loop. An entry whose pending
    // number is still nonzero afterwards has no reply yet. Only the current session is inspected,
    // so for a reply that belongs to another session this is merely the wait.
    WorkPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    for (const Sessions::ChatEntry& e : probe().store().current().extra) {
        if (e.pending != 0)
            return false;
    }
    return true;
}

void RunControllerChatTest::hypothesisPrefix_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hypothesis");
    // Case is ignored, and spaces around the message and after the colon are stripped.
    QTest::newRow("първата, с главна и интервали") << "  Хипотеза:  Ранен пуск на линията  "
                                                    << "Ранен пуск на линията";
    QTest::newRow("втората") << "Добави хипотеза: Буфер по доставки" << "Буфер по доставки";
    QTest::newRow("втората с главни") << "ДОБАВИ ХИПОТЕЗА:Сглобяеми улеи" << "Сглобяеми улеи";
    QTest::newRow("третата, без двоеточие") << "добави хипотеза Паралелни фронтове"
                                            << "Паралелни фронтове";
    // An empty result means that there is no hypothesis to take. The same message is sent in
    // conversationAnswersAStoppedRun(), where it ends up whole in the guidance.
    QTest::newRow("първата сама") << "хипотеза:" << "";
    QTest::newRow("третата сама") << "Добави хипотеза" << "";
    // The form without a colon must end at a word boundary. Here the word goes on with two more
    // letters, so the sentence is an ordinary message about an existing hypothesis.
    QTest::newRow("продължена дума") << "Добави хипотезата H3 в обзора" << "";
    QTest::newRow("не в началото") << "Моля, хипотеза: X" << "";
}

void RunControllerChatTest::hypothesisPrefix()
{
    QFETCH(QString, message);
    QFETCH(QString, hypothesis);
    QCOMPARE(RunController::parseHypothesisPrefix(message), hypothesis);
}

void RunControllerChatTest::demoAnswersWithFixedTexts_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("text");
    // Each expected reply is written as "node: text", the form the test builds from the entries.
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QString>("pinned");
    // Files are answered before the text, each on its own node, and the pin ends up on the node of
    // the last reply.
    QTest::newRow("файл и текст")
        << 1 << "Наблегни на доставките"
        << QStringList{"goal: Добавих 1 статия към изследването. Ще я ползвам като опора при следващото генериране.",
                       "loop: Записах като насока за Supervisor. Ще бъде отчетена в следващото генериране."}
        << "loop";
    // Files alone make a valid message: the empty text gets no reply of its own, so the pin stays
    // on the files' node.
    QTest::newRow("два файла")
        << 2 << ""
        << QStringList{"goal: Добавих 2 статии към изследването. Ще ги ползвам като опора при следващото генериране."}
        << "goal";
    // The demo does not single out hypotheses: a message with the prefix gets the same reply as
    // any other guidance.
    QTest::newRow("хипотеза като текст")
        << 0 << "Хипотеза: ранен пуск"
        << QStringList{"loop: Записах като насока за Supervisor. Ще бъде отчетена в следващото генериране."} << "loop";
}

void RunControllerChatTest::demoAnswersWithFixedTexts()
{
    QFETCH(int, files);
    QFETCH(QString, text);
    QFETCH(QStringList, replies);
    QFETCH(QString, pinned);
    QVariantList urls;
    for (int i = 0; i < files; ++i)
        urls << file(QStringLiteral("статия%1.pdf").arg(i));
    rc().sendMessage(text, urls);
    const Sessions::Session& demo = probe().store().current();
    QVERIFY(demo.demo);
    // One entry for the scientist's message and one for each reply. With one file and a text, that
    // makes three.
    QCOMPARE(demo.extra.size(), replies.size() + 1);
    QVERIFY(demo.extra.first().user);
    QCOMPARE(demo.extra.first().text, text);
    QCOMPARE(demo.extra.first().files.size(), files);
    QStringList got;
    for (qsizetype i = 1; i < demo.extra.size(); ++i)
        got << demo.extra.at(i).node + ": " + demo.extra.at(i).text;
    QCOMPARE(got, replies);
    for (const Sessions::ChatEntry& e : demo.extra) {
        // Demo entries carry -1 here, whereas those of a real run carry the length of its live
        // list, as the stopped run below shows with 3. One exchange also shares a single time.
        QCOMPARE(e.at, -1);
        QCOMPARE(e.time, demo.extra.first().time);
    }
    QCOMPARE(demo.selectedNode, pinned);
    // The demo only answers; nothing is kept for a later start.
    QVERIFY(demo.pendingFiles.isEmpty() && demo.pendingGuidance.isEmpty() && demo.pendingHypotheses.isEmpty());
}

void RunControllerChatTest::emptyMessagesAreIgnored()
{
    QSignalSpy changed(&rc(), &RunController::stateChanged);
    rc().sendMessage(QStringLiteral("   \n"));
    // One attachment does not exist and the other is a directory. Both are dropped, which leaves a
    // message with neither text nor files.
    rc().sendMessage({}, {QUrl::fromLocalFile(m_home->filePath("няма.pdf")).toString(), m_home->path()});
    QVERIFY(probe().store().current().extra.isEmpty());
    QCOMPARE(changed.count(), 0);
}

void RunControllerChatTest::stoppedRunKeepsFilesAndHypothesesForItsNextStart()
{
    createBuiltIn();
    Sessions::Session& s = probe().store().current();
    // The stopped state is set by hand, so no engine is needed. The three live entries give the
    // chat a position to be tied to, which the loop at the end expects as 3.
    s.runStatus = RunStatus::Stopped;
    s.live.resize(3);
    rc().sendMessage({}, {file("a.pdf"), file("b.pdf")});
    // Only the file names are kept in the list, in the order they were sent.
    QCOMPARE(s.pendingFiles, (QStringList{"a.pdf", "b.pdf"}));
    rc().sendMessage(QStringLiteral(" Добави хипотеза: Шумозащитни живи плетове "));

    const QList<Entry> chat = entries(s);
    QCOMPARE(chat.size(), 4);
    QCOMPARE(chat.at(1).text, "Ще добавя 2 статии към литературата при следващото пускане.");
    // The chat shows the message trimmed but with its prefix, while pendingHypotheses below gets
    // only the text after the prefix.
    QCOMPARE(chat.at(2).text, "Добави хипотеза: Шумозащитни живи плетове");
    QCOMPARE(chat.at(3).node, "loop");
    QCOMPARE(chat.at(3).text, "Хипотезата ви ще влезе в Рефлексия и турнира при следващото пускане.");
    QCOMPARE(s.pendingHypotheses, QStringList{"Шумозащитни живи плетове"});
    QVERIFY(s.pendingGuidance.isEmpty());
    QCOMPARE(s.selectedNode, "loop");
    for (const Sessions::ChatEntry& e : s.extra)
        QCOMPARE(e.at, 3);
    QVERIFY(answered()); // no conversation was opened
}

void RunControllerChatTest::aQuestionWithAFileIsGuidance()
{
    createBuiltIn();
    Sessions::Session& s = probe().store().current();
    // The attachment decides: although the text ends in a question mark, no conversation is
    // opened. The text goes into the guidance as it stands, and both fixed replies are there
    // without waiting.
    rc().sendMessage(QStringLiteral("Колко струва това?"), {file("оферта.pdf")});
    QCOMPARE(s.pendingGuidance, QStringList{"Колко струва това?"});
    QCOMPARE(s.pendingFiles, QStringList{"оферта.pdf"});
    const QList<Entry> chat = entries(s);
    QCOMPARE(chat.size(), 3);
    QCOMPARE(chat.at(1).text, "Ще добавя 1 статия към литературата при следващото пускане.");
    QCOMPARE(chat.at(2).text, "Предадох насоката на Supervisor — ще се отчете при следващото пускане.");
}

void RunControllerChatTest::conversationAnswersAStoppedRun_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("guidance");
    QTest::newRow("насока") << "Наблегни на растителните бариери"
                            << "Записах насоката — ще се отчете при следващото пускане."
                            << QStringList{"Наблегни на растителните бариери"};
    // Here "стига" is part of "provided that", while in finishRequestEndsTheRunEarly() the same
    // word opens a request to stop. This message has to be kept as guidance.
    QTest::newRow("стига да") << "Продължи, стига да не пипаш бюджета"
                              << "Записах насоката — ще се отчете при следващото пускане."
                              << QStringList{"Продължи, стига да не пипаш бюджета"};
    // A request to stop has nothing to act on when no run is going, so it is answered but not kept
    // as guidance.
    QTest::newRow("спри") << "Добре, спри."
                          << "Изследването в момента не върви, така че няма какво да приключвам."
                          << QStringList{};
    // Recognised as a question without a question mark. The leaders are listed by falling Elo, not
    // in stored order, with ratings rounded: 1261.5 becomes 1262 and 1199.4 becomes 1199.
    QTest::newRow("въпрос с водачи") << "колко хипотези има"
                                     << "Изследването в момента не върви. Водят: H2 „Живи плетове“ (Elo 1262), "
                                        "H1 „Настилки“ (Elo 1199)."
                                     << QStringList{};
    QTest::newRow("хипотеза: сама") << "хипотеза:" << "Записах насоката — ще се отчете при следващото пускане."
                                    << QStringList{"хипотеза:"};
}

void RunControllerChatTest::conversationAnswersAStoppedRun()
{
    QFETCH(QString, message);
    QFETCH(QString, reply);
    QFETCH(QStringList, guidance);
    const QString id = createBuiltIn();
    Sessions::Session& s = probe().store().current();
    s.runStatus = RunStatus::Stopped;
    ContextMemory memory;
    Hypothesis a, b;
    a.id = "H1", a.title = "Настилки", a.elo = 1199.4, a.status = "reviewed";
    b.id = "H2", b.title = "Живи плетове", b.elo = 1261.5, b.status = "reviewed";
    memory.hyps = {a, b};
    // Saved before the message is sent: no engine holds these hypotheses, so the reply can name
    // the leaders only from this memory on disk.
    QVERIFY(memory.save(SessionFiles::memoryPath(id)));

    rc().sendMessage(message);
    // The message and its placeholder. A positive pending number marks the placeholder until the
    // reply's text takes its place in the same entry.
    QCOMPARE(s.extra.size(), 2);
    QCOMPARE(s.extra.last().node, "supervisor");
    QVERIFY(s.extra.last().pending > 0);
    QCOMPARE(s.selectedNode, "supervisor");
    QVERIFY(s.pendingGuidance.isEmpty()); // the reply decides

    QVERIFY(answered());
    QCOMPARE(s.extra.last().text, reply);
    QCOMPARE(s.pendingGuidance, guidance);
    QVERIFY(s.pendingHypotheses.isEmpty());
    // Talking to a stopped run must not start it.
    QVERIFY(!rc().hasEngine(s));
}

void RunControllerChatTest::eachReplyFindsItsOwnPlaceholder()
{
    createBuiltIn();
    Sessions::Session& s = probe().store().current();
    s.runStatus = RunStatus::Review;
    rc().sendMessage(QStringLiteral("Наблегни на настилките"));
    rc().sendMessage(QStringLiteral("Готово ли е?"));
    QCOMPARE(s.extra.size(), 4);
    // Two conversations are open at once. Their growing pending numbers tell them apart, so each
    // reply lands under its own question whichever finishes first.
    QVERIFY(s.extra.at(1).pending > 0 && s.extra.at(3).pending > s.extra.at(1).pending);
    QVERIFY(answered());
    QCOMPARE(s.extra.at(1).text, "Записах насоката — ще се отчете при следващото пускане.");
    QCOMPARE(s.extra.at(3).text, "Изследването приключи и обзорът е готов.");

    // Placeholders are never saved: a later start shows the question alone.
    rc().sendMessage(QStringLiteral("Какво следва?"));
    rc().save();
    // The controller goes while the reply may still be in the pool. The wait and the delivery
    // after it let the late result arrive with no controller to take it, before the next one reads
    // the saved session.
    m_controller.reset();
    WorkPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    m_controller = std::make_unique<RunController>(nullptr);
    const QList<Entry> chat = entries(probe().store().current());
    // Four entries from the two answered exchanges and the last question, without its placeholder.
    QCOMPARE(chat.size(), 5);
    QCOMPARE(chat.last().text, "Какво следва?");
}

// The program ends while a question waits for its reply: the next start
// marks the question, and asking again answers it under itself, once.
void RunControllerChatTest::questionCutOffByAQuitIsAskedAgain()
{
    const QString id = createBuiltIn();
    probe().store().current().runStatus = RunStatus::Review;
    rc().sendMessage(QStringLiteral("Готово ли е?"));
    QVERIFY(answered());
    const QString question = QStringLiteral("Кой води в класацията?");
    rc().sendMessage(question);
    // Entries 0 and 1 are the first question and its reply, so 2 is the second question. Its time
    // is copied because askAgain() identifies a question by text and time, and this controller is
    // about to be destroyed.
    const QString asked = probe().store().current().extra.at(2).time;
    // Not marked while its reply is on its way.
    const auto marks = [this] {
        QStringList out;
        // rc() is looked up at each call, so the same lambda reads the rows of the controller that
        // later replaces this one.
        RowModel* rows = rc().messages();
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QVariantMap row = rows->get(i);
            if (row.value("widget").toString() == u"unanswered")
                out << row.value("text").toString();
        }
        return out;
    };
    QVERIFY(marks().isEmpty());
    rc().save();
    m_controller.reset();
    WorkPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();

    m_controller = std::make_unique<RunController>(nullptr);
    // Belongs to the second controller and is valid only until that one is reset near the end of
    // the test.
    Sessions::Session& s = *rc().sessionById(id);
    QCOMPARE(entries(s).size(), 3);
    QVERIFY(Sessions::leftUnanswered(s.extra.last()));
    QCOMPARE(marks(), QStringList{question});
    // A later message of the scientist leaves the mark where it is.
    rc().sendMessage(QStringLiteral("Благодаря."));
    QVERIFY(answered());
    QCOMPARE(marks(), QStringList{question});

    // Only the question as its row shows it is asked again.
    rc().askAgain(question, QStringLiteral("99:99"));
    rc().askAgain(QStringLiteral("Друго?"), asked);
    // The three entries from before the restart plus the thanks and its reply. Neither a wrong
    // time nor a wrong text added anything.
    QCOMPARE(s.extra.size(), 5);
    rc().askAgain(question, asked);
    QCOMPARE(s.extra.size(), 6);
    // The new placeholder is inserted right under its question at index 2 and takes over the
    // question's position in the run; the later exchange moves down to 4 and 5.
    QVERIFY(s.extra.at(3).pending > 0);
    QCOMPARE(s.extra.at(3).at, s.extra.at(2).at);
    QVERIFY(marks().isEmpty());
    QCOMPARE(s.selectedNode, "supervisor");
    rc().askAgain(question, asked); // already on its way
    QCOMPARE(s.extra.size(), 6);

    QVERIFY(answered());
    QCOMPARE(entries(s).at(3).text, "Изследването приключи и обзорът е готов.");
    QVERIFY(!s.extra.at(2).unanswered);
    QVERIFY(marks().isEmpty());
    // Answered, it stays answered after the next start.
    rc().save();
    m_controller.reset();
    m_controller = std::make_unique<RunController>(nullptr);
    QCOMPARE(entries(*rc().sessionById(id)).size(), 6);
    QVERIFY(marks().isEmpty());
}

void RunControllerChatTest::replyForADeletedSessionLeavesNoTrace()
{
    const QString id = createBuiltIn();
    rc().sendMessage(QStringLiteral("Наблегни на настилките"));
    rc().deleteSession(id);
    // The reply comes back after its session is gone. It must be dropped, and not fall into the
    // chat of the session that is now current.
    QVERIFY(answered());
    QVERIFY(!rc().sessionById(id));
    QCOMPARE(probe().store().sessions().size(), 1);
    QVERIFY(probe().store().current().extra.isEmpty());
}

void RunControllerChatTest::replyForAnotherSessionOnlySaves()
{
    const QString id = createBuiltIn();
    rc().sendMessage(QStringLiteral("Наблегни на настилките"));
    rc().selectSession(Sessions::demoId);
    // Created after the switch, so the signals of selectSession() itself are not counted.
    QSignalSpy changed(&rc(), &RunController::stateChanged);
    QVERIFY(answered());
    const Sessions::Session& other = *rc().sessionById(id);
    QCOMPARE(other.extra.last().text, "Записах насоката — ще се отчете при следващото пускане.");
    QCOMPARE(other.pendingGuidance, QStringList{"Наблегни на настилките"});
    // The reply changed a session that is not shown, so the interface has nothing to refresh. The
    // change is still waiting to be written, which savePending() confirms below.
    QCOMPARE(changed.count(), 0);
    QVERIFY(probe().store().savePending());
    QVERIFY(probe().store().current().extra.isEmpty());
}

void RunControllerChatTest::messagesReachTheRunningEngine()
{
    Latch gate;
    const QString id = startHeldRun(gate, 1);
    // The engine must be at the gate before anything is sent; a message to a run without an engine
    // would go to the pending lists instead.
    QVERIFY(gate.waitHeld());
    Sessions::Session& s = *rc().sessionById(id);

    rc().sendMessage(QStringLiteral(" Хипотеза:  Живи плетове по оградата "));
    rc().sendMessage({}, {file("шум.pdf")});
    rc().sendMessage(QStringLiteral("Без бетонни стени"), {file("парк.pdf")});
    QStringList replies;
    for (const Sessions::ChatEntry& e : s.extra) {
        if (!e.user)
            replies << e.text;
    }
    // Three messages give four replies, because the last one has both a file and a text.
    QCOMPARE(replies, (QStringList{"Хипотезата ви ще влезе в Рефлексия и турнира при следващата фаза.",
                                   "Ще добавя 1 статия към литературата при следващата фаза.",
                                   "Ще добавя 1 статия към литературата при следващата фаза.",
                                   "Предадох насоката на Supervisor — ще се отчете при следващата фаза."}));
    QVERIFY(s.pendingFiles.isEmpty() && s.pendingGuidance.isEmpty() && s.pendingHypotheses.isEmpty());

    gate.open();
    // The macro keeps the event loop turning while it polls, which lets the engine's events reach
    // the controller.
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->runStatus, RunStatus::Review, 90000);
    ContextMemory memory;
    QVERIFY(memory.load(SessionFiles::memoryPath(id)));
    QCOMPARE(memory.guidance, QStringList{"Без бетонни стени"});
    QCOMPARE(memory.attachments, (QStringList{"шум.pdf", "парк.pdf"}));
    QStringList fromScientist;
    // The engine adds hypotheses of its own, so only those marked as the scientist's are compared.
    // The statement is stored without prefix or outer spaces.
    for (const Hypothesis& h : memory.hyps) {
        if (h.origin == u"scientist")
            fromScientist << h.statement;
    }
    QCOMPARE(fromScientist, QStringList{"Живи плетове по оградата"});
}

void RunControllerChatTest::finishRequestEndsTheRunEarly()
{
    Latch gate;
    // Three cycles are planned so that an early end shows as a saved cycle number below 3.
    const QString id = startHeldRun(gate, 3);
    QVERIFY(gate.waitHeld());

    // No model for the conversation while the engine waits at the gate: the
    // rule reply reads the request and finishes the run.
    m_home->unsetEnv("QX_FAKE_LLM");
    rc().sendMessage(QStringLiteral("Стига толкова, приключвай."));
    QVERIFY(answered());
    const Sessions::Session& s = *rc().sessionById(id);
    QCOMPARE(s.extra.last().text, "Добре — довършвам текущата фаза и пиша обзора.");
    // Set again before the gate opens, because the engine still has to finish its phase and write
    // the overview.
    m_home->setEnv("QX_FAKE_LLM", "1");

    gate.open();
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->runStatus, RunStatus::Review, 90000);
    ContextMemory memory;
    QVERIFY(memory.load(SessionFiles::memoryPath(id)));
    QVERIFY2(memory.cycle < 3, qPrintable(QString::number(memory.cycle)));
    // The request to finish was acted on, so it must not also be stored as guidance.
    QVERIFY(memory.guidance.isEmpty());
}

// QTEST_MAIN supplies main(). The moc include after it is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_MAIN(RunControllerChatTest)
#include "tst_runcontrollerchat.moc"
