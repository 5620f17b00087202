/*
 * Exercises Script::Journal against real files, comparing what a journal returns with the raw
 * lines on disk. A file has one JSON object per line: a seed with its date, a result r under its
 * key k, or usage under meta. Tests of replay open a journal in an inner block, so it is destroyed
 * before another one opens the same path and can know only what reached the file. Old or damaged
 * files are first written byte by byte with writeFile. Each test that touches the disk makes its
 * own QTemporaryDir, so tests leave nothing for one another.
 */
#include "RuntimeValues.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/Journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using Script::Journal;
using Script::Value;

// Needed for the Value column of encodesValues_data.
Q_DECLARE_METATYPE(Script::Value)

// The run journal: its value encoding, its file and what it survives.
class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void encodesValues_data();
    void encodesValues();
    void specialNumbersReplayAsThemselves_data();
    void specialNumbersReplayAsThemselves();
    void decodesForeignShapesToDefaults_data();
    void decodesForeignShapesToDefaults();
    void lookupsGiveFreshValues();
    void memoryOnlyJournalWritesNothing();
    void laterLineOfAKeyWins();
    void compactsOnlyWhenLinesOutnumberEntries_data();
    void compactsOnlyWhenLinesOutnumberEntries();
    void unreadableSeedStartsAfresh();
    void missingDateIsToday();
    void metaIsWrittenOnlyWhenChanged();
    void resultAndItsUsageAreOneWrite();
    void pruneKeepsWhatTheRunUsed();
    void tornLastLineIsDroppedAndReported();
    void linesThatAreNotWholeAreNoEntries_data();
    void linesThatAreNotWholeAreNoEntries();
    void resultTooDeepToReadBackIsAbsent();
    void failedWriteIsReported();
    void digestDependsOnArgumentsAndExtra();
};

namespace {

using RuntimeValues::list;
using RuntimeValues::record;

QByteArray compact(const QJsonValue& json)
{
    return QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
}

// A file that cannot be opened reads as empty, so linesOf then gives no lines.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes are flushed when file is destroyed on return, before the test opens a journal on
    // the path.
    file.write(bytes);
}

// Text that does not parse as an object is skipped, including the empty piece after the final line
// feed, so sizes count whole object lines.
QList<QJsonObject> linesOf(const QString& path)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : readFile(path).split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            lines.append(doc.object());
    }
    return lines;
}

} // namespace

void TestJournal::encodesValues_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("typeName");

    QTest::newRow("nothing") << Value() << QByteArray("null") << "нищо";
    QTest::newRow("yes") << Value(true) << QByteArray("true") << "логическа";
    QTest::newRow("number") << Value(2.5) << QByteArray("2.5") << "число";
    QTest::newRow("text with a line feed") << Value(QStringLiteral("ред\nдруг")) << QByteArray("\"ред\\nдруг\"")
                                           << "текст";
    // Dates and keywords are wrapped in an object with a $ key; as bare strings they would read
    // back as texts.
    QTest::newRow("date") << Value(QDate(2026, 3, 7)) << QByteArray(R"({"$d":"2026-03-07"})") << "дата";
    QTest::newRow("keyword") << Value(Script::KeywordValue{QStringLiteral("НАДОЛУ")})
                             << QByteArray(R"({"$w":"НАДОЛУ"})") << "стойност";
    QTest::newRow("list") << list({1, QStringLiteral("а"), Value()}) << QByteArray(R"([1,"а",null])") << "списък";
    QTest::newRow("table") << list({record({{"x", 1}, {"y", 2}}, true)}, {"x", "y"}, true)
                           << QByteArray(R"({"$i":[{"$r":[["x",1],["y",2]],"$ro":true}],"$t":["x","y"]})")
                           << "таблица";
    // An empty $t is still written, since its presence is what tells a table from a plain list.
    QTest::newRow("table without columns") << list({}, {}, true) << QByteArray(R"({"$i":[],"$t":[]})") << "таблица";
    QTest::newRow("empty record") << record({}) << QByteArray(R"({"$r":[]})") << "запис";
    // QJsonObject sorts its keys, which would put а before я. Fields are therefore stored as an
    // array of name and value pairs.
    QTest::newRow("field order kept") << record({{"я", 1}, {"а", list({record({{"б", true}})})}})
                                      << QByteArray(R"({"$r":[["я",1],["а",[{"$r":[["б",true]]}]]]})") << "запис";
}

void TestJournal::encodesValues()
{
    QFETCH(Value, value);
    QFETCH(QByteArray, json);
    QFETCH(QString, typeName);

    QCOMPARE(compact(Journal::toJson(value)), json);
    const Value back = Journal::fromJson(Journal::toJson(value));
    QCOMPARE(Script::ValueOps::typeName(back), typeName);
    QCOMPARE(Script::ValueOps::toText(back), Script::ValueOps::toText(value));
    // Encoding the copy again compares details that the type name and text may not show, such as
    // the $ro mark of a row.
    QCOMPARE(compact(Journal::toJson(back)), json);
}

void TestJournal::specialNumbersReplayAsThemselves_data()
{
    QTest::addColumn<double>("number");
    // JSON has no form for NaN or the infinities and Qt writes them as null, so without an
    // encoding of their own they would come back as nothing.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    QTest::newRow("largest") << std::numeric_limits<double>::max();
    QTest::newRow("smallest step") << std::numeric_limits<double>::denorm_min();
}

void TestJournal::specialNumbersReplayAsThemselves()
{
    QFETCH(double, number);
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    {
        Journal journal(path);
        // Inside a list the number goes through the encoding of nested items too.
        journal.record("k", list({number}));
    }
    Journal again(path);
    Value out;
    QVERIFY(again.find("k", &out));
    QVERIFY(out.isList());
    const Value item = out.list()->items.at(0);
    QVERIFY(item.isNumber());
    // NaN is not equal even to itself, so it is checked by kind rather than by value.
    if (std::isnan(number))
        QVERIFY(std::isnan(item.number()));
    else
        QCOMPARE(item.number(), number);
}

void TestJournal::decodesForeignShapesToDefaults_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typeName");
    QTest::newRow("empty object") << QByteArray("{}") << "{}" << "запис";
    // The result stays a date, only an invalid one, whose text is empty.
    QTest::newRow("unreadable date") << QByteArray(R"({"$d":"вчера"})") << "" << "дата";
    // With both tags present $d decides, whatever their order in the line.
    QTest::newRow("date before word") << QByteArray(R"({"$w":"А","$d":"2020-01-02"})") << "02.01.2020" << "дата";
    // The second а overwrites the value 1 with 3 but does not move the field behind б.
    QTest::newRow("repeated field keeps first place")
        << QByteArray(R"({"$r":[["а",1],["б",2],["а",3]]})") << "{а: 3; б: 2}" << "запис";
}

void TestJournal::decodesForeignShapesToDefaults()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(QString, typeName);
    const Value value = Journal::fromJson(QJsonDocument::fromJson("[" + json + "]").array().at(0));
    QCOMPARE(Script::ValueOps::typeName(value), typeName);
    QCOMPARE(Script::ValueOps::toText(value), text);
}

void TestJournal::lookupsGiveFreshValues()
{
    Journal journal(QString{});
    journal.record("k", list({1}));
    Value first;
    Value second;
    QVERIFY(journal.find("k", &first));
    QVERIFY(journal.find("k", &second));
    // If both lookups handed out the same list, this push would make the size of second 2 as well.
    first.list()->items.push_back(2);
    QCOMPARE(second.list()->items.size(), size_t(1));
}

void TestJournal::memoryOnlyJournalWritesNothing()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // The working directory is moved to an empty folder, so a file created by mistake under a
    // relative name would show up in the listing below.
    QDir::setCurrent(dir.path());
    Journal journal(QString{});
    QVERIFY(journal.seed() != 0);
    QCOMPARE(journal.date(), QDate::currentDate());
    Value out;
    QVERIFY(!journal.find("k", &out));
    journal.record("k", 7);
    QVERIFY(journal.find("k", &out));
    QCOMPARE(out.number(), 7.0);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // The folder is removed when dir is destroyed, so the process must have left it by then.
    QDir::setCurrent(before);
}

void TestJournal::laterLineOfAKeyWins()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    // The seed is stored as text because a JSON number read as a double is exact for whole numbers
    // only up to 2^53, while the seed has 64 bits.
    writeFile(path, R"({"date":"2025-01-02","seed":"9"})" "\n" R"({"k":"a","r":1})" "\n" R"({"k":"a","r":2})" "\n");
    Journal journal(path);
    Value out;
    QVERIFY(journal.find("a", &out));
    QCOMPARE(out.number(), 2.0);
    QCOMPARE(journal.seed(), quint64(9));
    QCOMPARE(journal.date(), QDate(2025, 1, 2));
}

void TestJournal::compactsOnlyWhenLinesOutnumberEntries_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("linesAfter");
    const QByteArray seed = R"({"date":"2025-01-02","seed":"9"})" "\n";
    const QByteArray twice = R"({"k":"a","r":1})" "\n" R"({"k":"a","r":2})" "\n";
    // The counted lines are the seed, meta and two results for one key; rewriting keeps the seed,
    // meta and the later result, which makes 3.
    QTest::newRow("4 lines, 1 entry: rewritten") << seed + R"({"meta":{"calls":1}})" "\n" + twice << 3;
    // A rewrite would leave 2 lines here, so 3 shows that the file was not touched.
    QTest::newRow("3 lines, 1 entry: kept") << seed + twice << 3;
    // One seed, three skipped lines and two results make 6. Only three of them count, as in the
    // case above, so nothing is rewritten and the junk stays.
    QTest::newRow("skipped lines do not count") << seed + "nonsense\n[1]\n{}\n" + twice << 6;
    // Objects of an unknown kind raise the count to 4 but are not carried over, leaving the seed
    // and the entry. A key without r is still an entry.
    QTest::newRow("unknown kinds count") << seed + R"({"x":1})" "\n" R"({"y":1})" "\n" R"({"k":"a"})" "\n" << 2;
}

void TestJournal::compactsOnlyWhenLinesOutnumberEntries()
{
    QFETCH(QByteArray, file);
    QFETCH(int, linesAfter);
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    writeFile(path, file);
    Journal journal(path);
    // The file is read while the journal is still open, so any rewrite must have finished in the
    // constructor.
    QCOMPARE(readFile(path).count('\n'), linesAfter);
    QCOMPARE(journal.size(), 1);
    Journal again(path);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.seed(), quint64(9));
}

void TestJournal::unreadableSeedStartsAfresh()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    // The seed is a number here, not a text, and is therefore not accepted. The date beside it is
    // discarded too, but the result for a is kept.
    writeFile(path, R"({"date":"2025-01-02","seed":9})" "\n" R"({"k":"a","r":1})" "\n");
    quint64 seed = 0;
    {
        Journal journal(path);
        seed = journal.seed();
        // A fresh seed is odd, which also rules out zero.
        QVERIFY(seed % 2 == 1);
        QCOMPARE(journal.date(), QDate::currentDate());
        QCOMPARE(journal.size(), 1);
    }
    const QList<QJsonObject> lines = linesOf(path);
    // The new seed line is appended after the two old ones rather than put in place of the first.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.last().value("seed").toString(), QString::number(seed));
    Journal again(path);
    // On reopening, the appended seed is found although the unusable one still stands before it.
    QCOMPARE(again.seed(), seed);
}

void TestJournal::missingDateIsToday()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    // A readable seed is kept even without a date, unlike the reverse case in
    // unreadableSeedStartsAfresh.
    writeFile(path, R"({"seed":"11"})" "\n");
    Journal journal(path);
    QCOMPARE(journal.seed(), quint64(11));
    QCOMPARE(journal.date(), QDate::currentDate());
}

void TestJournal::metaIsWrittenOnlyWhenChanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    {
        Journal journal(path);
        journal.setMeta({{"calls", 3}, {"inputTokens", qint64(5)}});
        journal.setMeta({{"calls", 3}, {"inputTokens", qint64(5)}});
    }
    // The two lines are the seed and one meta; the second identical setMeta added nothing.
    QCOMPARE(linesOf(path).size(), 2);
    Journal again(path);
    QCOMPARE(again.meta().value("calls").toInt(), 3);
    // The comparison is now with values read from the file, whose number types may differ from the
    // int and qint64 given here; that alone must not cause a write.
    again.setMeta({{"inputTokens", qint64(5)}, {"calls", 3}});
    QCOMPARE(linesOf(path).size(), 2);
    again.setMeta({{"calls", 4}, {"inputTokens", qint64(5)}});
    QCOMPARE(linesOf(path).size(), 3);
}

void TestJournal::resultAndItsUsageAreOneWrite()
{
    // A result and the usage that counts it reach the file together, and
    // the usage goes only when it changed; the last whole meta line is the
    // one read back without opening the journal.
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    // The file does not exist yet, and that gives an empty map rather than an error.
    QCOMPARE(Journal::lastMeta(path), QVariantMap());
    {
        Journal journal(path);
        QCOMPARE(Journal::lastMeta(path), QVariantMap());
        const QVariantMap one{{"calls", 1}, {"inputTokens", qint64(12)}};
        journal.record("a", 1, &one);
        // The usage equals the one just written with a, so only the result line goes out; the
        // setMeta below adds nothing for the same reason.
        journal.record("b", 2, &one);
        journal.setMeta(one);
        const QVariantMap two{{"calls", 2}, {"inputTokens", qint64(24)}};
        // The usage has changed, so its line follows the result directly.
        journal.record("c", 3, &two);
        QCOMPARE(journal.meta(), two);
    }
    QStringList kinds;
    for (const QJsonObject& line : linesOf(path))
        kinds.append(line.contains("meta") ? "meta " + QString::number(line["meta"]["calls"].toInt())
                                           : line.contains("k") ? line["k"].toString() : "seed");
    QCOMPARE(kinds, (QStringList{"seed", "a", "meta 1", "b", "c", "meta 2"}));
    QCOMPARE(Journal::lastMeta(path).value("inputTokens").toLongLong(), 24);

    // A torn last line is passed over.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(R"({"meta":{"calls":3,"inputTok)");
    file.close();
    QCOMPARE(Journal::lastMeta(path).value("calls").toInt(), 2);
}

void TestJournal::pruneKeepsWhatTheRunUsed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    {
        Journal first(path);
        first.record("a", 1);
        first.record("b", 2);
        first.setMeta({{"calls", 2}});
    }
    {
        Journal second(path);
        Value out;
        // The lookup is what marks b as used. Without it the prune below would drop b along with
        // a.
        QVERIFY(second.find("b", &out));
        second.record("c", 3);
        second.prune();
        // What remains is b, which was looked up, and c, which was recorded in this run.
        QCOMPARE(second.size(), 2);
    }
    {
        Journal third(path);
        Value out;
        QVERIFY(!third.find("a", &out));
        QVERIFY(third.find("b", &out));
        QVERIFY(third.find("c", &out));
        // Both b and c were found in this run, so this prune removes neither.
        third.prune();
    }
    {
        Journal idle(path);
        // Nothing was looked up or recorded, so every result goes.
        idle.prune();
        QCOMPARE(idle.size(), 0);
    }
    const QList<QJsonObject> lines = linesOf(path);
    // Pruning removes results only: the seed and the last usage outlive it.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).contains("seed"));
    QCOMPARE(lines.at(1).value("meta").toObject().value("calls").toInt(), 2);
}

void TestJournal::tornLastLineIsDroppedAndReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    // The last line stops inside its array and has no line feed, as when a write is interrupted.
    writeFile(path, R"({"date":"2025-01-02","seed":"9"})" "\n" R"({"k":"a","r":1})" "\n" R"({"k":"b","r":[1,)");
    {
        Journal journal(path);
        QVERIFY(!journal.loadProblem().isEmpty());
        QCOMPARE(journal.size(), 1);
        // The new result must start on a line of its own; joined to the torn piece it would be
        // unreadable as well.
        journal.record("c", 3);
        QVERIFY(journal.takeWriteError().isEmpty());
    }
    Journal again(path);
    // The problem is reported once: after the first opening the torn piece no longer counts as an
    // unfinished last line.
    QVERIFY(again.loadProblem().isEmpty());
    Value out;
    QVERIFY(again.find("a", &out));
    QVERIFY(!again.find("b", &out));
    QVERIFY(again.find("c", &out));
    QCOMPARE(out.number(), 3.0);

    // A whole last line without its line feed is kept, and the next line
    // does not run into it.
    const QString whole = dir.filePath("w.jsonl");
    writeFile(whole, R"({"date":"2025-01-02","seed":"9"})" "\n" R"({"k":"a","r":1})");
    {
        Journal journal(whole);
        QVERIFY(journal.loadProblem().isEmpty());
        journal.record("b", 2);
    }
    Journal wholeAgain(whole);
    // Had b been joined to the line of a, neither would parse and the size would not be 2.
    QCOMPARE(wholeAgain.size(), 2);
}

void TestJournal::linesThatAreNotWholeAreNoEntries_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("earlierKept");
    // 1100 levels exceed the 1024 that Qt's JSON parser accepts, so the line is well formed and
    // still cannot be read.
    const QByteArray deep = QByteArray(1100, '[') + "1" + QByteArray(1100, ']');
    // The cut lines here start with a readable key and end in a closing brace, so neither end
    // reveals that they are incomplete.
    QTest::newRow("cut after a closed record") << QByteArray(R"({"k":"b","r":{"$r":[["x",{"$d":"2020-01-02"})")
                                               << false;
    // The last brace belongs to the text, whose closing quote is absent.
    QTest::newRow("cut inside a text after its brace") << QByteArray(R"({"k":"b","r":"ТЪРСИ #3: {3})") << false;
    QTest::newRow("cut after an empty object") << QByteArray(R"({"k":"b","r":[{})") << false;
    QTest::newRow("nothing after the key") << QByteArray(R"({"k":"b","r":})") << false;
    QTest::newRow("nested deeper than the reader goes") << QByteArray(R"({"k":"b","r":)" + deep + "}") << false;
    // The broken line repeats a key that already has the result 5, and it must not displace that
    // result.
    QTest::newRow("a cut repeat leaves the earlier result") << QByteArray(R"({"k":"b","r":{"$w":"x"})") << true;
    // Bytes that are not UTF-8, as a damaged disk or another program leaves them.
    const QByteArray bad = "\xff\xfe\xc3\x28";
    QTest::newRow("not UTF-8 in a kept text") << QByteArray(R"({"k":"b","r":{"$r":[["идея",")" + bad + R"("]]}})")
                                              << false;
    QTest::newRow("not UTF-8 in a field name") << QByteArray(R"({"k":"b","r":{"$r":[[")" + bad + R"(",1]]}})")
                                               << false;
    QTest::newRow("not UTF-8 in the key") << QByteArray(R"({"k":"b)" + bad + R"(","r":1})") << false;
    // With r before k, the key is not at the start of the line.
    QTest::newRow("not UTF-8 in a line read whole") << QByteArray(R"({"r":")" + bad + R"(","k":"b"})") << false;
    QTest::newRow("a repeat not UTF-8 leaves the earlier result") << QByteArray(R"({"k":"b","r":")" + bad + "\"}")
                                                                 << true;
}

void TestJournal::linesThatAreNotWholeAreNoEntries()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, earlierKept);
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QByteArray seed = R"({"date":"2025-01-02","seed":"9"})" "\n";
    const QByteArray earlier = earlierKept ? QByteArray(R"({"k":"b","r":5})" "\n") : QByteArray();
    // The bad line stands between good ones, so reading has to go on past it to reach a.
    writeFile(path, seed + earlier + line + "\n" R"({"k":"a","r":1})" "\n");
    Journal journal(path);
    // Only a torn last line is reported as a load problem; a bad line that ends in a line feed is
    // passed over silently.
    QVERIFY(journal.loadProblem().isEmpty());
    QCOMPARE(journal.size(), earlierKept ? 2 : 1);
    Value out;
    QVERIFY(journal.find("a", &out));
    QCOMPARE(out.number(), 1.0);
    // The preset text shows whether a lookup that finds nothing leaves its result argument alone.
    out = Value(QStringLiteral("непипнато"));
    QCOMPARE(journal.find("b", &out), earlierKept);
    QCOMPARE(Script::ValueOps::toText(out), earlierKept ? QStringLiteral("5") : QStringLiteral("непипнато"));

    // Asked again, the call's new line is the entry from then on.
    if (!earlierKept)
        journal.record("b", 2);
    Journal again(path);
    QVERIFY(again.find("b", &out));
    QCOMPARE(out.number(), earlierKept ? 5.0 : 2.0);
}

void TestJournal::resultTooDeepToReadBackIsAbsent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    Value deep(1.0);
    // Wraps the number in 1100 lists, deeper than Qt's JSON parser will read back.
    for (int i = 0; i < 1100; ++i)
        deep = list({deep});
    {
        Journal journal(path);
        journal.record("d", deep);
        journal.record("e", list({list({1})}));
        Value out;
        // The result is absent at once, not just after reopening, so a run and its replay get the
        // same answer.
        QVERIFY(!journal.find("d", &out));
        QVERIFY(journal.find("e", &out));
        // Only e counts; its two levels of nesting are no obstacle.
        QCOMPARE(journal.size(), 1);
    }
    Journal again(path);
    Value out;
    QVERIFY(!again.find("d", &out));
    QVERIFY(again.find("e", &out));
}

void TestJournal::failedWriteIsReported()
{
    QTemporaryDir dir;
    // The folder does not exist, so even the seed line written on opening fails and leaves an
    // error to take.
    Journal journal(dir.filePath("missing-folder/j.jsonl"));
    QVERIFY(!journal.takeWriteError().isEmpty());
    journal.record("a", 1);
    QVERIFY(!journal.takeWriteError().isEmpty());
    // Taking the error clears it, so each failure is reported once.
    QVERIFY(journal.takeWriteError().isEmpty());
    Value out;
    // The entry is still held in memory, so a run can go on using it although nothing was saved.
    QVERIFY(journal.find("a", &out));
}

void TestJournal::digestDependsOnArgumentsAndExtra()
{
    const std::vector<Value> args{QStringLiteral("въпрос"), record({{"отговор", QStringLiteral("текст")}})};
    const QByteArray plain = Journal::hash(args, QString{});
    // A SHA-1 digest has 20 bytes, which makes 40 hexadecimal digits.
    QCOMPARE(plain.size(), 40);
    QVERIFY(QByteArray(plain).toLower() == plain);
    QCOMPARE(Journal::hash(args, QString{}), plain);
    QVERIFY(Journal::hash(args, QStringLiteral("роля")) != plain);
    // Dropping the second argument must change the digest, so more than the first one is hashed.
    QVERIFY(Journal::hash({QStringLiteral("въпрос")}, QString{}) != plain);
    // The digest is SHA-1 of the compact array followed by the extra text.
    const QByteArray text = QJsonDocument(QJsonArray{Journal::toJson(args[0]), Journal::toJson(args[1])})
                                .toJson(QJsonDocument::Compact);
    // The extra text follows the closing bracket with nothing between. This pins the exact recipe:
    // a change to it, or to how toJson encodes these values, gives other digests than before.
    QCOMPARE(Journal::hash(args, QStringLiteral("р")),
             QCryptographicHash::hash(text + QStringLiteral("р").toUtf8(), QCryptographicHash::Sha1).toHex());
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
