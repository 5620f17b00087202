#include "app/AutomationHooks.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

// The QX_ variables as automation writes them, and the exit codes by which
// automation learns that something failed. The app runs offscreen in a
// temporary home.
class AutomationHooksTest : public QObject
{
    Q_OBJECT

private slots:
    void fileUrls_data();
    void fileUrls();
    void timedMessages_data();
    void timedMessages();
    void params_data();
    void params();
    void keyAssignment_data();
    void keyAssignment();
    void unwritableCaptureExitsNonZero();
    void runEndingInErrorExitsNonZero();
    void keyIsStoredOnlyWithTestData_data();
    void keyIsStoredOnlyWithTestData();
    void keySavedByTheOpenDialogSaysWhyNot();
    void deleteActsOnlyWithTestData();
    void newScriptTakesAppendedText();
    void modelListsLoggedAtQuit();
    void providerReachesTheNewSession();
    void refusedSessionSaysWhy();
    void paramsReachARunWithoutTheLoop_data();
    void paramsReachARunWithoutTheLoop();
};

namespace {

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QByteArray errors;
};

// Starts the app with the variables given, none of the caller's QX_ or key
// variables, and HOME in the fixture.
Outcome runApp(const QHash<QString, QString>& variables)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList names = env.keys();
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("QX_")) || name.endsWith(QLatin1String("_API_KEY")))
            env.remove(name);
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        env.insert(it.key(), it.value());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    Outcome outcome;
    outcome.finished = process.waitForFinished(60000);
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.errors = process.readAllStandardError();
    return outcome;
}

// The sessions the app saved under `home`, the current one first.
QJsonArray savedSessions(const QString& home)
{
    QDirIterator it(home, {"sessions.json"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile file(it.next());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("sessions").toArray();
}

QStringList filesNamed(const QString& root, const QString& name)
{
    QStringList found;
    QDirIterator it(root, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

void AutomationHooksTest::fileUrls_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("two, empty parts skipped") << ";/tmp/a b.pdf;;/tmp/c#1.txt;"
                                               << QStringList{"/tmp/a b.pdf", "/tmp/c#1.txt"};
    QTest::newRow("cyrillic") << "/tmp/статия.pdf" << QStringList{"/tmp/статия.pdf"};
}

void AutomationHooksTest::fileUrls()
{
    QFETCH(QString, list);
    QFETCH(QStringList, expected);
    QStringList got;
    const QVariantList urls = AutomationHooks::fileUrls(list);
    for (const QVariant& url : urls) {
        QVERIFY(url.value<QUrl>().isLocalFile());
        got << url.value<QUrl>().toLocalFile();
    }
    QCOMPARE(got, expected);
}

void AutomationHooksTest::timedMessages_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("delays");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("whole and fraction") << "2|alpha;5.5|beta" << QList<int>{2000, 5500}
                                        << QStringList{"alpha", "beta"};
    QTest::newRow("truncated to ms") << "0.0019|a" << QList<int>{1} << QStringList{"a"};
    QTest::newRow("bar in the text") << "1|x|y" << QList<int>{1000} << QStringList{"x|y"};
    QTest::newRow("no number, no text") << "soon|hi;3;;" << QList<int>{0, 3000} << QStringList{"hi", ""};
}

void AutomationHooksTest::timedMessages()
{
    QFETCH(QString, list);
    QFETCH(QList<int>, delays);
    QFETCH(QStringList, texts);
    const QList<AutomationHooks::TimedMessage> messages = AutomationHooks::timedMessages(list);
    QCOMPARE(messages.size(), delays.size());
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(messages[i].delayMs, delays[i]);
        QCOMPARE(messages[i].text, texts[i]);
    }
}

void AutomationHooksTest::params_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QVariantList>("expected"); // key, value, key, value, ...
    QTest::newRow("number, text, letter") << "k=4,mode=Бърз,cycles=x"
                                          << QVariantList{"k", 4, "mode", "Бърз", "cycles", "x"};
    QTest::newRow("negative and empty items") << ",b=-2,," << QVariantList{"b", -2};
    QTest::newRow("not trimmed") << " d =3, 5" << QVariantList{" d ", 3, " 5", ""};
    QTest::newRow("decimal stays text") << "w=0.5" << QVariantList{"w", "0.5"};
    QTest::newRow("equals in value") << "q=a=b" << QVariantList{"q", "a=b"};
}

void AutomationHooksTest::params()
{
    QFETCH(QString, list);
    QFETCH(QVariantList, expected);
    QVariantList got;
    const auto items = AutomationHooks::params(list);
    for (const auto& [key, value] : items)
        got << key << value;
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].typeId(), expected[i].typeId());
        QCOMPARE(got[i], expected[i]);
    }
}

void AutomationHooksTest::keyAssignment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("key with equals") << "openai=a=b" << "openai" << "a=b";
    QTest::newRow("empty key") << "anthropic=" << "anthropic" << "";
    QTest::newRow("no equals") << "openai" << "openai" << "";
}

void AutomationHooksTest::keyAssignment()
{
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(QString, key);
    const auto [gotName, gotKey] = AutomationHooks::keyAssignment(value);
    QCOMPARE(gotName, name);
    QCOMPARE(gotKey, key);
}

void AutomationHooksTest::unwritableCaptureExitsNonZero()
{
    TempHome home;
    const Outcome outcome = runApp({{"QX_TEST_DATA", ""},
                                    {"QX_SCREENSHOT", home.filePath("no/such/folder/v.png")},
                                    {"QX_SCREENSHOT_DELAY", "200"}});
    QVERIFY2(outcome.finished, "the app did not quit");
    QCOMPARE(outcome.exitCode, AutomationHooks::exitImageNotWritten);
    QVERIFY2(outcome.errors.contains("Screenshot not written"), outcome.errors.constData());
}

// A built-in run without a key is refused at its start, before anything
// notifies; automation still learns that it failed.
void AutomationHooksTest::runEndingInErrorExitsNonZero()
{
    TempHome home;
    const QString shot = home.filePath("v.png");
    const Outcome outcome = runApp({{"QX_TEST_DATA", ""},
                                    {"HOME", home.path()},
                                    {"QX_SCREENSHOT", shot},
                                    {"QX_SCREENSHOT_DELAY", "30000"},
                                    {"QX_CREATE_GOAL", "Да се намалят закъсненията"},
                                    {"QX_NO_LOOP", ""},
                                    {"QX_QUIT_WHEN_DONE", ""}});
    QVERIFY2(outcome.finished, "the app did not quit when the run failed");
    QCOMPARE(outcome.exitCode, AutomationHooks::exitRunFailed);
    QVERIFY(!QImage(shot).isNull());
}

void AutomationHooksTest::keyIsStoredOnlyWithTestData_data()
{
    QTest::addColumn<bool>("testData");
    QTest::newRow("test data") << true;
    QTest::newRow("real data") << false;
}

void AutomationHooksTest::keyIsStoredOnlyWithTestData()
{
    QFETCH(bool, testData);
    TempHome home;
    QHash<QString, QString> variables{{"HOME", home.path()},
                                      {"XDG_CONFIG_HOME", home.filePath("config")},
                                      {"XDG_DATA_HOME", home.filePath("data")},
                                      {"QX_SCREENSHOT", home.filePath("v.png")},
                                      {"QX_SCREENSHOT_DELAY", "200"},
                                      {"QX_SET_KEY", "openai=sk-a=b"}};
    if (testData)
        variables.insert("QX_TEST_DATA", "");
    const Outcome outcome = runApp(variables);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    const QStringList stores = filesNamed(home.path(), "keys.dat");
    QCOMPARE(stores.size(), testData ? 1 : 0);
    QCOMPARE(outcome.errors.contains("QX_SET_KEY is ignored without QX_TEST_DATA"), !testData);
    QVERIFY2(!outcome.errors.contains("sk-a=b"), "the key reached the log");
    if (testData) {
        QFile file(stores.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("sk-a=b"), "the key is stored in the clear");
    }
}

// With the settings dialog open the key is saved by the dialog, as by its
// button; a save that cannot write says why, naming the folder.
void AutomationHooksTest::keySavedByTheOpenDialogSaysWhyNot()
{
    TempHome home;
    const QString data = home.filePath(".qttest/share/QX/Velmora");
    QVERIFY(QDir().mkpath(data + "/keys.dat"));
    const Outcome outcome = runApp({{"QX_TEST_DATA", ""},
                                    {"HOME", home.path()},
                                    {"QX_SCREENSHOT", home.filePath("v.png")},
                                    {"QX_SCREENSHOT_DELAY", "200"},
                                    {"QX_SETTINGS", "ai"},
                                    {"QX_SET_KEY", "openai=sk-open"}});
    QVERIFY(outcome.finished);
    const QString why = QStringLiteral("QX_SET_KEY: the settings were not saved: Настройките не се записаха: не "
                                       "може да се запише в папката „%1“ (на мястото на файла има папка).")
                            .arg(QDir::toNativeSeparators(data));
    QVERIFY2(QString::fromUtf8(outcome.errors).contains(why), outcome.errors.constData());
}

void AutomationHooksTest::deleteActsOnlyWithTestData()
{
    TempHome home;
    const QHash<QString, QString> variables{{"HOME", home.path()},
                                            {"XDG_CONFIG_HOME", home.filePath("config")},
                                            {"XDG_DATA_HOME", home.filePath("data")},
                                            {"QX_SCREENSHOT", home.filePath("v.png")},
                                            {"QX_SCREENSHOT_DELAY", "200"},
                                            {"QX_DELETE", "demo"}};
    const Outcome outcome = runApp(variables);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY2(outcome.errors.contains("QX_DELETE is ignored without QX_TEST_DATA"), outcome.errors.constData());
}

// "new" makes a user script from the template; the appended text and a line
// break follow it in the stored script.
void AutomationHooksTest::newScriptTakesAppendedText()
{
    TempHome home;
    const QByteArray marker = "// добавено от автоматизацията 7f3a";
    const Outcome outcome = runApp({{"QX_TEST_DATA", ""},
                                    {"HOME", home.path()},
                                    {"QX_SCREENSHOT", home.filePath("v.png")},
                                    {"QX_SCREENSHOT_DELAY", "300"},
                                    {"QX_SCRIPT", "new"},
                                    {"QX_SCRIPT_APPEND", QString::fromUtf8(marker)}});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    int holding = 0;
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        if (!text.contains(marker))
            continue;
        ++holding;
        if (!file.fileName().endsWith(".json")) {
            QVERIFY2(text.endsWith(marker + "\n"), text.right(80).constData());
            QVERIFY2(text.size() > marker.size() + 20, "the template is missing");
        }
    }
    QVERIFY2(holding > 0, "no stored script holds the appended text");
}

void AutomationHooksTest::modelListsLoggedAtQuit()
{
    TempHome home;
    const Outcome outcome = runApp({{"QX_TEST_DATA", ""},
                                    {"HOME", home.path()},
                                    {"QX_SCREENSHOT", home.filePath("v.png")},
                                    {"QX_SCREENSHOT_DELAY", "200"},
                                    {"QX_DUMP_MODELS", ""}});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    // Without keys no list is live: each provider logs its built-in list.
    const QString log = QString::fromUtf8(outcome.errors);
    QVERIFY2(log.contains(QRegularExpression("\\bclaude резервен: [^\\n]*claude-")), qPrintable(log));
    QVERIFY2(log.contains(QRegularExpression("\\bopenai резервен: [^\\n]+")), qPrintable(log));
}

// The provider is chosen before the session is made, so the session has it.
void AutomationHooksTest::providerReachesTheNewSession()
{
    TempHome home;
    const Outcome outcome = runApp({{"QX_TEST_DATA", ""},
                                    {"HOME", home.path()},
                                    {"XDG_CONFIG_HOME", home.filePath("config")},
                                    {"XDG_DATA_HOME", home.filePath("data")},
                                    {"QX_SCREENSHOT", home.filePath("v.png")},
                                    {"QX_SCREENSHOT_DELAY", "1500"},
                                    {"QX_PROVIDER", "OpenAI"},
                                    {"QX_CREATE_GOAL", "Да се намалят закъсненията на обектите"}});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    const QJsonArray sessions = savedSessions(home.path());
    QVERIFY2(!sessions.isEmpty(), outcome.errors.constData());
    const QJsonObject made = sessions.first().toObject();
    QCOMPARE(made.value("goal").toString(), QStringLiteral("Да се намалят закъсненията на обектите"));
    QCOMPARE(made.value("provider").toString(), QStringLiteral("openai"));
}

// A FIFO among the files: no session, the reason in the log, and the app
// never waits on the FIFO for a writer.
void AutomationHooksTest::refusedSessionSaysWhy()
{
    TempHome home;
    const QString note = home.filePath("бележки.txt");
    QFile file(note);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("текст") > 0);
    file.close();
    const QString fifo = home.filePath("канал");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Outcome outcome = runApp({{"QX_TEST_DATA", ""},
                                    {"HOME", home.path()},
                                    {"XDG_CONFIG_HOME", home.filePath("config")},
                                    {"XDG_DATA_HOME", home.filePath("data")},
                                    {"QX_SCREENSHOT", home.filePath("v.png")},
                                    {"QX_SCREENSHOT_DELAY", "200"},
                                    {"QX_NO_LOOP", ""},
                                    {"QX_CREATE_GOAL", "Топлопроводност на графен"},
                                    {"QX_CREATE_FILES", note + ";" + fifo}});
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.exitCode, 0);
    const QString log = QString::fromUtf8(outcome.errors);
    QVERIFY2(log.contains(QStringLiteral("QX_CREATE_GOAL: no session was made: Някои файлове не могат да се "
                                         "приложат – махнете ги и опитайте пак: „канал“ - това не е обикновен "
                                         "файл, а канал или устройство.")),
             qPrintable(log));
    for (const QJsonValue& session : savedSessions(home.path()))
        QVERIFY(session.toObject().value("goal").toString() != QStringLiteral("Топлопроводност на графен"));
}

void AutomationHooksTest::paramsReachARunWithoutTheLoop_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("without the scientist: the run starts at once") << false;
    QTest::newRow("with the scientist: confirmed by QX_CONFIRM") << true;
}

// A scripted session's card values from QX_PARAMS are those its run sees,
// also when the run starts as the session is made.
void AutomationHooksTest::paramsReachARunWithoutTheLoop()
{
    QFETCH(bool, loop);
    TempHome home;
    const QString script = home.filePath("karta.txt");
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("МЕТОД „Проба на картата“\n"
                   "ВЕРСИЯ „0.1“\n"
                   "ОПИСАНИЕ „Записва стойността от картата.“\n"
                   "ТАВАН ЗАЯВКИ 10\n"
                   "\n"
                   "СХЕМА\n"
                   "  РЕЗУЛТАТ край „Край“\n"
                   "КРАЙ\n"
                   "\n"
                   "ПАРАМЕТРИ „Карта“\n"
                   "  брой = ЧИСЛОВО ПОЛЕ „Брой“ ОТ 1 ДО 10 ПЪРВОНАЧАЛНО 3\n"
                   "КРАЙ\n"
                   "\n"
                   "ДОКУМЕНТ „Карта“; „Стойността от картата е {брой}.“\n");
    }
    QHash<QString, QString> variables{{"QX_TEST_DATA", ""},
                                      {"HOME", home.path()},
                                      {"XDG_CONFIG_HOME", home.filePath("config")},
                                      {"XDG_DATA_HOME", home.filePath("data")},
                                      {"QX_SCREENSHOT", home.filePath("v.png")},
                                      {"QX_SCREENSHOT_DELAY", "20000"},
                                      {"QX_QUIT_WHEN_DONE", ""},
                                      {"QX_SCRIPT_FILE", script},
                                      {"QX_CREATE_GOAL", "Проба"},
                                      {"QX_PARAMS", "брой=7"}};
    if (loop)
        variables.insert("QX_CONFIRM", "");
    else
        variables.insert("QX_NO_LOOP", "");
    const Outcome outcome = runApp(variables);
    QVERIFY2(outcome.finished, "the run did not end");
    QCOMPARE(outcome.exitCode, 0);
    const QJsonArray sessions = savedSessions(home.path());
    QVERIFY2(!sessions.isEmpty(), outcome.errors.constData());
    const QByteArray saved = QJsonDocument(sessions.first().toObject()).toJson(QJsonDocument::Compact);
    QVERIFY2(saved.contains("Стойността от картата е 7."), saved.left(2000).constData());
}

QTEST_MAIN(AutomationHooksTest)
#include "tst_automationhooks.moc"
