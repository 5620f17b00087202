#include "AppShellKit.h"
#include "ControllerProbe.h"
#include "ControllerTestKit.h"
#include "app/RunController.h"
#include "app/engines/WorkPool.h"
#include "app/models/RowModel.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"
#include "services/settings/SettingsController.h"
#include "support/FullDisk.h"
#include "support/LoopbackServer.h"
#include "support/OneProcessor.h"
#include "support/TempHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <optional>

// The program itself asked a question in the chat whose reply does not come
// before it ends (a quit, SIGTERM, a crash), then opened again: the question
// is marked as not answered and can be asked again, and its reply comes
// under it. A question answered before the end is left as it was. A
// question is on disk, marked, before it goes to the model: killed at any
// moment after that, the program leaves it marked or answered; one that
// cannot be saved is not sent.
class QuestionsAfterQuitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cutOffQuestionIsAskedAgain_data();
    void cutOffQuestionIsAskedAgain();
    void questionIsSavedBeforeItLeaves_data();
    void questionIsSavedBeforeItLeaves();
    void unsavedQuestionIsNotSent_data();
    void unsavedQuestionIsNotSent();
    void replyIsOnDiskWhenItArrives_data();
    void replyIsOnDiskWhenItArrives();

private:
    // The conversation's requests the model has had.
    int modelRequests() const;
    // The chat rows of the current session as the interface has them.
    QList<QVariantMap> rows() const;

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LoopbackServer> m_model;
    std::atomic<bool> m_answering{false};
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<RunController> m_controller;
};

namespace {

const QString goal = QStringLiteral("Как да намалим шума от трафика в градските паркове без нови стени?");
const QString question = QStringLiteral("Кои посоки изглеждат най-обещаващи досега?");
const QString answer = QStringLiteral("Засега водят растителните бариери покрай алеите.");

// How the program ends while the reply is held back.
enum class End { Terminated, Killed, QuitsItself };

QByteArray modelReply()
{
    const QJsonObject reply{{"reply", answer}, {"action", "none"}, {"payload", ""}};
    const QJsonObject body{
        {"content", QJsonArray{QJsonObject{{"type", "text"},
                                           {"text", QString::fromUtf8(QJsonDocument(reply).toJson())}}}},
        {"stop_reason", "end_turn"},
        {"usage", QJsonObject{{"input_tokens", 10}, {"output_tokens", 5}}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The conversation's request for `text`, not one of a run's.
bool asks(const LoopbackServer::Request& request, const QString& text)
{
    return request.path == u"/v1/messages"
        && QString::fromUtf8(QJsonDocument(request.json()).toJson()).contains(text);
}

// What a busy run is answered, after 20 ms each (`calls` counts its model
// calls); nothing for the conversation's question.
std::optional<LoopbackServer::Reply> busyRunsReply(const LoopbackServer::Request& request, std::atomic<int>& calls)
{
    if (request.path != u"/v1/messages")
        return ControllerTestKit::emptyIndex(request);
    if (asks(request, question))
        return std::nullopt;
    ++calls;
    LoopbackServer::Reply reply = ControllerTestKit::messagesReply(request);
    reply.delayMs = 20;
    return reply;
}

QByteArray savedSessions(const QString& home)
{
    QFile file(AppShellKit::dataDirOf(home) + QStringLiteral("/sessions.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The chat of the session made, as the next start reads it, and where the
// question stands in it (-1 when it is not there).
struct SavedQuestion {
    bool found = false; // the session
    QList<Sessions::ChatEntry> chat;
    qsizetype asked = -1;
    bool answered() const { return asked >= 0 && asked + 1 < chat.size() && chat.at(asked + 1).text == answer; }
};

SavedQuestion savedQuestion()
{
    SavedQuestion saved;
    const SessionsFile::Read read = SessionsFile::read(SessionFiles::sessionsPath(), {16, {}});
    for (const Sessions::Session& s : read.sessions) {
        if (!s.demo) {
            saved.found = true;
            saved.chat = s.extra;
        }
    }
    for (qsizetype i = 0; i < saved.chat.size() && saved.asked < 0; ++i) {
        if (saved.chat.at(i).user && saved.chat.at(i).text == question)
            saved.asked = i;
    }
    return saved;
}

} // namespace

Q_DECLARE_METATYPE(End)

void QuestionsAfterQuitTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void QuestionsAfterQuitTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_answering = false;
    m_model = std::make_unique<LoopbackServer>();
    // The model holds its reply back until told; nothing else answers.
    m_model->setHandler([this](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        if (request.path == u"/v1/messages" && m_answering.load())
            reply.body = modelReply();
        else
            reply.stall = true;
        return reply;
    });
    for (const char* name : {"QX_FAKE_LLM", "OPENAI_API_KEY", "DEEPSEEK_API_KEY", "MOONSHOT_API_KEY"})
        m_home->unsetEnv(name);
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK", "QX_BASE_KIMI",
                             "QX_BASE_OPENALEX", "QX_BASE_BRAVE", "QX_UPDATE_ROOT"})
        m_home->setEnv(name, m_model->baseUrl().toUtf8());
    m_home->setEnv("ANTHROPIC_API_KEY", "sk-test");
}

void QuestionsAfterQuitTest::cleanup()
{
    m_controller.reset();
    WorkPool::instance()->waitForDone();
    m_settings.reset();
    m_model.reset();
    m_home.reset();
}

int QuestionsAfterQuitTest::modelRequests() const
{
    int n = 0;
    for (const LoopbackServer::Request& r : m_model->requests())
        n += r.path == u"/v1/messages";
    return n;
}

QList<QVariantMap> QuestionsAfterQuitTest::rows() const
{
    QList<QVariantMap> out;
    RowModel* model = m_controller->messages();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->get(i);
    return out;
}

void QuestionsAfterQuitTest::cutOffQuestionIsAskedAgain_data()
{
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("answered"); // the reply came before the end
    QTest::newRow("SIGTERM") << End::Terminated << false;
    QTest::newRow("SIGKILL") << End::Killed << false;
    // As when the window is closed: the event loop ends.
    QTest::newRow("quits by itself") << End::QuitsItself << false;
    QTest::newRow("answered, then SIGTERM") << End::Terminated << true;
}

void QuestionsAfterQuitTest::cutOffQuestionIsAskedAgain()
{
    QFETCH(End, end);
    QFETCH(bool, answered);
    m_answering = answered;

    QProcessEnvironment env = AppShellKit::childEnvironment(m_home->path());
    AppShellKit::servicesAt(env, m_model->baseUrl());
    env.insert("QX_CREATE_GOAL", goal);
    env.insert("QX_SEND_FILES", "");
    env.insert("QX_SEND_TEXT", question);
    if (end == End::QuitsItself)
        env.insert("QX_SCREENSHOT_DELAY", "8000");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    QVERIFY(app.waitForStarted(30000));
    QVERIFY2(QTest::qWaitFor([this] { return modelRequests() > 0; }, 60000), "the question never reached the model");
    // Written 400 ms after the question, and again after its reply.
    const QByteArray written = (answered ? answer : question).toUtf8();
    QVERIFY2(QTest::qWaitFor([&] { return savedSessions(m_home->path()).contains(written); }, 30000),
             "the chat was never saved");
    if (end != End::QuitsItself)
        QCOMPARE(app.state(), QProcess::Running);
    if (end == End::Terminated)
        ::kill(pid_t(app.processId()), SIGTERM);
    else if (end == End::Killed)
        app.kill();
    QVERIFY(app.waitForFinished(60000));
    if (end == End::Killed) {
        QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
    const int before = modelRequests();
    QCOMPARE(before, 1);

    // Opened again, here.
    m_settings = std::make_unique<SettingsController>();
    m_controller = std::make_unique<RunController>(m_settings.get());
    QList<QVariantMap> chat = rows();
    const auto at = std::find_if(chat.cbegin(), chat.cend(), [](const QVariantMap& row) {
        return row.value("kind").toString() == u"user" && row.value("text").toString() == question;
    });
    QVERIFY(at != chat.cend());
    const qsizetype asked = at - chat.cbegin();
    for (const QVariantMap& row : std::as_const(chat))
        QVERIFY(!row.value("typing").toBool());
    if (answered) {
        QCOMPARE(chat.at(asked).value("widget").toString(), QString());
        QCOMPARE(chat.value(asked + 1).value("text").toString(), answer);
        return;
    }
    QCOMPARE(chat.at(asked).value("widget").toString(), QStringLiteral("unanswered"));
    QCOMPARE(asked, chat.size() - 1); // no reply under it

    m_answering = true;
    m_controller->askAgain(question, chat.at(asked).value("time").toString());
    chat = rows();
    QCOMPARE(chat.at(asked).value("widget").toString(), QString());
    QVERIFY(chat.value(asked + 1).value("typing").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(rows().value(asked + 1).value("text").toString(), answer, 30000);
    chat = rows();
    QVERIFY(!chat.at(asked + 1).value("typing").toBool());
    QCOMPARE(chat.at(asked).value("widget").toString(), QString());
    // One new request, with the question.
    QCOMPARE(modelRequests(), before + 1);
    QVERIFY(QString::fromUtf8(QJsonDocument(m_model->requests().constLast().json()).toJson()).contains(question));

    // Answered now, also for the next start.
    m_controller.reset();
    m_controller = std::make_unique<RunController>(m_settings.get());
    chat = rows();
    QCOMPARE(chat.value(asked).value("text").toString(), question);
    QCOMPARE(chat.value(asked).value("widget").toString(), QString());
    QCOMPARE(chat.value(asked + 1).value("text").toString(), answer);
}

void QuestionsAfterQuitTest::questionIsSavedBeforeItLeaves_data()
{
    QTest::addColumn<int>("killAfterMs"); // after the request arrived; -1: as it arrives
    QTest::addColumn<bool>("answered");   // the model answers at once
    QTest::newRow("killed as the request arrives") << -1 << false;
    QTest::newRow("killed 150 ms later") << 150 << false;
    QTest::newRow("answered, killed at once") << 0 << true;
}

// A busy built-in run, whose events keep the delayed save of the session
// list waiting; a question sent meanwhile, and the program killed at its
// request's arrival or soon after.
void QuestionsAfterQuitTest::questionIsSavedBeforeItLeaves()
{
    QFETCH(int, killAfterMs);
    QFETCH(bool, answered);
    struct Seen {
        std::atomic<qint64> pid{0};
        std::atomic<int> runCalls{0};
        std::atomic<int> callsBeforeQuestion{-1};
    };
    const auto seen = std::make_shared<Seen>();
    m_model->setHandler([seen, killAfterMs, answered](const LoopbackServer::Request& request) {
        if (std::optional<LoopbackServer::Reply> reply = busyRunsReply(request, seen->runCalls))
            return *reply;
        int none = -1;
        if (seen->callsBeforeQuestion.compare_exchange_strong(none, seen->runCalls.load()) && killAfterMs < 0)
            ::kill(pid_t(seen->pid.load()), SIGKILL);
        LoopbackServer::Reply reply;
        if (answered)
            reply.body = modelReply();
        else
            reply.stall = true;
        return reply;
    });

    QProcessEnvironment env = AppShellKit::childEnvironment(m_home->path());
    AppShellKit::servicesAt(env, m_model->baseUrl());
    env.insert("QX_CREATE_GOAL", goal);
    env.insert("QX_NO_LOOP", "1");
    env.insert("QX_PARAMS", "cycles=30");
    env.insert("QX_SEND_LATER", QStringLiteral("1.5|") + question);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    QVERIFY(app.waitForStarted(30000));
    seen->pid = app.processId();
    QVERIFY2(QTest::qWaitFor([&] { return seen->callsBeforeQuestion.load() >= 0; }, 60000),
             "the question never reached the model");
    if (killAfterMs >= 0) {
        QThread::msleep(ulong(killAfterMs));
        app.kill();
    }
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    QVERIFY2(seen->callsBeforeQuestion.load() > 0, "the run was not under way when the question left");

    const SavedQuestion saved = savedQuestion();
    QVERIFY2(saved.found, "the session is not on disk");
    QVERIFY2(saved.asked >= 0, "the question is not on disk");
    const Sessions::ChatEntry& asked = saved.chat.at(saved.asked);
    QVERIFY2(Sessions::leftUnanswered(asked) != saved.answered(), "the question is neither marked nor answered");
    if (!answered)
        QVERIFY(Sessions::leftUnanswered(asked));
}

void QuestionsAfterQuitTest::unsavedQuestionIsNotSent_data()
{
    FullDisk::addRows();
}

// A question whose session list cannot be written is not sent: its reply,
// paid for, could be lost with it. The chat says why; a question asked
// without a model still gets its rule reply, and once there is room the
// model is asked again.
void QuestionsAfterQuitTest::unsavedQuestionIsNotSent()
{
    QFETCH(QString, disk);
    FULL_DISK_ROW_IN_CHILD(disk);
    const QString folder = m_home->path(); // the data folder is below it
    QVERIFY(FullDisk::prepare(disk, folder));
    m_answering = true;
    m_settings = std::make_unique<SettingsController>();
    m_controller = std::make_unique<RunController>(m_settings.get());
    RunControllerProbe probe(*m_controller);
    QVERIFY(!m_controller->createSession({}, goal, {}, {}).isEmpty());
    QTRY_VERIFY(!probe.store().savePending());
    const auto settled = [] {
        WorkPool::instance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    };

    QVERIFY(FullDisk::begin(disk, folder));
    m_controller->sendMessage(question);
    settled();
    QCOMPARE(modelRequests(), 0);
    const QList<Sessions::ChatEntry>* chat = &probe.store().current().extra;
    QCOMPARE(chat->size(), 2);
    QCOMPARE(chat->at(0).text, question);
    // Not a question cut off by a quit: nothing to ask again from its row.
    QVERIFY(!chat->at(0).unanswered);
    QCOMPARE(chat->at(1).pending, 0);
    const QString reason = probe.store().saveError();
    QVERIFY(!reason.isEmpty());
    QCOMPARE(chat->at(1).text,
             QStringLiteral("Не изпратих въпроса към модела: сесиите не могат да се запишат (%1), а платеният "
                            "отговор би могъл да се изгуби. Задайте въпроса отново, когато записът проработи.")
                 .arg(reason));
    for (const QVariantMap& row : rows())
        QVERIFY(!row.value("typing").toBool() && row.value("widget").toString() != u"unanswered");
    QVERIFY(!m_controller->storeStatus().isEmpty());

    // Without a model nothing is paid for: the rule reply, as always.
    m_home->unsetEnv("ANTHROPIC_API_KEY");
    const QString guidance = QStringLiteral("Наблегни на растителните бариери покрай алеите");
    m_controller->sendMessage(guidance);
    settled();
    chat = &probe.store().current().extra;
    QCOMPARE(chat->size(), 4);
    QCOMPARE(chat->at(3).text, QStringLiteral("Записах насоката — ще се отчете при следващото пускане."));
    QCOMPARE(probe.store().current().pendingGuidance, QStringList{guidance});
    QCOMPARE(modelRequests(), 0);

    // Once there is room, the question goes.
    m_home->setEnv("ANTHROPIC_API_KEY", "sk-test");
    FullDisk::makeRoom(folder);
    m_controller->sendMessage(question);
    QTRY_COMPARE_WITH_TIMEOUT(probe.store().current().extra.constLast().text, answer, 30000);
    QCOMPARE(modelRequests(), 1);
    QVERIFY(m_controller->storeStatus().isEmpty());
}

void QuestionsAfterQuitTest::replyIsOnDiskWhenItArrives_data()
{
    QTest::addColumn<bool>("busyRun"); // a built-in run sends its events meanwhile
    QTest::addColumn<int>("processors"); // 0: all; 1: one; -1: one, beside a busy thread
    QTest::newRow("no run") << false << 0;
    QTest::newRow("a busy run") << true << 0;
    QTest::newRow("a busy run, one processor") << true << 1;
    QTest::newRow("a busy run, beside a busy process") << true << -1;
}

// The reply to a question is paid for the moment it arrives: killed a
// quarter of a second later, well before the delayed save, the program
// leaves it on disk under its question, with nothing to ask again.
void QuestionsAfterQuitTest::replyIsOnDiskWhenItArrives()
{
    QFETCH(bool, busyRun);
    QFETCH(int, processors);
    constexpr int killAfterMs = 250;
    struct Seen {
        Seen() { clock.start(); }
        QElapsedTimer clock;
        std::atomic<int> runCalls{0};
        std::atomic<qint64> repliedAtMs{-1};
    };
    const auto seen = std::make_shared<Seen>();
    m_model->setHandler([seen](const LoopbackServer::Request& request) {
        if (std::optional<LoopbackServer::Reply> reply = busyRunsReply(request, seen->runCalls))
            return *reply;
        LoopbackServer::Reply reply;
        reply.body = modelReply();
        seen->repliedAtMs = seen->clock.elapsed();
        return reply;
    });

    QProcessEnvironment env = AppShellKit::childEnvironment(m_home->path());
    AppShellKit::servicesAt(env, m_model->baseUrl());
    env.insert("QX_CREATE_GOAL", goal);
    if (busyRun) {
        env.insert("QX_NO_LOOP", "1");
        env.insert("QX_PARAMS", "cycles=30");
        env.insert("QX_SEND_LATER", QStringLiteral("1.5|") + question);
    } else {
        env.insert("QX_SEND_FILES", "");
        env.insert("QX_SEND_TEXT", question);
    }
    // The program and the threads it starts share what the test is held to.
    const std::unique_ptr<OneProcessor> held =
        processors == 0 ? nullptr : std::make_unique<OneProcessor>(processors < 0, 50, 100);
    if (held && !held->ok())
        QSKIP("the test cannot be held to one processor here");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    QVERIFY(app.waitForStarted(30000));
    QVERIFY2(QTest::qWaitFor([&] { return seen->repliedAtMs.load() >= 0; }, 90000),
             "the question never reached the model");
    while (seen->clock.elapsed() < seen->repliedAtMs.load() + killAfterMs)
        QThread::msleep(5);
    app.kill();
    QVERIFY(app.waitForFinished(60000));
    QCOMPARE(app.exitStatus(), QProcess::CrashExit);
    if (busyRun)
        QVERIFY2(seen->runCalls.load() > 0, "the run was not under way when the question left");

    const SavedQuestion saved = savedQuestion();
    QVERIFY2(saved.found, "the session is not on disk");
    QVERIFY2(saved.asked >= 0, "the question is not on disk");
    QVERIFY2(!Sessions::leftUnanswered(saved.chat.at(saved.asked)),
             "the reply is not on disk: the question would be asked again");
    QVERIFY(saved.answered());
}

QTEST_MAIN(QuestionsAfterQuitTest)
#include "tst_questionsafterquit.moc"
