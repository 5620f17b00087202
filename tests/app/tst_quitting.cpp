#include "AppShellKit.h"
#include "support/LoopbackServer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// The program itself, quit (as a logout or a shutdown quits it, by SIGTERM)
// while work is pending that cannot finish: it must end at once all the
// same, having saved what it had to save.
class QuittingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void quitsAtOnceWithWorkPending_data();
    void quitsAtOnceWithWorkPending();
    void quitSavesTheSessionsAndNothingElse_data();
    void quitSavesTheSessionsAndNothingElse();
    void lostDisplaySavesAndEnds_data();
    void lostDisplaySavesAndEnds();
    void straySignalLeavesTheAppRunning_data();
    void straySignalLeavesTheAppRunning();

private:
    // Starts the program; `oneProcessor` holds it to the processor this test
    // runs on, as on a machine with one.
    bool start(const QHash<QString, QString>& extra, bool oneProcessor = false);
    // Quits the program with `quitSignals`, sent one right after the other, and
    // waits; the milliseconds it took, or -1 when it did not end within a minute.
    qint64 quitAndWait(const QList<int>& quitSignals = {SIGTERM});
    // The data folder the program uses under the fresh home.
    QString dataDir() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<LoopbackServer> m_silent; // takes every request and never answers
    std::unique_ptr<QProcess> m_app;
};

Q_DECLARE_METATYPE(std::function<bool()>)

using Variables = QHash<QString, QString>;

namespace {

// The bound on quitting; waits that hang last minutes.
constexpr qint64 quitBoundMs = 2000;

const QString goal = QStringLiteral("Как да намалим шума от трафика в градските паркове без нови стени?");

// A method that asks the model once the goal's files are read.
const QString readingMethod = QStringLiteral(
    "МЕТОД „Четене и въпрос“\n"
    "ИЗИСКВА МОДЕЛ\n"
    "СХЕМА\n"
    "  АГЕНТ четец „Четец“; „чете и пита“\n"
    "КРАЙ\n"
    "РАБОТИ четец „Чета…“\n"
    "  файлове = ЦЕЛ.ПРИКАЧЕНИ\n"
    "  отговор = ПОПИТАЙ(„Обобщи целта.“; {текст: „текст“})\n"
    "  ОТЧЕТ отговор.текст; „готово“\n"
    "КРАЙ\n");

// A PDF whose page tree holds itself beside its one page, with a page count
// to match: Qt PDF walks it without end and cannot be stopped.
QByteArray loopingPdf()
{
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1000000 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether a process of the tree under `pid` holds the file open.
bool openInTree(qint64 pid, const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        if (QFileInfo(fds.next()).symLinkTarget() == target)
            return true;
    }
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        QFile children(tasks.next() + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty() && openInTree(child.trimmed().toLongLong(), path))
                return true;
        }
    }
    return false;
}

// An X server of its own on a display number no one uses (Xvfb ends at once
// on one that is taken); its number, or 0 when none could be started.
int startXServer(QProcess& server)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    for (int n = 70 + int(QCoreApplication::applicationPid() % 200); n < 400 && !xvfb.isEmpty(); ++n) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
        if (QFileInfo::exists(socket))
            continue;
        server.start(xvfb, {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!server.waitForStarted(10000))
            return 0;
        const bool up =
            QTest::qWaitFor([&] { return QFileInfo::exists(socket) || server.state() == QProcess::NotRunning; },
                            10000)
            && QFileInfo::exists(socket);
        if (up && server.state() == QProcess::Running)
            return n;
        if (server.state() != QProcess::NotRunning)
            server.kill(), server.waitForFinished();
    }
    return 0;
}

// The ids of the threads of a process.
QList<pid_t> threadsOf(qint64 pid)
{
    QList<pid_t> out;
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext())
        out << pid_t(QFileInfo(tasks.next()).fileName().toInt());
    return out;
}

QJsonObject sessionJson(int n)
{
    QJsonArray extra;
    for (int i = 0; i < 40; ++i)
        extra.append(QJsonObject{{"user", i % 2 == 0}, {"text", QString(400, QChar(u'ж'))}, {"time", "10:12"}});
    return QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {"title", QStringLiteral("Сесия %1").arg(n)},
                       {"goal", QStringLiteral("Цел %1").arg(n)},
                       {"created", "2025-06-01T10:12:00"},
                       {"runStatus", "stopped"},
                       {"extra", extra}};
}

} // namespace

void QuittingTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_silent = std::make_unique<LoopbackServer>();
    m_silent->setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.stall = true;
        return reply;
    });
}

void QuittingTest::cleanup()
{
    if (m_app && m_app->state() != QProcess::NotRunning) {
        m_app->kill();
        m_app->waitForFinished();
    }
    m_app.reset();
    m_silent.reset();
    m_home.reset();
}

QString QuittingTest::dataDir() const
{
    // QX_TEST_DATA: the test-mode data folder under the home.
    return m_home->filePath(".qttest/share/QX/Velmora");
}

bool QuittingTest::start(const QHash<QString, QString>& extra, bool oneProcessor)
{
    QProcessEnvironment env = AppShellKit::childEnvironment(m_home->path());
    // Every outside service takes the request and never answers.
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK", "QX_BASE_KIMI", "QX_BASE_BRAVE",
                             "QX_BASE_OPENALEX", "QX_UPDATE_ROOT"})
        env.insert(QString::fromLatin1(name), m_silent->baseUrl());
    env.insert("ANTHROPIC_API_KEY", "sk-test");
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());

    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(env);
    m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (oneProcessor) {
        const int processor = sched_getcpu();
        m_app->setChildProcessModifier([processor] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(processor, &set);
            sched_setaffinity(0, sizeof set, &set);
        });
    }
    m_app->start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    return m_app->waitForStarted(30000);
}

qint64 QuittingTest::quitAndWait(const QList<int>& quitSignals)
{
    QElapsedTimer clock;
    clock.start();
    for (const int signal : quitSignals)
        ::kill(pid_t(m_app->processId()), signal);
    if (!m_app->waitForFinished(60000))
        return -1;
    return clock.elapsed();
}

void QuittingTest::quitsAtOnceWithWorkPending_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("attachPdf");
    QTest::addColumn<bool>("oneProcessor");
    // Polled until the pending work is under way.
    QTest::addColumn<std::function<bool()>>("pending");

    const QString params =
        QStringLiteral("hyps=2,k=1,b=1,d=1,t1=0,t2=0,t3=0,t4=0,cycles=1,stop=Цикли,topN=2,perDir=4,cite=0");
    auto askedFor = [this](const QString& path) {
        return [this, path] {
            for (const LoopbackServer::Request& r : m_silent->requests()) {
                if (r.path.endsWith(path))
                    return true;
            }
            return false;
        };
    };

    QTest::newRow("built-in run waiting for the model")
        << Variables{{"QX_CREATE_GOAL", goal}, {"QX_PARAMS", params}, {"QX_CONFIRM", ""}} << QString()
        << false << false << std::function<bool()>(askedFor("/v1/messages"));
    QTest::newRow("scripted run waiting for the model")
        << Variables{{"QX_CREATE_GOAL", goal}, {"QX_CONFIRM", ""}} << readingMethod << false << false
        << std::function<bool()>(askedFor("/v1/messages"));
    // Reading a file that cannot be read in any time, or just past it.
    QTest::newRow("scripted run reading a file")
        << Variables{{"QX_CREATE_GOAL", goal}, {"QX_CONFIRM", ""}} << readingMethod << true << false
        << std::function<bool()>([this] {
               return openInTree(m_app->processId(), m_home->filePath("цикличен.pdf")) || m_silent->requestCount() > 0;
           });
    // Not confirmed: the session waits, the question goes to the conversation.
    QTest::newRow("research conversation waiting for its reply")
        << Variables{{"QX_CREATE_GOAL", goal},
                                   {"QX_SEND_FILES", ""},
                                   {"QX_SEND_TEXT", QStringLiteral("Какво мислиш за посоките досега?")}}
        << QString() << false << false << std::function<bool()>(askedFor("/v1/messages"));
    // Qt Gui waits on the GUI thread for image work it spreads over Qt's
    // global pool: a reply waiting there would hold the window for good.
    QTest::newRow("research conversation waiting for its reply, one processor")
        << Variables{{"QX_CREATE_GOAL", goal},
                     {"QX_SEND_FILES", ""},
                     {"QX_SEND_TEXT", QStringLiteral("Какво мислиш за посоките досега?")}}
        << QString() << false << true << std::function<bool()>(askedFor("/v1/messages"));
    QTest::newRow("update check waiting for the server")
        << Variables{} << QString() << false << false << std::function<bool()>(askedFor("/manifest.txt"));
}

void QuittingTest::quitsAtOnceWithWorkPending()
{
    QFETCH(Variables, variables);
    QFETCH(QString, script);
    QFETCH(bool, attachPdf);
    QFETCH(bool, oneProcessor);
    QFETCH(std::function<bool()>, pending);

    if (!script.isEmpty()) {
        const QString path = m_home->filePath("method.txt");
        QVERIFY(writeFile(path, script.toUtf8()));
        variables.insert("QX_SCRIPT_FILE", path);
    }
    if (attachPdf) {
        const QString path = m_home->filePath("цикличен.pdf");
        QVERIFY(writeFile(path, loopingPdf()));
        variables.insert("QX_CREATE_FILES", path);
    }
    QVERIFY(start(variables, oneProcessor));
    // The automatic update check starts 8 s after the window.
    QVERIFY2(QTest::qWaitFor(pending, 30000), "the work never got under way");
    QCOMPARE(m_app->state(), QProcess::Running);

    const qint64 took = quitAndWait();
    QVERIFY2(took >= 0 && took <= quitBoundMs, qPrintable(QStringLiteral("quitting took %1 ms").arg(took)));
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    // The sessions were saved on the way out, whole.
    QFile sessions(dataDir() + "/sessions.json");
    QVERIFY(sessions.open(QIODevice::ReadOnly));
    QVERIFY(QJsonDocument::fromJson(sessions.readAll()).isObject());
}

void QuittingTest::quitSavesTheSessionsAndNothingElse_data()
{
    QTest::addColumn<QList<int>>("quitSignals");
    QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
    QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
    // A desktop logout: the session's end, then the terminal's.
    QTest::newRow("SIGTERM then SIGHUP") << QList<int>{SIGTERM, SIGHUP};
    QTest::newRow("SIGINT") << QList<int>{SIGINT};
}

void QuittingTest::quitSavesTheSessionsAndNothingElse()
{
    QFETCH(QList<int>, quitSignals);
    // The scientist's earlier sessions, which must come through whole.
    QJsonArray list;
    for (int i = 0; i < 100; ++i)
        list.append(sessionJson(i));
    const QString path = dataDir() + "/sessions.json";
    QVERIFY(writeFile(path, QJsonDocument(QJsonObject{{"current", list.at(0).toObject().value("id")},
                                                      {"sessions", list}})
                                .toJson(QJsonDocument::Compact)));
    const QString question = QStringLiteral("Какво мислиш за целта?");
    QVERIFY(start({{"QX_CREATE_GOAL", goal}, {"QX_SEND_FILES", ""}, {"QX_SEND_TEXT", question}}));
    // The new session and its question are made; the answer never comes.
    QVERIFY(m_silent->waitForRequests(1, 60000));

    const qint64 took = quitAndWait(quitSignals);
    QVERIFY2(took >= 0 && took <= quitBoundMs, qPrintable(QStringLiteral("quitting took %1 ms").arg(took)));
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);

    // The list is whole, with the session made just before the quit first.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray saved = QJsonDocument::fromJson(file.readAll()).object().value("sessions").toArray();
    QCOMPARE(saved.size(), list.size() + 1);
    const QJsonObject made = saved.at(0).toObject();
    QCOMPARE(made.value("goal").toString(), goal);
    const QJsonArray chat = made.value("extra").toArray();
    QVERIFY(!chat.isEmpty());
    QCOMPARE(chat.at(0).toObject().value("text").toString(), question);
}

void QuittingTest::lostDisplaySavesAndEnds_data()
{
    QTest::addColumn<bool>("software"); // Qt Quick's renderer: software, or OpenGL through the X server
    QTest::newRow("software renderer") << true;
    QTest::newRow("OpenGL renderer") << false;
}

// The X server ends under a busy run (a session that ends, a remote display
// that goes): the program saves as it does on SIGTERM and ends, instead of
// being ended by Qt's connection from under its threads.
void QuittingTest::lostDisplaySavesAndEnds()
{
    QFETCH(bool, software);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("no Xvfb on this machine");
    QProcess server;
    const int display = startXServer(server);
    QVERIFY2(display > 0, "no X server could be started");

    const QString params =
        QStringLiteral("hyps=2,k=1,b=1,d=1,t1=0,t2=0,t3=0,t4=0,cycles=1000,stop=Цикли,topN=2,perDir=4,cite=0");
    // A literature index that answers at once and finds nothing.
    LoopbackServer index;
    index.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.body = R"({"meta": {"count": 0}, "results": []})";
        return reply;
    });
    Variables variables{{"QX_CREATE_GOAL", goal}, {"QX_PARAMS", params}, {"QX_NO_LOOP", ""},
                        {"QX_BASE_OPENALEX", index.baseUrl()},
                        {"QX_FAKE_LLM", "1"},     {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", QStringLiteral(":%1").arg(display)}};
    variables.insert("QT_QUICK_BACKEND", software ? "software" : "");
    // Held to one processor: the renderer, the run and the GUI thread take
    // turns, and the loss comes in the middle of a frame.
    QVERIFY(start(variables, true));
    const QString sessionsPath = dataDir() + "/sessions.json";
    // Busy: the run has reached its cycles.
    const auto cycling = [&] {
        QFile file(sessionsPath);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"node\": \"gen\"");
    };
    QVERIFY2(QTest::qWaitFor(cycling, 60000), "the run never got under way");

    const QDateTime lost = QDateTime::currentDateTime();
    QElapsedTimer clock;
    clock.start();
    server.kill();
    QVERIFY(server.waitForFinished(10000));
    // Its socket and lock stay behind after a kill.
    QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(display));
    QFile::remove(QStringLiteral("/tmp/.X%1-lock").arg(display));
    QVERIFY2(m_app->waitForFinished(60000), "the program did not end");
    const qint64 took = clock.elapsed();

    // The quit save ran, whatever the exit says: the run was stopped and saved
    // its memory after the display had gone, and the list is whole, with the
    // run's session.
    QFile sessions(sessionsPath);
    QVERIFY(sessions.open(QIODevice::ReadOnly));
    const QJsonArray saved = QJsonDocument::fromJson(sessions.readAll()).object().value("sessions").toArray();
    QVERIFY(!saved.isEmpty());
    QCOMPARE(saved.at(0).toObject().value("goal").toString(), goal);
    const QString memoryPath = dataDir() + "/memory/" + saved.at(0).toObject().value("id").toString() + ".json";
    QVERIFY2(QFileInfo(memoryPath).lastModified() >= lost, "the run's memory was not saved on the way out");
    QFile memory(memoryPath);
    QVERIFY(memory.open(QIODevice::ReadOnly));
    QVERIFY(QJsonDocument::fromJson(memory.readAll()).object().value("cycle").toInt() >= 1);

    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 1);
    QVERIFY2(took <= quitBoundMs, qPrintable(QStringLiteral("ending took %1 ms").arg(took)));
}

void QuittingTest::straySignalLeavesTheAppRunning_data()
{
    // Where the signal goes: the process (the kernel gives it to the GUI
    // thread first), the GUI thread, or another thread of the program.
    QTest::addColumn<QString>("target");
    QTest::newRow("to the process") << "process";
    QTest::newRow("to the GUI thread") << "gui";
    QTest::newRow("to another thread") << "other";
}

// The signal the lost display's take-over uses, sent by someone else to a
// program whose display is well: the program goes on as if nothing came,
// and quits as ever, with its save and exit code 0.
void QuittingTest::straySignalLeavesTheAppRunning()
{
    QFETCH(QString, target);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("no Xvfb on this machine");
    QProcess server;
    const int display = startXServer(server);
    QVERIFY2(display > 0, "no X server could be started");
    const auto stopServer = qScopeGuard([&] {
        server.kill();
        server.waitForFinished();
        QFile::remove(QStringLiteral("/tmp/.X11-unix/X%1").arg(display));
        QFile::remove(QStringLiteral("/tmp/.X%1-lock").arg(display));
    });

    const QString question = QStringLiteral("Какво мислиш за целта?");
    QVERIFY(start({{"QX_CREATE_GOAL", goal},
                   {"QX_SEND_FILES", ""},
                   {"QX_SEND_TEXT", question},
                   {"QT_QPA_PLATFORM", "xcb"},
                   {"QT_QUICK_BACKEND", "software"},
                   {"DISPLAY", QStringLiteral(":%1").arg(display)}}));
    const QString sessionsPath = dataDir() + "/sessions.json";
    // Up, with its window drawn and its session written.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     QFile file(sessionsPath);
                     return file.open(QIODevice::ReadOnly) && file.readAll().contains(question.toUtf8());
                 },
                 60000),
             "the program never came up");

    const pid_t pid = pid_t(m_app->processId());
    const int signal = SIGRTMIN + 2;
    if (target == u"process") {
        QCOMPARE(::kill(pid, signal), 0);
    } else {
        pid_t thread = pid; // the GUI thread is the process's first
        if (target == u"other") {
            const QList<pid_t> threads = threadsOf(pid);
            const auto other = std::find_if(threads.cbegin(), threads.cend(), [pid](pid_t t) { return t != pid; });
            QVERIFY(other != threads.cend());
            thread = *other;
        }
        QCOMPARE(::syscall(SYS_tgkill, pid, thread, signal), 0);
    }
    // Long enough for a save and an end that would follow it.
    QTest::qWait(1500);
    QCOMPARE(m_app->state(), QProcess::Running);

    const qint64 took = quitAndWait();
    QVERIFY2(took >= 0 && took <= quitBoundMs, qPrintable(QStringLiteral("quitting took %1 ms").arg(took)));
    QCOMPARE(m_app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_app->exitCode(), 0);
    // Saved on the way out, whole.
    QFile sessions(sessionsPath);
    QVERIFY(sessions.open(QIODevice::ReadOnly));
    const QJsonArray saved = QJsonDocument::fromJson(sessions.readAll()).object().value("sessions").toArray();
    QVERIFY(!saved.isEmpty());
    QCOMPARE(saved.at(0).toObject().value("goal").toString(), goal);
}

QTEST_GUILESS_MAIN(QuittingTest)
#include "tst_quitting.moc"
