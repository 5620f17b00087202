/*
 * Calls ПРИКАЧЕН through ScriptServices for files that exist, for paths that lead to no file, and
 * for a configuration without a reader, and checks the row, nothing or error that comes out. A
 * data row sets what the reader returns and what the index answers. Fixture wires both in, makes
 * the call and records the reads and requests, so a test can tell where a field came from and
 * whether the index was asked at all. Status, body and content have to be set before attached(),
 * because the request is served while that call runs.
 */
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/WorkRows.h"
#include "script/runtime/RuntimeMessages.h"
#include "script/runtime/ScriptServices.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTest>

using Script::Value;
namespace M = Script::Messages;

// QTest keeps column values in QVariant, so a type used in addColumn and QFETCH has to be a known
// metatype.
Q_DECLARE_METATYPE(Script::FileContent)
Q_DECLARE_METATYPE(std::vector<Script::Value>)

// ПРИКАЧЕН over files in a temporary home, with a reader standing in for the
// application's extractor and a loopback index speaking OpenAlex's format.
class TestScriptFiles : public QObject
{
    Q_OBJECT

private slots:
    void fileTitles_data();
    void fileTitles();
    void readsAFileIntoARow_data();
    void readsAFileIntoARow();
    void missingFiles_data();
    void missingFiles();
    void notServedWithoutAReader();
};

namespace {

// A search answer with a single hit in which only the title varies. The year 2020, the 9 citations
// and the DOI are the values readsAFileIntoARow expects when the hit is accepted, and W77 is what
// remains of the id's address.
QByteArray onePage(const QString& title)
{
    const QJsonObject work{{"id", "https://openalex.org/W77"},
                           {"display_name", title},
                           {"publication_year", 2020},
                           {"cited_by_count", 9},
                           {"doi", "https://doi.org/10.1/x"}};
    return QJsonDocument(QJsonObject{{"meta", QJsonObject{{"count", 1}}}, {"results", QJsonArray{work}}})
        .toJson(QJsonDocument::Compact);
}

struct Fixture {
    Fixture()
    {
        // Requests for the index go to the loopback server once this is set, so it happens before
        // any services are built.
        home.setEnv("QX_BASE_OPENALEX", server.baseUrl().toUtf8());
        server.setHandler([this](const LoopbackServer::Request& request) {
            // The handler and the reader in attached() append to shared members under this one
            // mutex, as they need not run on the test's thread.
            QMutexLocker lock(&mutex);
            requests.append(request);
            LoopbackServer::Reply reply;
            reply.status = status;
            // The body counts at status 200 alone; other statuses carry an empty object.
            reply.body = status == 200 ? body : QByteArray("{}");
            return reply;
        });
    }

    // A file in the home whose text the reader below gives back.
    QString file(const QString& name)
    {
        // The single byte written is never compared with anything: the reader hands back `content`
        // whatever the file holds. The file has to exist so that the path is taken as a file, and
        // a failed write ends the whole program.
        const QString path = home.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write("x") != 1)
            qFatal("cannot write %s", qPrintable(path));
        // Closing flushes the write first. A flush after the time is set would move the
        // modification time to now.
        f.close();
        QFile touched(path);
        touched.open(QIODevice::ReadWrite);
        // This date gives the 2019 that a row's ГОДИНА shows when no published work was accepted.
        touched.setFileTime(QDateTime(QDate(2019, 5, 5), QTime(12, 0)), QFileDevice::FileModificationTime);
        return path;
    }

    // Builds new services for one call and returns what the call left in `out`. The boolean result
    // of call() is dropped; an unserved name shows by the marker text surviving.
    Value attached(const std::vector<Value>& args, bool withReader = true)
    {
        ScriptServices::Config config{QStringLiteral("claude"), QStringLiteral("m"), QStringLiteral("k"), QString(),
                                      QString()};
        if (withReader) {
            // Neither opens the file nor looks at the cancel flag. It notes the path and the limit
            // it was given, then returns the prepared content.
            config.readFile = [this](const QString& path, qint64 maxChars, const std::atomic<bool>*) {
                QMutexLocker lock(&mutex);
                reads.append(path);
                readLimit = maxChars;
                return content;
            };
        }
        ScriptServices services(std::move(config));
        Value out = Value(QStringLiteral("не е обслужено"));
        services.call(QStringLiteral("ПРИКАЧЕН"), args, &out);
        return out;
    }

    LoopbackServer server;
    TempHome home;
    QMutex mutex;
    QList<LoopbackServer::Request> requests;
    QStringList reads;
    // Starts at a value the test does not expect, so 400000 can come from nowhere but the reader's
    // argument.
    qint64 readLimit = 0;
    Script::FileContent content;
    int status = 200;
    QByteArray body;
};

// A missing field yields its own marker, which keeps it apart from a field that is present but
// empty. The value must be a record.
QString field(const Value& row, const char* name)
{
    const Value* value = row.record()->find(QString::fromUtf8(name));
    return value ? Script::ValueOps::toText(*value) : QStringLiteral("(няма поле)");
}

} // namespace

// The rules the rows pin down: the folder and the last suffix go, underscores and hyphens become
// spaces, runs of blanks shrink to one, and the ends are trimmed.
void TestScriptFiles::fileTitles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("folder and suffix") << "/a/b/Soil_carbon-review.pdf" << "Soil carbon review";
    QTest::newRow("only the last suffix") << "notes.v2.final.txt" << "notes.v2.final";
    // Without the suffix this is `__a - b__`; the marks turn into blanks, the run between a and b
    // becomes one space and the outer ones disappear.
    QTest::newRow("blank runs") << "__a - b__.docx" << "a b";
    QTest::newRow("no suffix") << "README" << "README";
    QTest::newRow("empty") << "" << "";
}

void TestScriptFiles::fileTitles()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ScriptServices::fileTitle(path), title);
}

void TestScriptFiles::readsAFileIntoARow_data()
{
    QTest::addColumn<QString>("name");
    // The braces in the rows hold, in order, the text, the document's own title, the reason it
    // could not be read, and whether the text was cut at the limit.
    QTest::addColumn<Script::FileContent>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("published"); // the title OpenAlex answers with
    QTest::addColumn<int>("lookups");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("abstract");
    QTest::addColumn<QString>("text");

    // 2000 characters whose halves differ, so a cut in the wrong place shows. The abstract keeps
    // 1500, that is 1000 of the first letter and 500 of the second, plus an ellipsis; the text
    // column keeps all 2000.
    const QString long2000 = QString(1000, u'а') + QString(1000, u'б');
    const QString cut = long2000.left(1500) + u'…';
    const QString paper = QStringLiteral("Nitrogen uptake of winter wheat");

    // The index would answer with this very title, so zero look-ups come from the kind of file and
    // not from a lack of a match. With no title in the content, the file name supplies it.
    QTest::newRow("text file: never looked up, abstract cut")
        << "Nitrogen_uptake_of_winter_wheat.txt" << Script::FileContent{long2000, {}, {}, false} << 200 << paper
        << 0 << "файл:Nitrogen_uptake_of_winter_wheat.txt" << paper << cut << long2000;
    QTest::newRow("short document title: no look-up")
        << "wheat.pdf" << Script::FileContent{QStringLiteral("кратко"), QStringLiteral("Wheat notes"), {}, false}
        << 200 << paper << 0 << "файл:wheat.pdf"
        << "Wheat notes" << "кратко" << "кратко";
    // The abstract is empty because onePage gives the work none, and the file's text does not fill
    // the gap. The text column still comes from the file.
    QTest::newRow("published document: the work's fields")
        << "draft.pdf" << Script::FileContent{QStringLiteral("тяло"), paper, {}, false} << 200 << paper << 1 << "W77"
        << paper << "" << "тяло";
    // The request goes out, but the hit is dropped because its title differs from the document's.
    QTest::newRow("another work's title: the file's own fields")
        << "draft.pdf" << Script::FileContent{QStringLiteral("тяло"), paper, {}, false} << 200
        << "Quantum error correction thresholds" << 1 << "файл:draft.pdf" << paper << "тяло" << "тяло";
    QTest::newRow("look-up refused: no error, the file's own fields")
        << "draft.docx" << Script::FileContent{QStringLiteral("тяло"), paper, {}, false} << 429 << paper << 1
        << "файл:draft.docx" << paper << "тяло" << "тяло";
    QTest::newRow("unreadable: the reason in the abstract")
        << "locked.pdf"
        << Script::FileContent{{}, {}, QStringLiteral("PDF файлът е защитен с парола"), false} << 200 << paper << 0
        << "файл:locked.pdf"
        << "locked" << M::attachedUnread.arg(QStringLiteral("locked.pdf"), QStringLiteral("PDF файлът е защитен с парола"))
        << "";
    // The partial text is kept, and the identity comes from the work; just the abstract gives way
    // to the reason.
    QTest::newRow("unreadable but published: the reason replaces the work's abstract")
        << "draft.pdf" << Script::FileContent{QStringLiteral("част"), paper, QStringLiteral("повреден файл"), false}
        << 200 << paper << 1 << "W77" << paper
        << M::attachedUnread.arg(QStringLiteral("draft.pdf"), QStringLiteral("повреден файл")) << "част";
    // The number in the note is the length of the text that was kept: „начало“ has 6 characters.
    // The abstract is taken without the note.
    QTest::newRow("cut at the limit: the note follows the text")
        << "big.txt" << Script::FileContent{QStringLiteral("начало"), {}, {}, true} << 200 << paper << 0
        << "файл:big.txt"
        << "big" << "начало" << QStringLiteral("начало\n\n") + M::attachedCut.arg(6);
}

void TestScriptFiles::readsAFileIntoARow()
{
    QFETCH(QString, name);
    QFETCH(Script::FileContent, content);
    QFETCH(int, status);
    QFETCH(QString, published);
    QFETCH(int, lookups);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, abstract);
    QFETCH(QString, text);
    Fixture f;
    f.content = content;
    f.status = status;
    f.body = onePage(published);
    const QString path = f.file(name);

    const Value row = f.attached({Value(path)});

    // Comparing the whole list also proves that the file was read once, under its absolute path.
    QCOMPARE(f.reads, QStringList{QFileInfo(path).absoluteFilePath()});
    QCOMPARE(f.readLimit, 400000);
    QCOMPARE(f.requests.size(), lookups);
    // first() needs a non-empty list, so the query is looked at only where a request is expected.
    // The look-up asks for one hit by title and, unlike ТЪРСИ, sends no filter.
    if (lookups) {
        QCOMPARE(f.requests.first().queryValue("per-page"), QStringLiteral("1"));
        QCOMPARE(f.requests.first().queryValue("search"), title);
        QCOMPARE(f.requests.first().queryValue("filter"), QString());
    }
    QVERIFY(row.isRecord());
    QVERIFY(row.record()->isRow);
    // Keys are compared in order: the two file columns come after those shared by all works.
    QStringList columns = Script::Bridge::workColumns();
    columns << QStringLiteral("ФАЙЛ") << QStringLiteral("ТЕКСТ");
    QCOMPARE(row.record()->keys, columns);
    QCOMPARE(field(row, "ИД"), id);
    QCOMPARE(field(row, "ЗАГЛАВИЕ"), title);
    QCOMPARE(field(row, "РЕЗЮМЕ"), abstract);
    QCOMPARE(field(row, "ТЕКСТ"), text);
    QCOMPARE(field(row, "ФАЙЛ"), name);
    // The id's prefix tells which source won, and the next three checks follow from it: 2020, a
    // DOI and 9 citations from the work, or 2019 from the file's time, no DOI and 0.
    const bool published_ = !id.startsWith(QStringLiteral("файл:"));
    QCOMPARE(row.record()->find(QStringLiteral("ГОДИНА"))->number(), published_ ? 2020.0 : 2019.0);
    QCOMPARE(field(row, "DOI"), published_ ? QStringLiteral("https://doi.org/10.1/x") : QString());
    QCOMPARE(row.record()->find(QStringLiteral("ЦИТИРАНИЯ"))->number(), published_ ? 9.0 : 0.0);
}

void TestScriptFiles::missingFiles_data()
{
    QTest::addColumn<std::vector<Value>>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("query");   // empty: no request
    QTest::addColumn<QString>("outcome"); // the row's ИД and ФАЙЛ, "nothing" or the error

    // The path does not exist, so the title is made from the name, „Soil carbon review“, which
    // equals the hit's title. The row keeps the bare file name without its folder.
    QTest::newRow("published work by its file name")
        << std::vector<Value>{Value(QStringLiteral("/nowhere/Soil_carbon-review.pdf"))} << 200
        << "Soil carbon review" << "W77 Soil_carbon-review.pdf";
    // `a_b-c` becomes „a b c“, five characters with the blanks counted.
    QTest::newRow("title of five characters: nothing, no request")
        << std::vector<Value>{Value(QStringLiteral("/nowhere/a_b-c.pdf"))} << 200 << "" << "nothing";
    QTest::newRow("no argument counts as an empty path") << std::vector<Value>{} << 200 << "" << "nothing";
    QTest::newRow("a folder is no file") << std::vector<Value>{Value(QDir::tempPath())} << 200 << "" << "nothing";
    QTest::newRow("index does not know it") << std::vector<Value>{Value(QStringLiteral("Soil carbon review.pdf"))}
                                            << 404 << "Soil carbon review" << "nothing";
    // A failing index is an error here, whereas a file that was read swallows a refused look-up
    // and keeps its own fields.
    QTest::newRow("index fails: labelled error")
        << std::vector<Value>{Value(QStringLiteral("Soil carbon review.pdf"))} << 400 << "Soil carbon review"
        << M::openAlexStatus.arg(M::attachedLabel).arg(400);
}

void TestScriptFiles::missingFiles()
{
    QFETCH(std::vector<Value>, args);
    QFETCH(int, status);
    QFETCH(QString, query);
    QFETCH(QString, outcome);
    Fixture f;
    f.status = status;
    f.body = onePage(QStringLiteral("Soil carbon review"));
    QString got;
    // Rows, nothing and errors are all turned into one string, so a single comparison serves every
    // data row.
    try {
        const Value row = f.attached(args);
        got = row.isNothing() ? QStringLiteral("nothing") : field(row, "ИД") + u' ' + field(row, "ФАЙЛ");
        if (row.isRecord())
            QCOMPARE(field(row, "ТЕКСТ"), QString());
    } catch (const Script::HostError& error) {
        QVERIFY(!error.limit);
        got = error.message;
    }
    QCOMPARE(got, outcome);
    // The reader is not called for a path that is no file, a folder included.
    QVERIFY(f.reads.isEmpty());
    QCOMPARE(f.requests.size(), query.isEmpty() ? 0 : 1);
    if (!query.isEmpty())
        QCOMPARE(f.requests.first().queryValue("search"), query);
}

// The file exists, yet without a reader the name is not served at all: the marker stays in place
// and the index is not asked by title either.
void TestScriptFiles::notServedWithoutAReader()
{
    Fixture f;
    const QString path = f.file(QStringLiteral("notes.txt"));
    QCOMPARE(f.attached({Value(path)}, false).text(), QStringLiteral("не е обслужено"));
    QVERIFY(f.requests.isEmpty());
}

// Runs without a GUI application. The moc file is included below because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestScriptFiles)
#include "tst_scriptfiles.moc"
