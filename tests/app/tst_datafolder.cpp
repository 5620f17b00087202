#include "AppShellKit.h"
#include "app/sessions/SessionsFile.h"
#include "support/FileTree.h"
#include "support/FolderSyncs.h"
#include "support/LoopbackServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// What the app leaves on disk when it starts: damaged stores kept aside
// without ever going through a link, its folders and files private whatever
// the umask, and no leftovers of saves a kill cut short.
class DataFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void keptAsideStaysInTheFolder_data();
    void keptAsideStaysInTheFolder();
    void memoryKeptAsideStaysInTheFolder();
    void privateWhateverTheUmask();
    void leftoversGoAtStart();
    void sessionsRenameIsSynced();
    void foldersAreClosedAtEveryStart();
    void deletingNeverFollowsLinks();
};

namespace {

using FileTree::contentOf;
using FileTree::modeOf;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct Exit {
    bool finished = false;
    int code = -1;
    QByteArray errors;
};

// A literature index that finds nothing, for the built-in method's searches.
struct EmptyIndex {
    EmptyIndex()
    {
        server.setHandler([](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply;
            reply.body = R"({"meta": {"count": 0}, "results": []})";
            return reply;
        });
    }
    LoopbackServer server;
};

// Starts the app in `home` with the hooks given and waits for it to quit;
// `umask` is the child's own. No outside service is reached: the models
// answer with samples and the literature comes from an empty index.
Exit runIn(const QString& home, const QList<std::pair<QString, QString>>& variables, mode_t umask = 022)
{
    EmptyIndex index;
    QProcessEnvironment env = AppShellKit::childEnvironment(home);
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("QX_SCREENSHOT_DELAY", "300");
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK", "QX_BASE_KIMI", "QX_BASE_BRAVE",
                             "QX_UPDATE_ROOT"})
        env.insert(QString::fromLatin1(name), "http://127.0.0.1:9");
    env.insert("QX_BASE_OPENALEX", index.server.baseUrl());
    for (const auto& [name, value] : variables)
        env.insert(name, value);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(home);
    app.setChildProcessModifier([umask] { ::umask(umask); });
    app.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    Exit exit;
    exit.finished = app.waitForFinished(120000);
    if (!exit.finished)
        app.kill();
    exit.code = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    exit.errors = app.readAllStandardError();
    return exit;
}

// The regular files of `folder` whose names start with `prefix`.
QStringList keptFiles(const QString& folder, const QString& prefix)
{
    return QDir(folder).entryList({prefix + u'*'}, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
}

// A built-in run as small as it gets: one cycle, two hypotheses.
const QList<std::pair<QString, QString>> tinyBuiltinRun{
    {"QX_FAKE_LLM", "1"},
    {"QX_CREATE_GOAL", "Как да намалим шума от трафика в градските паркове?"},
    {"QX_PARAMS", "hyps=2,k=1,b=1,d=1,t1=0,t2=0,t3=0,t4=0,cycles=1,stop=Цикли,topN=2,perDir=4,cite=0"}};

QJsonObject firstSession(const QString& data)
{
    QFile file(data + "/sessions.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("sessions").toArray().first().toObject();
}

// A method that runs without a model and writes one document.
const QByteArray documentScript = "МЕТОД „Проба на файловете“\n"
                                  "ВЕРСИЯ „0.1“\n"
                                  "ОПИСАНИЕ „Записва един документ.“\n"
                                  "\n"
                                  "СХЕМА\n"
                                  "  РЕЗУЛТАТ край „Край“\n"
                                  "КРАЙ\n"
                                  "\n"
                                  "ДОКУМЕНТ „Бележка“; „Топлопроводност, измерена при 300 K.“\n";

} // namespace

void DataFolderTest::keptAsideStaysInTheFolder_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("dangling links") << "dangling";
    QTest::newRow("links to a file") << "file";
    QTest::newRow("links to a folder") << "folder";
}

// Every store is damaged, and at every name the app could keep it under
// (any second of the next minutes, and the next name of the series) lies a
// link out of the data folder. Each store is kept aside as a file of its
// own in the data folder; nothing outside changes, no link is replaced.
void DataFolderTest::keptAsideStaysInTheFolder()
{
    QFETCH(QString, planted);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString outside = home.filePath("outside");
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(outside + "/folder"));
    QVERIFY(writeFile(outside + "/target.txt", "outside"));

    struct Store {
        QString name;
        QString mark;
        QByteArray damaged;
        bool utc; // the time in the name
    };
    const QList<Store> stores{{"sessions.json", ".bad-", "{\"sessions\": [", false},
                              {"scripts.json", ".bad-", "[1, 2]", true},
                              {"keys.dat", ".damaged-", "not json", false}};
    const QDateTime now = QDateTime::currentDateTime();
    int links = 0;
    for (const Store& store : stores) {
        QVERIFY(writeFile(data + u'/' + store.name, store.damaged));
        for (int s = -5; s < 300; ++s) {
            const QDateTime at = now.addSecs(s);
            const QString stem = data + u'/' + store.name + store.mark
                + (store.utc ? at.toUTC() : at).toString("yyyyMMdd-HHmmss");
            for (const QString& name : {stem, stem + "-2"}) {
                const QString target = planted == "file"   ? outside + "/target.txt"
                    : planted == "folder"                  ? outside + "/folder"
                                                           : outside + "/new-" + QString::number(links);
                QVERIFY(QFile::link(target, name));
                ++links;
            }
        }
    }
    const QStringList outsideBefore = FileTree::listing(outside);
    QStringList linksBefore = FileTree::listing(data).filter(" -> ");

    // The settings and the scripts are read at once for these hooks.
    const Exit exit = runIn(home.path(), {{"QX_PROVIDER", "claude"}, {"QX_SCRIPT", "new"}});
    QVERIFY2(exit.finished, exit.errors.constData());
    QCOMPARE(exit.code, 0);

    QCOMPARE(FileTree::listing(outside), outsideBefore);
    QCOMPARE(FileTree::listing(data).filter(" -> "), linksBefore);
    for (const Store& store : stores) {
        const QStringList kept = keptFiles(data, store.name + store.mark);
        QVERIFY2(kept.size() == 1, qPrintable(store.name + ": " + kept.join(u' ') + "\n" + exit.errors));
        QVERIFY2(kept.first().endsWith("-3"), qPrintable(kept.first()));
        QCOMPARE(contentOf(data + u'/' + kept.first()), store.damaged);
        QCOMPARE(modeOf(data + u'/' + kept.first()), 0600);
    }
}

// A built-in session's research memory is damaged, and every name it could
// be kept under holds a link out of the data folder: a dangling one first,
// then one to a file, then one to a folder. Its run keeps the memory as a
// file of its own at the next free name and starts afresh; nothing outside
// the data folder changes and no link is replaced.
void DataFolderTest::memoryKeptAsideStaysInTheFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString outside = home.filePath("outside");
    QVERIFY(QDir().mkpath(outside + "/folder"));
    QVERIFY(writeFile(outside + "/target.txt", "outside"));

    // The session, waiting for its parameters to be confirmed.
    Exit exit = runIn(home.path(), tinyBuiltinRun);
    QVERIFY2(exit.finished && exit.code == 0, exit.errors.constData());
    const QString id = firstSession(data).value("id").toString();
    QVERIFY2(Sessions::isValidId(id) && id != Sessions::demoId, qPrintable(id));

    const QString memory = data + "/memory/" + id + ".json";
    const QByteArray damaged = "{\"cycle\": 2, \"hyps\": [";
    QVERIFY(QDir().mkpath(data + "/memory") && writeFile(memory, damaged));
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -5; s < 300; ++s) {
        const QString stem = memory + ".bad-" + now.addSecs(s).toString("yyyyMMdd-HHmmss");
        QVERIFY(QFile::link(outside + "/new-" + QString::number(s + 5), stem));
        QVERIFY(QFile::link(outside + "/target.txt", stem + "-2"));
        QVERIFY(QFile::link(outside + "/folder", stem + "-3"));
    }
    const QStringList outsideBefore = FileTree::listing(outside);
    const QStringList linksBefore = FileTree::listing(data).filter(" -> ");

    // The session made above is current; its run starts once confirmed.
    exit = runIn(home.path(), {{"QX_FAKE_LLM", "1"},
                               {"QX_CONFIRM", ""},
                               {"QX_QUIT_WHEN_DONE", ""},
                               {"QX_SCREENSHOT_DELAY", "600000"}});
    QVERIFY2(exit.finished, exit.errors.constData());
    QVERIFY2(exit.code == 0, exit.errors.constData());

    QCOMPARE(FileTree::listing(outside), outsideBefore);
    QCOMPARE(FileTree::listing(data).filter(" -> "), linksBefore);
    const QStringList kept = keptFiles(data + "/memory", id + ".json.bad-");
    QVERIFY2(kept.size() == 1, qPrintable(kept.join(u' ') + "\n" + exit.errors));
    QVERIFY2(kept.first().endsWith("-4"), qPrintable(kept.first()));
    QCOMPARE(contentOf(data + "/memory/" + kept.first()), damaged);
    QCOMPARE(modeOf(data + "/memory/" + kept.first()), 0600);
    // The run went on from the start and saved a memory of its own.
    QVERIFY(!QFileInfo(memory).isSymLink());
    QVERIFY(contentOf(memory).contains("\"directions\""));
    QCOMPARE(firstSession(data).value("runStatus").toString(), QStringLiteral("review"));
}

// Under umask 000 the app makes its folders 0700 and its files 0600: the
// session list, a scripted run's journal, a built-in run's memory and
// overview, the scripts, the keys and the settings. The method file the
// scientist chose keeps its mode.
void DataFolderTest::privateWhateverTheUmask()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString script = home.filePath("method.txt");
    QVERIFY(writeFile(script, documentScript));
    QVERIFY(QFile::setPermissions(script, QFileDevice::Permissions(0x6644)));

    Exit exit = runIn(home.path(),
                      {{"QX_SET_KEY", "openalex=key-for-the-test"},
                       {"QX_PROVIDER", "claude"},
                       {"QX_SCRIPT_FILE", script},
                       {"QX_CREATE_GOAL", "Топлопроводност на графен"},
                       {"QX_NO_LOOP", ""},
                       {"QX_QUIT_WHEN_DONE", ""},
                       {"QX_SCREENSHOT_DELAY", "60000"}},
                      0);
    QVERIFY2(exit.finished, exit.errors.constData());
    QVERIFY2(exit.code == 0, exit.errors.constData());
    QList<std::pair<QString, QString>> builtin = tinyBuiltinRun;
    builtin.append({{"QX_NO_LOOP", ""}, {"QX_QUIT_WHEN_DONE", ""}, {"QX_SCREENSHOT_DELAY", "600000"}});
    exit = runIn(home.path(), builtin, 0);
    QVERIFY2(exit.finished, exit.errors.constData());
    QVERIFY2(exit.code == 0, exit.errors.constData());

    const QString made = home.filePath(".qttest");
    QStringList modes;
    QStringList open;
    for (const QString& path : FileTree::paths(made)) {
        const QFileInfo info(path);
        const int mode = modeOf(path);
        const QString entry = QDir(home.path()).relativeFilePath(path) + u' ' + QString::number(mode, 8);
        modes.append(entry);
        if (info.isSymLink() || mode != (info.isDir() ? 0700 : 0600))
            open.append(entry);
    }
    const QString list = modes.join(u'\n');
    QVERIFY2(open.isEmpty(), qPrintable(open.join(u'\n') + "\n---\n" + list));
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString id = firstSession(data).value("id").toString();
    QVERIFY(Sessions::isValidId(id));
    for (const QString& expected :
         {data + "/sessions.json", data + "/scripts.json", data + "/keys.dat", made + "/config/QX/Velmora.ini",
          data + "/memory/" + id + ".json", data + "/output/" + id + "/obzor_cikal_1.md"})
        QVERIFY2(QFileInfo::exists(expected), qPrintable(expected + "\n" + list));
    // A call journal each: the script's, and the built-in run's answers.
    QCOMPARE(QDir(data + "/journal").entryList({"*.jsonl"}, QDir::Files).size(), 2);
    // The file the scientist chose is as it was.
    QCOMPARE(modeOf(script), 0644);
}

// What saves cut short by a kill left beside each store goes at the next
// start; files that only look alike stay.
void DataFolderTest::leftoversGoAtStart()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString id = QStringLiteral("0b4c2f7e-5d1a-4c3b-9a8e-2f6d7c1b0a95");
    const QString config = home.filePath(".qttest/config/QX");
    QVERIFY(QDir().mkpath(data + "/memory") && QDir().mkpath(data + "/journal") && QDir().mkpath(config)
            && QDir().mkpath(data + "/output/" + id));
    const QStringList leftovers{data + "/sessions.json.Ab3dEf",
                                data + "/scripts.json.Qw9rTy",
                                data + "/keys.dat.Zx1vBn",
                                data + "/memory/" + id + ".json.As0fGh",
                                data + "/journal/" + id + ".jsonl.Hj7lQw",
                                data + "/output/" + id + "/obzor_cikal_1.md.Po5uYt",
                                config + "/Velmora.ini.Mn2vCx"};
    const QStringList alike{data + "/sessions.json.bad-20250301-091530",
                            data + "/sessions.json.backup",
                            data + "/scripts.json.Backup",
                            config + "/Velmora.ini.backup",
                            data + "/notes.json.Ab3dEf",
                            data + "/memory/notes.txt.As0fGh",
                            data + "/journal/" + id + ".jsonl.toolong1",
                            data + "/output/" + id + "/picture.png.Po5uYt"};
    for (const QString& path : leftovers + alike)
        QVERIFY(writeFile(path, "half a save"));

    const Exit exit = runIn(home.path(), {{"QX_PROVIDER", "claude"}, {"QX_SCRIPT", "new"}});
    QVERIFY2(exit.finished, exit.errors.constData());
    QCOMPARE(exit.code, 0);
    for (const QString& path : leftovers)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString& path : alike)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
}

// A power loss after a save must not bring the old list back: the folder
// that holds the new name is synced once it is in place.
void DataFolderTest::sessionsRenameIsSynced()
{
    QTemporaryDir root;
    const QString path = root.filePath("sessions.json");
    QVERIFY(writeFile(path, "{\"current\": \"\", \"sessions\": []}"));
    Sessions::Session session;
    session.id = QStringLiteral("0b4c2f7e-5d1a-4c3b-9a8e-2f6d7c1b0a95");
    session.title = QStringLiteral("Топлопроводност");
    FolderSyncs::start();
    QCOMPARE(SessionsFile::replace(path, {SessionsFile::sessionText(session)}, session.id), QString());
    const QStringList synced = FolderSyncs::stop();
    QVERIFY2(synced.contains(QFileInfo(root.path()).canonicalFilePath()), qPrintable(synced.join(u' ')));
    QVERIFY(contentOf(path).contains("Топлопроводност"));
    QCOMPARE(modeOf(path), 0600);
}

// Folders an older version, or another umask, left open are the program's
// own all the same: each start closes them, the organisation's folder too.
void DataFolderTest::foldersAreClosedAtEveryStart()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString id = QStringLiteral("0b4c2f7e-5d1a-4c3b-9a8e-2f6d7c1b0a95");
    const QStringList folders{QFileInfo(data).absolutePath(), data, data + "/memory", data + "/journal",
                              data + "/output", data + "/output/" + id};
    for (const QString& folder : folders)
        QVERIFY(QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    const Exit exit = runIn(home.path(), {});
    QVERIFY2(exit.finished, exit.errors.constData());
    QCOMPARE(exit.code, 0);
    for (const QString& folder : folders)
        QVERIFY2(modeOf(folder) == 0700, qPrintable(folder + u' ' + QString::number(modeOf(folder), 8)));
}

// A session whose files are links planted to elsewhere: deleting it removes
// the links, and what they point to stays.
void DataFolderTest::deletingNeverFollowsLinks()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = AppShellKit::dataDirOf(home.path());
    const QString gone = QStringLiteral("0b4c2f7e-5d1a-4c3b-9a8e-2f6d7c1b0a95");
    const QString kept = QStringLiteral("6f1e2d3c-4b5a-4968-8776-655443322110");
    const QString outside = home.filePath("outside");
    QVERIFY(QDir().mkpath(outside + "/documents") && QDir().mkpath(data + "/memory")
            && QDir().mkpath(data + "/journal") && QDir().mkpath(data + "/output"));
    for (const QString& file : {outside + "/memory.json", outside + "/journal.jsonl", outside + "/documents/a.md"})
        QVERIFY(writeFile(file, "elsewhere"));
    QVERIFY(QFile::link(outside + "/memory.json", data + "/memory/" + gone + ".json"));
    QVERIFY(QFile::link(outside + "/journal.jsonl", data + "/journal/" + gone + ".jsonl"));
    QVERIFY(QFile::link(outside + "/documents", data + "/output/" + gone));
    const QJsonArray sessions{QJsonObject{{"id", gone}, {"title", "a"}}, QJsonObject{{"id", kept}, {"title", "b"}}};
    QVERIFY(writeFile(data + "/sessions.json",
                      QJsonDocument(QJsonObject{{"current", kept}, {"sessions", sessions}}).toJson()));
    const QStringList before = FileTree::listing(outside);

    const Exit exit = runIn(home.path(), {{"QX_DELETE", gone}});
    QVERIFY2(exit.finished, exit.errors.constData());
    QCOMPARE(exit.code, 0);
    QCOMPARE(FileTree::listing(outside), before);
    for (const QString& link : {data + "/memory/" + gone + ".json", data + "/journal/" + gone + ".jsonl",
                                data + "/output/" + gone})
        QVERIFY2(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link), qPrintable(link));
    QCOMPARE(firstSession(data).value("id").toString(), kept);
}

QTEST_MAIN(DataFolderTest)
#include "tst_datafolder.moc"
