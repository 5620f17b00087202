/*
 * Feeds real files to the script call ПРИКАЧЕН and checks the record it answers with. A Fixture
 * stands a loopback server in for the OpenAlex address and keeps the search phrases it receives,
 * so a test sees both the row and the lookups made for it. Its attached() builds a fresh
 * ScriptServices with ScriptFileReader::read plugged in, makes the call and hands the row back;
 * field() turns one column into text for comparing. The stop test calls ScriptServices itself,
 * because it has to cancel the call from a second thread while it runs.
 */
#include "app/engines/ScriptFileReader.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/RuntimeMessages.h"
#include "script/runtime/ScriptServices.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <thread>

using Script::Value;
namespace M = Script::Messages;

// ПРИКАЧЕН of real files, read by the application's file-text extractor.
class ScriptFileReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void attachedFiles_data();
    void attachedFiles();
    void longFileIsCutWithANote();
    void stopEndsTheReading();
};

namespace {

const QString fixtures = QStringLiteral(VELMORA_SOURCE_DIR "/tests/text/files/fixtures/");

struct Fixture {
    Fixture()
    {
        home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
        // The one work returned, W5, has a title unlike any fixture's. A row with the id W5
        // therefore came from the index, and one whose id starts with "файл:" came from the file.
        server.setHandler([this](const LoopbackServer::Request& request) {
            QMutexLocker lock(&mutex);
            searches.append(request.queryValue("search"));
            LoopbackServer::Reply reply;
            reply.body = R"({"meta":{"count":1},"results":[{"id":"https://openalex.org/W5",)"
                         R"("display_name":"Unrelated survey of graph colouring"}]})";
            return reply;
        });
    }

    // The values are positional, so their order must follow Config's fields; the last one is the
    // reader under test.
    static ScriptServices::Config config()
    {
        return ScriptServices::Config{QStringLiteral("claude"), QStringLiteral("m"), QStringLiteral("k"), QString(),
                                      QString(), 0, true, ScriptFileReader::read};
    }

    // QVERIFY cannot be used here, since it leaves the function with a bare return and this one
    // returns a value. An unserved name therefore aborts the whole program.
    Value attached(const QString& path)
    {
        ScriptServices services(config());
        Value out;
        if (!services.call(QStringLiteral("ПРИКАЧЕН"), {Value(path)}, &out))
            qFatal("ПРИКАЧЕН not served");
        return out;
    }

    LoopbackServer server;
    TempHome home;
    QMutex mutex;
    QStringList searches;
};

// The column must exist: what find() gives is dereferenced unchecked.
QString field(const Value& row, const char* name)
{
    return Script::ValueOps::toText(*row.record()->find(QString::fromUtf8(name)));
}

} // namespace

void ScriptFileReaderTest::attachedFiles_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("abstractStart");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QStringList>("searches");

    // An empty title marks the row whose file is missing. The last column is the exact list of
    // searches: "utf8" and "protected" are looked up nowhere, while the three-word titles are each
    // searched once.
    QTest::newRow("plain text") << "utf8.txt" << "utf8" << "Здравей, свят!"
                                << "Здравей, свят!" << QStringList();
    QTest::newRow("document with its own title")
        << "sample.docx" << "Доклад за опита" << "Доклад за опита\nПърви абзац"
        << "Доклад за опита\nПърви абзац" << QStringList{"Доклад за опита"};
    QTest::newRow("locked PDF")
        << "protected.pdf" << "protected"
        << M::attachedUnread.arg(QStringLiteral("protected.pdf"), QStringLiteral("PDF файлът е защитен с парола"))
        << "" << QStringList();
    // Qt PDF alone would spin on its looping page tree for ever; poppler
    // calls the file broken.
    QTest::newRow("PDF that never loads")
        << "page-tree-loop.pdf" << "page tree loop"
        << M::attachedUnread.arg(QStringLiteral("page-tree-loop.pdf"),
                                 QStringLiteral("PDF файлът е повреден и от него не се чете текст"))
        << "" << QStringList{"page tree loop"};
    QTest::newRow("missing file: looked up by its name, nothing found that is a file")
        << "no_such_file.txt" << "" << "" << "" << QStringList{"no such file"};
}

void ScriptFileReaderTest::attachedFiles()
{
    QFETCH(QString, fixture);
    QFETCH(QString, title);
    QFETCH(QString, abstractStart);
    QFETCH(QString, textStart);
    QFETCH(QStringList, searches);
    Fixture f;
    const QString path = f.home.filePath(fixture);
    // A fixture that does not exist is not copied, which leaves path pointing at nothing for the
    // missing-file row.
    if (QFile::exists(fixtures + fixture))
        QVERIFY(QFile::copy(fixtures + fixture, path));

    const Value row = f.attached(path);

    QCOMPARE(f.searches, searches);
    QVERIFY(row.isRecord());
    if (title.isEmpty()) { // the index's one work stands for a missing file
        QCOMPARE(field(row, "ИД"), QStringLiteral("W5"));
        QCOMPARE(field(row, "ТЕКСТ"), QString());
        return;
    }
    QCOMPARE(field(row, "ИД"), QStringLiteral("файл:") + fixture);
    QCOMPARE(field(row, "ФАЙЛ"), fixture);
    QCOMPARE(field(row, "ЗАГЛАВИЕ"), title);
    QVERIFY2(field(row, "РЕЗЮМЕ").startsWith(abstractStart), qPrintable(field(row, "РЕЗЮМЕ")));
    QVERIFY2(textStart.isEmpty() ? field(row, "ТЕКСТ").isEmpty() : field(row, "ТЕКСТ").startsWith(textStart),
             qPrintable(field(row, "ТЕКСТ")));
    QCOMPARE(row.record()->find(QStringLiteral("ГОДИНА"))->number(),
             double(QFileInfo(path).lastModified().date().year()));
}

void ScriptFileReaderTest::longFileIsCutWithANote()
{
    Fixture f;
    const QString path = f.home.filePath(QStringLiteral("дълъг.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray line = QByteArrayLiteral("ред с думи\n");
    // Each line is 11 characters (19 bytes in UTF-8), so 40000 of them make 440000, which is 40000
    // over the cut.
    for (int i = 0; i < 40000; ++i)
        file.write(line);
    file.close();

    const Value row = f.attached(path);

    const QString text = field(row, "ТЕКСТ");
    const QString note = QStringLiteral("\n\n") + M::attachedCut.arg(400000);
    QVERIFY2(text.endsWith(note), qPrintable(text.right(80)));
    QCOMPARE(text.size(), 400000 + note.size());
    // 1500 characters of text and the ellipsis.
    QCOMPARE(field(row, "РЕЗЮМЕ").size(), 1501);
    QVERIFY(field(row, "РЕЗЮМЕ").endsWith(u'…'));
}

void ScriptFileReaderTest::stopEndsTheReading()
{
    // Without poppler's tools Qt PDF reads the file alone, and on this one it
    // would spin until the reading's two-minute bound: stopping the run ends
    // the call at once, as a stopped run.
    Fixture f;
    const QString path = f.home.filePath(QStringLiteral("loop.pdf"));
    QVERIFY(QFile::copy(fixtures + QStringLiteral("page-tree-loop.pdf"), path));
    const QByteArray searchPath = qgetenv("PATH");
    qputenv("PATH", f.home.filePath(QStringLiteral("no-tools")).toLocal8Bit());
    // Restores PATH however the function is left, a skip or a failed check included, so later
    // tests find their tools again.
    const auto restore = qScopeGuard([&] { qputenv("PATH", searchPath); });
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext"), {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/homebrew/bin")}).isEmpty())
        QSKIP("pdftotext is installed outside PATH");

    ScriptServices services(Fixture::config());
    std::thread stopper([&] {
        // The delay gives the call time to be inside the reading when the cancel comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        services.cancel();
    });
    QElapsedTimer timer;
    timer.start();
    bool stopped = false;
    try {
        Value out;
        services.call(QStringLiteral("ПРИКАЧЕН"), {Value(path)}, &out);
    } catch (const Script::Cancelled&) {
        stopped = true;
    }
    // Joined before the first check: a failing QVERIFY returns, and destroying a thread that is
    // still joinable terminates the program.
    stopper.join();
    QVERIFY(stopped);
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(ScriptFileReaderTest)
#include "tst_scriptfilereader.moc"
