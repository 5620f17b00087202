#include "AppShellKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The app as `cmake --install` leaves it: every program it runs, stripped,
// loading the system's Qt, and whole without the build folder.
class InstalledTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsEveryProgramStripped();
    void readsPdfWithoutPoppler();

private:
    QTemporaryDir m_prefix;
};

namespace {

const QString phrase = QStringLiteral("Thermal conductivity measured at 300 K");

// What `program` says about `file`; empty when it did not run.
QByteArray reportOf(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A method that reads the goal's files and keeps their text as a document.
const QByteArray readingScript = "МЕТОД „Четене на файлове“\n"
                                 "ВЕРСИЯ „0.1“\n"
                                 "ОПИСАНИЕ „Записва текста на приложените файлове.“\n"
                                 "\n"
                                 "СХЕМА\n"
                                 "  РЕЗУЛТАТ край „Край“\n"
                                 "КРАЙ\n"
                                 "\n"
                                 "ЗА ВСЕКИ ф В ЦЕЛ.ПРИКАЧЕНИ\n"
                                 "  ДОКУМЕНТ „Прочетено“; ф.РЕЗЮМЕ & „ | “ & ф.ТЕКСТ\n"
                                 "КРАЙ\n";

} // namespace

void InstalledTest::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    QProcess install;
    install.start(QStringLiteral(VELMORA_CMAKE_COMMAND),
                  {"--install", QStringLiteral(VELMORA_BINARY_DIR), "--prefix", m_prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
}

void InstalledTest::installsEveryProgramStripped()
{
    const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
    QVERIFY2(!readelf.isEmpty(), "binutils' readelf is part of the build tools");
    for (const QString& program : {QStringLiteral("bin/velmora"), QStringLiteral("libexec/velmora/velmora-pdfpages")}) {
        const QString path = m_prefix.filePath(program);
        QVERIFY2(QFileInfo(path).isExecutable(), qPrintable(path));
        const QByteArray sections = reportOf(readelf, {"--section-headers", "--wide", path});
        QVERIFY(sections.contains(".text"));
        QVERIFY2(!sections.contains(".debug_info") && !sections.contains(".symtab"), qPrintable(program));
        // Nothing of the prefix (its lib folder, ~/.local/lib) comes before
        // the system's libraries.
        const QByteArray dynamic = reportOf(readelf, {"--dynamic", path});
        QVERIFY(dynamic.contains("NEEDED"));
        for (const QByteArray& line : dynamic.split('\n')) {
            if (line.contains("RUNPATH") || line.contains("RPATH"))
                QVERIFY2(!line.contains("$ORIGIN") && !line.contains(m_prefix.path().toUtf8()), line.constData());
        }
    }
    QVERIFY(QFileInfo::exists(m_prefix.filePath("share/doc/Velmora/fonts/LICENSE-Onest.txt")));
}

// Whether this user may hide folders from a child in a mount namespace of
// its own (unprivileged user namespaces may be switched off).
bool canHideFolders(const QString& unshare, const QString& mount)
{
    if (unshare.isEmpty() || mount.isEmpty())
        return false;
    QProcess probe;
    probe.start(unshare, {"--mount", "--map-root-user", "true"});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The installed tree, moved elsewhere and with the source and build trees
// out of its sight, started from an empty folder with no poppler tool to be
// found, reads a PDF attached to a goal.
void InstalledTest::readsPdfWithoutPoppler()
{
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString copy = elsewhere.filePath("velmora");
    QProcess cp;
    cp.start(QStringLiteral("cp"), {"-a", m_prefix.path(), copy});
    QVERIFY(cp.waitForFinished(60000) && cp.exitCode() == 0);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString pdf = home.filePath("p.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        painter.drawText(QPointF(200, 400), phrase);
    }
    const QString script = home.filePath("method.txt");
    QVERIFY(writeFile(script, readingScript));
    const QString empty = home.filePath("empty");
    QVERIFY(QDir().mkpath(empty) && QDir().mkpath(home.filePath("runtime")));

    QProcessEnvironment env = AppShellKit::childEnvironment(home.path());
    env.insert("PATH", empty); // no pdfinfo, no pdftotext
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("QX_SCRIPT_FILE", script);
    env.insert("QX_CREATE_GOAL", "Топлопроводност");
    env.insert("QX_CREATE_FILES", pdf);
    env.insert("QX_NO_LOOP", "");
    env.insert("QX_QUIT_WHEN_DONE", "");
    env.insert("QX_BASE_OPENALEX", "http://127.0.0.1:9");
    env.insert("QX_UPDATE_ROOT", "http://127.0.0.1:9");

    // As if the build folder had been moved away: an empty file system
    // stands over the source tree and the build tree, for the app only.
    const QString source = QDir(QStringLiteral(VELMORA_SOURCE_DIR)).canonicalPath();
    const QString build = QDir(QStringLiteral(VELMORA_BINARY_DIR)).canonicalPath();
    QStringList hidden{source};
    if (!build.startsWith(source + u'/'))
        hidden.append(build);
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount"));
    QString program = copy + "/bin/velmora";
    QStringList arguments;
    if (canHideFolders(unshare, mount)) {
        // sh -c '"$1" -t tmpfs none "$2" && ... && shift n && exec "$@"' sh mount folders... app
        QString mounts;
        for (int i = 0; i < hidden.size(); ++i)
            mounts += QStringLiteral("\"$1\" -t tmpfs none \"$%1\" && ").arg(i + 2);
        arguments = QStringList{"--mount", "--map-root-user", "/bin/sh", "-c",
                                mounts + QStringLiteral("shift %1 && exec \"$@\"").arg(hidden.size() + 1), "sh",
                                mount}
            + hidden + QStringList{program};
        program = unshare;
    } else {
        qWarning("No mount namespace for this user: the installed app runs with the build tree in place");
    }
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(empty);
    app.start(program, arguments);
    QVERIFY(app.waitForFinished(120000));
    const QByteArray errors = app.readAllStandardError();
    QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, errors.constData());

    QFile sessions(AppShellKit::dataDirOf(home.path()) + "/sessions.json");
    QVERIFY2(sessions.open(QIODevice::ReadOnly), errors.constData());
    const QJsonArray list = QJsonDocument::fromJson(sessions.readAll()).object().value("sessions").toArray();
    QVERIFY(!list.isEmpty());
    const QByteArray saved = QJsonDocument(list.first().toObject()).toJson(QJsonDocument::Compact);
    QVERIFY2(saved.contains(phrase.toUtf8()), saved.left(3000).constData());
    QCOMPARE(QDir(empty).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(InstalledTest)
#include "tst_installed.moc"
