/*
 * Checks how a script library's JSON file is written, read and refused, by building files in a
 * temporary folder and reading them with the library's own reader and with Qt's JSON parser. Some
 * files come from the library itself, through create() and setText(); others are bytes typed in a
 * table, library files damaged on purpose, or random layouts built by the helpers further down.
 * Qt's parse acts as a second opinion, so a mistake shared by the library's writer and reader
 * would still show. The tests share constants but no files, since each makes its own
 * QTemporaryDir, and so they do not depend on their order.
 */
#include "script/library/LibraryFixtures.h"
#include "script/library/ScriptLibrary.h"
#include "script/library/ScriptsFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using Script::ScriptLibrary;

namespace {

using LibraryFixtures::readFile;
using LibraryFixtures::writeFile;

// Holds what a JSON writer can get wrong: quotes and a backslash, a tab, a CRLF, two control
// characters that have no short escape, a character that takes two UTF-16 units, and U+2028. It
// ends in a line break so that a test can append a whole ЛОГ line.
const QString awkward = QStringLiteral("МЕТОД „Кавички \"прави\" и \\ наклонена“\n\tЛОГ 1\r\n\x01\x1f край 😀 \u2028 ж\n");
// As the library holds it: a CRLF is a line end like any other.
const QString awkwardHeld = QString(awkward).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

// A file with one script whose text and one earlier version are `awkward`.
QString writeAwkwardFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    ScriptLibrary library(path);
    // With interval 0 each setText() below keeps the text it replaces as a version. The first call
    // retires the text create() made and the second retires `awkward`, so the file ends up with
    // two versions.
    library.setVersionInterval(0);
    const QString id = library.create();
    library.setText(id, awkward);
    library.setText(id, awkward + QStringLiteral("ЛОГ 2\n"));
    return id;
}

} // namespace

// scripts.json as bytes: what is written reads back the same, Qt's own JSON
// parser agrees with it, and a file that is not whole is never taken.
class ScriptsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void awkwardTextsRoundTrip();
    void untouchedVersionsAreWrittenBackAsRead();
    void everyCutShortFileIsDamaged();
    // Qt Test calls a slot ending in _data to fill a table, then runs the slot of the same name
    // once for each row.
    void readsWhatQtReads_data();
    void readsWhatQtReads();
    void generatedFilesReadAsAWholeParse();
    void oneFlippedByteKeepsEveryText_data();
    void oneFlippedByteKeepsEveryText();
};

void ScriptsFileTest::awkwardTextsRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    const QString id = writeAwkwardFile(dir);

    // Qt reads the file first, so the written bytes are judged without the library's own reader.
    const QJsonObject script = QJsonDocument::fromJson(readFile(path)).object().value("scripts").toArray().at(0).toObject();
    QCOMPARE(script.value("text").toString(), awkwardHeld + QStringLiteral("ЛОГ 2\n"));
    QCOMPARE(script.value("versions").toArray().at(0).toObject().value("text").toString(), awkwardHeld);

    ScriptLibrary reloaded(path);
    QVERIFY(reloaded.load());
    QCOMPARE(reloaded.text(id), awkwardHeld + QStringLiteral("ЛОГ 2\n"));
    // Versions run from newest to oldest: index 0 is the text before the last change, index 1 the
    // text create() put in.
    QCOMPARE(reloaded.versions(id).at(0).text, awkwardHeld);
    QCOMPARE(reloaded.versions(id).at(1).text, QStringLiteral("МЕТОД „Нов метод“\n"));
}

void ScriptsFileTest::untouchedVersionsAreWrittenBackAsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    QStringList ids;
    {
        ScriptLibrary library(path);
        library.setVersionInterval(0);
        for (int script = 0; script < 3; ++script) {
            ids.append(library.create());
            // Four changes leave ЛОГ 4 as the current text with four versions behind it: ЛОГ 3,
            // ЛОГ 2, ЛОГ 1 and the text from create().
            for (int version = 1; version <= 4; ++version)
                library.setText(ids.last(), awkward + QStringLiteral("ЛОГ %1\n").arg(version));
        }
    }
    const QByteArray written = readFile(path);
    ScriptLibrary library(path);
    // The interval is set on this new library too, so that the change further down keeps the text
    // it replaces.
    library.setVersionInterval(0);
    QVERIFY(library.load());
    QCOMPARE(library.info(ids.at(1)).versions, 4);
    // Nothing has changed since the load, so the bytes must come out identical. A version escaped
    // in another way or a time stamped anew would show here.
    QVERIFY(library.save());
    QCOMPARE(readFile(path), written);

    // Changing one script leaves the others' versions as they were read.
    library.setText(ids.at(1), QStringLiteral("МЕТОД „Друго“\n"));
    // No save() comes between the change and this load, so setText() must have written the file by
    // itself.
    ScriptLibrary reloaded(path);
    QVERIFY(reloaded.load());
    // The four versions read from the file plus the replaced ЛОГ 4 text, which goes to the front.
    QCOMPARE(reloaded.versions(ids.at(1)).size(), 5);
    QCOMPARE(reloaded.versions(ids.at(1)).first().text, awkwardHeld + QStringLiteral("ЛОГ 4\n"));
    for (const QString& id : {ids.at(0), ids.at(2)}) {
        QCOMPARE(reloaded.versions(id).size(), 4);
        QCOMPARE(reloaded.versions(id).at(2).text, awkwardHeld + QStringLiteral("ЛОГ 1\n"));
        QCOMPARE(reloaded.versions(id).first().saved, library.versions(id).first().saved);
    }
}

void ScriptsFileTest::everyCutShortFileIsDamaged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    writeAwkwardFile(dir);
    const QByteArray whole = readFile(path);
    // The last byte is the final line break; without it the file is whole.
    for (qsizetype cut = 0; cut < whole.size() - 1; cut += 7) {
        // Written anew on each pass, because a refused load takes the file away from its path. The
        // cuts start at 0, an empty file, and move on by 7 bytes, so they fall inside keys, texts
        // and escapes alike.
        QVERIFY(writeFile(path, whole.left(cut)));
        ScriptLibrary library(path);
        QVERIFY2(!library.load(), qPrintable(QStringLiteral("accepted a file cut at %1").arg(cut)));
        QVERIFY(library.entries().isEmpty());
        // With the refused file gone from its path, a later save has nothing there to overwrite.
        QVERIFY(!QFile::exists(path));
    }
}

// The rows carry no expected verdict: readsWhatQtReads() works it out from Qt's parse, so a new
// row needs just a name and bytes. Backslashes in the raw strings reach the file as JSON escapes.
void ScriptsFileTest::readsWhatQtReads_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray script = R"({"id": "a", "text": "МЕТОД „A“\n", "versions": []})";
    QTest::newRow("plain") << QByteArray(R"({"format": 1, "scripts": [)" + script + "]}");
    // The unknown value holds the string "\"}", an escaped quote and a closing brace, which would
    // mislead a reader that skips values by counting braces without following strings.
    QTest::newRow("keys in another order, unknown values")
        << QByteArray(R"({"scripts": [{"x": {"y": [1, -2.5e3, true, null, {"z": "\"}"}]}, "text": "т", "id": "b"}], )"
                      R"("other": [[], {}], "format": 1.0})");
    QTest::newRow("escapes") << QByteArray(R"({"format": 1e0, "scripts": [{"id": "\u0436\/\\", "text": "\ud83d\ude00\t"}]})");
    // The 5 and the "x" are to be passed over; they are no reason to refuse the file or to lose
    // the script after them.
    QTest::newRow("not an object among scripts") << QByteArray(R"({"format": 1, "scripts": [5, "x", )" + script + "]}");
    QTest::newRow("scripts not a list") << QByteArray(R"({"format": 1, "scripts": {"id": "a"}})");
    QTest::newRow("format a text") << QByteArray(R"({"format": "1", "scripts": []})");
    QTest::newRow("format 3") << QByteArray(R"({"format": 3, "scripts": [)" + script + "]}");
    QTest::newRow("trailing comma in a list") << QByteArray(R"({"format": 1, "scripts": [)" + script + ",]}");
    QTest::newRow("trailing comma in an object") << QByteArray(R"({"format": 1, "scripts": [],})");
    QTest::newRow("missing comma") << QByteArray(R"({"format": 1 "scripts": []})");
    QTest::newRow("text after the end") << QByteArray(R"({"format": 1, "scripts": []} x)");
    QTest::newRow("leading zero") << QByteArray(R"({"format": 01, "scripts": []})");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf" R"({"format": 1, "scripts": [)" + script + "]}");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("no list of scripts") << QByteArray(R"({"format": 1, "scriptz": [)" + script + "]}");
    // One depth is within the nesting limit of Qt's parser and one is beyond it. The reader has to
    // refuse the second although its brackets match.
    for (const int depth : {300, 2000}) {
        QTest::addRow("nested %d deep", depth)
            << QByteArray(R"({"format": 1, "x": )" + QByteArray(depth, '[') + QByteArray(depth, ']') + R"(, "scripts": []})");
    }
}

void ScriptsFileTest::readsWhatQtReads()
{
    QFETCH(QByteArray, json);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    QVERIFY(writeFile(path, json));
    ScriptLibrary library(path);
    const bool ours = library.load();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Qt's parse, and the shape the program writes: an empty object, or
    // format 1 with a list of scripts.
    const QJsonObject root = document.object();
    // isDouble() turns away the text "1", the cast makes 1, 1.0 and 1e0 equal, and isArray() turns
    // away both a missing list and an object in its place.
    const bool qt = error.error == QJsonParseError::NoError && document.isObject()
                    && (root.isEmpty()
                        || (root.value("format").isDouble() && qint64(root.value("format").toDouble()) == 1
                            && root.value("scripts").isArray()));
    QCOMPARE(ours, qt);
    if (!qt)
        return;
    QStringList expected;
    for (const QJsonValue& item : document.object().value("scripts").toArray()) {
        // toObject() on a number or a string gives an empty object, so such an item has an empty
        // id and is left out of the expected list.
        const QString id = item.toObject().value("id").toString();
        if (!id.isEmpty()) {
            expected.append(id);
            QCOMPARE(library.text(id), item.toObject().value("text").toString());
        }
    }
    QStringList ids;
    for (const ScriptLibrary::Entry& entry : library.entries())
        ids.append(entry.id);
    // Compared as whole lists, so a changed order or an extra entry fails as well.
    QCOMPARE(ids, expected);
}

namespace {

// A random JSON text for a string, written in the many ways JSON allows,
// with U+FEFF often at the start and after an escape.
struct Generated {
    QString text;
    QByteArray json; // quotes included
};

// Adds up to seven characters, each to the plain text and to the JSON form together, so the two
// stay in step. Length 0 gives the empty string, written as two quotes.
Generated randomString(QRandomGenerator& random)
{
    // U+FEFF doubles as the byte order mark, 0xfffe is the same mark with its bytes swapped, and
    // 0x1f600 needs a surrogate pair. The quote, brace and bracket tempt a reader to see structure
    // inside a string.
    static const QList<char32_t> pool{0xfeff, 'a', 'Z', U'ж', '"', '\\', '/', '\n', '\t', '\r', 0x01, 0x1f,
                                      0x7f,   0x2028, 0xfffe, 0x1f600, ' ', '{', ']'};
    Generated out;
    out.json = "\"";
    const int length = random.bounded(8);
    for (int i = 0; i < length; ++i) {
        const char32_t c = pool.at(random.bounded(int(pool.size())));
        const QString piece = QString::fromUcs4(&c, 1);
        out.text += piece;
        const int way = random.bounded(3);
        if (c == '"' || c == '\\' || c < 0x20 || way == 0) {
            for (const QChar unit : piece)
                out.json += "\\u" + QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
        } else if (way == 1 && (c == '/' || c == '\n' || c == '\t')) {
            out.json += c == '/' ? "\\/" : c == '\n' ? "\\n" : "\\t";
        } else {
            out.json += piece.toUtf8();
        }
    }
    out.json += '"';
    return out;
}

QByteArray space(QRandomGenerator& random)
{
    // Built from the four characters JSON counts as white space. The bound below must match the
    // number of strings here.
    static const char* spaces[] = {"", " ", "\n", "\t", "\r\n  "};
    return spaces[random.bounded(5)];
}

// Shuffles its own copy of the members and joins them with random white space. Keys are quoted but
// not escaped, so they must be plain names, and the values must already be JSON.
QByteArray randomObject(QRandomGenerator& random, QList<std::pair<QByteArray, QByteArray>> members)
{
    // Walks from the end and swaps each member with one at or before its place, which makes all
    // orders equally likely.
    for (qsizetype i = members.size() - 1; i > 0; --i)
        std::swap(members[i], members[random.bounded(int(i + 1))]);
    QByteArray out = "{" + space(random);
    for (qsizetype i = 0; i < members.size(); ++i)
        out += (i ? "," : "") + space(random) + "\"" + members.at(i).first + "\"" + space(random) + ":"
            + space(random) + members.at(i).second + space(random);
    return out + "}";
}

// About one time in four this is an empty string, standing for a time that is not set. Otherwise
// it is a UTC time with milliseconds, the form timeOf() parses.
QByteArray randomTime(QRandomGenerator& random)
{
    if (random.bounded(4) == 0)
        return "\"\"";
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000000 + random.bounded(1000000000), Qt::UTC);
    return "\"" + time.toString(Qt::ISODateWithMs).toUtf8() + "\"";
}

// Makes up to three scripts with up to two versions each. About a third of the files begin with a
// UTF-8 byte order mark, which has to stand before the root object.
QByteArray randomFile(QRandomGenerator& random)
{
    QByteArray scripts = "[";
    const int count = random.bounded(4);
    for (int i = 0; i < count; ++i) {
        QByteArray versions = "[";
        const int kept = random.bounded(3);
        for (int v = 0; v < kept; ++v)
            versions += (v ? "," : "") + randomObject(random, {{"text", randomString(random).json},
                                                               {"saved", randomTime(random)}});
        versions += "]";
        scripts += (i ? "," : "") + space(random)
            + randomObject(random, {{"id", randomString(random).json},
                                    {"name", randomString(random).json},
                                    {"text", randomString(random).json},
                                    {"modified", randomTime(random)},
                                    {"lastVersion", randomTime(random)},
                                    {"versions", versions}});
    }
    scripts += "]";
    const QByteArray bom = random.bounded(3) == 0 ? "\xef\xbb\xbf" : "";
    return bom + randomObject(random, {{"format", "1"}, {"scripts", scripts}}) + space(random);
}

// An empty or unreadable time becomes a null QDateTime, and two null ones compare equal, so an
// unset time in the file must be unset in the entry too.
QDateTime timeOf(const QJsonValue& value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

} // namespace

// Files as any JSON writer might lay them out: what the reader takes from
// each is what a whole parse of it holds, text by text.
void ScriptsFileTest::generatedFilesReadAsAWholeParse()
{
    QTemporaryDir dir;
    // The fixed seed repeats the same sequence of numbers on each run, so a failing file can be
    // met again by its number.
    QRandomGenerator random(20250301);
    for (int n = 0; n < 3000; ++n) {
        // A new file each time: one rewritten in place is flushed at every close.
        const QString path = dir.filePath(QStringLiteral("scripts-%1.json").arg(n));
        const QByteArray json = randomFile(random);
        QVERIFY(writeFile(path, json));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
        QString openError;
        QList<ScriptLibrary::Entry> entries;
        // Calls the reader directly, so the entries are compared as read, before a library does
        // anything with them.
        QCOMPARE(Script::ScriptsFile::read(Script::MappedFile::open(path, &openError), &entries),
                 Script::ScriptsFile::Verdict::Read);
        const QJsonArray scripts = document.object().value("scripts").toArray();
        // Random ids can be empty or repeated, and even then each object in the list must give one
        // entry at the same index.
        QCOMPARE(entries.size(), scripts.size());
        for (qsizetype i = 0; i < scripts.size(); ++i) {
            const QJsonObject script = scripts.at(i).toObject();
            const ScriptLibrary::Entry& entry = entries.at(i);
            // Carries the file's number and its full JSON into the failure message, since two
            // differing random texts say little by themselves.
            const QByteArray where = "file " + QByteArray::number(n) + ": " + json;
            QVERIFY2(entry.id == script.value("id").toString(), where.constData());
            QVERIFY2(entry.text == script.value("text").toString(), where.constData());
            QVERIFY2(entry.modified == timeOf(script.value("modified")), where.constData());
            QVERIFY2(entry.lastVersion == timeOf(script.value("lastVersion")), where.constData());
            const QJsonArray versions = script.value("versions").toArray();
            QVERIFY2(entry.versions.size() == versions.size(), where.constData());
            for (qsizetype v = 0; v < versions.size(); ++v) {
                QVERIFY2(entry.versions.at(v).text == versions.at(v).toObject().value("text").toString(),
                         where.constData());
                QVERIFY2(entry.versions.at(v).saved == timeOf(versions.at(v).toObject().value("saved")),
                         where.constData());
            }
        }
    }
}

// Both spellings of a key have the same length, so one byte changes and nothing after it shifts.
// Damage to a key of the root refuses the file, while damage to a key further in costs a text or
// the versions and the load still succeeds.
void ScriptsFileTest::oneFlippedByteKeepsEveryText_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("flipped");
    QTest::addColumn<bool>("loads");   // the library takes the file, mended
    QTest::addColumn<QString>("said"); // part of the message
    QTest::newRow("the list's key") << QByteArray("\"scripts\"") << QByteArray("\"scriptz\"") << false
                                    << "Файлът със скриптовете е повреден и е запазен като „scripts.json.bad-";
    QTest::newRow("the format's key") << QByteArray("\"format\"") << QByteArray("\"formaT\"") << false
                                      << "Файлът със скриптовете е повреден и е запазен като „scripts.json.bad-";
    QTest::newRow("a text's key") << QByteArray("\"text\"") << QByteArray("\"texu\"") << true
                                  << "чийто текст във файла е повреден или липсва, бяха пропуснати";
    QTest::newRow("the versions' key") << QByteArray("\"versions\"") << QByteArray("\"versionz\"") << true
                                       << "липсваха по-старите версии";
}

// One damaged byte in a key: the file as it was is kept aside under a name
// the message gives, so no script text is ever lost, and the scripts that
// read whole are there.
void ScriptsFileTest::oneFlippedByteKeepsEveryText()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, flipped);
    QFETCH(bool, loads);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    writeAwkwardFile(dir);
    QByteArray bytes = readFile(path);
    // The key is searched for with its quotes. A quote inside a script's text is stored escaped,
    // so the match cannot fall inside a text. If the key occurs more than once, just the first is
    // damaged.
    const qsizetype at = bytes.indexOf(key);
    QVERIFY(at >= 0);
    bytes.replace(at, key.size(), flipped);
    QVERIFY(writeFile(path, bytes));

    ScriptLibrary library(path);
    QString message;
    QCOMPARE(library.load(&message), loads);
    QVERIFY2(message.contains(said), qPrintable(message));
    const QStringList aside = QDir(dir.path()).entryList({"scripts.json.bad-*"}, QDir::Files);
    // One copy is kept aside whether the file was refused or mended, and below it must match the
    // damaged bytes exactly.
    QCOMPARE(aside.size(), 1);
    QVERIFY2(message.contains(aside.first()), qPrintable(message));
    QCOMPARE(readFile(dir.filePath(aside.first())), bytes);
    // Here the damage touches the older versions alone, so the script and its current text must
    // still be there.
    if (flipped == "\"versionz\"") {
        QCOMPARE(library.entries().size(), 1);
        QCOMPARE(library.entries().first().text, awkwardHeld + QStringLiteral("ЛОГ 2\n"));
    }
}

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(ScriptsFileTest)
#include "tst_scriptsfile.moc"
