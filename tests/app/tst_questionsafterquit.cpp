#include "AppShellKit.h"
#include "app/RunController.h"
#include "app/engines/WorkPool.h"
#include "app/models/RowModel.h"
#include "services/settings/SettingsController.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>

// The program itself asked a question in the chat whose reply does not come
// before it ends (a quit, SIGTERM, a crash), then opened again: the question
// is marked as not answered and can be asked again, and its reply comes
// under it. A question answered before the end is left as it was.
class QuestionsAfterQuitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cutOffQuestionIsAskedAgain_data();
    void cutOffQuestionIsAskedAgain();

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

QByteArray savedSessions(const QString& home)
{
    QFile file(AppShellKit::dataDirOf(home) + QStringLiteral("/sessions.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

QTEST_MAIN(QuestionsAfterQuitTest)
#include "tst_questionsafterquit.moc"
