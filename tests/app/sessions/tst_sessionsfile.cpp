/*
 * Checks how the session list is read and written, with Qt's own JSON classes as the reference in
 * both directions. Small builders make sessions with awkward text and numbers, and the write tests
 * compare the bytes that SessionsFile and SessionsFileWriter put on disk with Qt's indented output
 * for the same list. One table of changes drives both the test of incremental saves and the check
 * that the table covers the saved keys. The read test goes the other way: hand-made bytes are
 * parsed whole by QJsonDocument, and SessionsFile::read has to agree. A SessionsFileWriter is told
 * through readFrom what the file holds before its first write.
 */
#include "app/sessions/FileStamp.h"
#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionsFile.h"
#include "app/sessions/SessionsFileWriter.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <functional>

// sessions.json made from kept per-session texts: byte for byte the layout
// QJsonDocument gives the whole list, and after any change the same file a
// save of every session afresh would write; a save with nothing saved
// changed writes nothing.
class SessionsFileTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name plus "_data": that one fills the table
    // first, and the test then runs once for each row. Renaming one without the other leaves the
    // test with no rows to fetch.
    void textIsQJsonDocumentsLayout_data();
    void textIsQJsonDocumentsLayout();
    void everySavedKeyHasAChange();
    void writerWritesWhatChangedAsAFullSaveWould_data();
    void writerWritesWhatChangedAsAFullSaveWould();
    void failedWriteIsWrittenAgain();
    void copiedTextsAreTheFilesOwn_data();
    void copiedTextsAreTheFilesOwn();
    void readingSideBySideAgreesWithAWholeParse_data();
    void readingSideBySideAgreesWithAWholeParse();
};

namespace {

using Sessions::Session;

QString odd()
{
    // Quotes, a backslash, control characters, a lone surrogate, a character
    // outside the BMP, DEL and Cyrillic.
    QString text = QStringLiteral("„кавички“ \"q\" \\ \t\n\r\b\f \x01\x1f \x7f ");
    text += QChar(0xd800);
    text += QStringLiteral(" край ");
    text += QString::fromUcs4(U"\U0001F600");
    return text;
}

// Each call takes a new id, so two calls with the same number give different sessions. A test has
// to build its list once and compare against that list, not against a second one.
Session builtIn(int i)
{
    Session s;
    s.id = Sessions::newId();
    s.title = QStringLiteral("Сесия %1").arg(i);
    s.goal = odd();
    s.provider = QStringLiteral("claude");
    s.constraints = {QStringLiteral("без нов бюджет"), QString()};
    // The size needs more than 32 bits, so a narrowing on the way to the file would show.
    s.goalFiles = {{"a.pdf", "/tmp/a.pdf", 1234567890123}};
    s.created = QDateTime(QDate(2025, 3, 4), QTime(10, 12, 30)).addDays(i);
    // 1e20 is beyond any 64-bit integer and 0.1 has no exact binary form, so both depend on how
    // doubles are printed.
    s.params = {{"k", 3}, {"ratio", 0.1}, {"big", 1e20}, {"mode", odd()}};
    s.confirmed = {{"tot", true}, {"alg", false}};
    // The second entry has to start with a pending value other than 0: the "reply arrives" row
    // sets it to 0, and would otherwise change nothing.
    s.extra = {{true, "", "въпрос", "10:15", {{"b.txt", "/tmp/b.txt", 12}}, 0, 1},
               {true, "", "чака отговор", "10:16", {}, 3, 1}};
    // The second step is still working, which the "step finished" row relies on.
    s.live = {{"gen", "стъпка", "8", "10:13", false, false, {QVariantMap{{"k", "Статии"}, {"v", "5"}}}},
              {"refl", "още", "", "10:14", false, true, {}}};
    // An empty list and a list holding one empty map: the indented layout of empty containers is
    // easy to get wrong when text is put together by hand.
    s.details.insert("gen", {{"metrics", QVariantList{}}, {"sections", QVariantList{QVariantMap{}}}});
    s.details.insert("Агент", {{"metrics", QVariantList{1, 2.5, true, QVariant()}}});
    s.answers.insert("gen", {QVariantMap{{"text", "отговор"}, {"time", "10:20"}}});
    s.runStatus = RunStatus::Review;
    s.usage = {{"calls", 42}};
    s.pendingFiles = {QStringLiteral("c.pdf")};
    return s;
}

// A built-in session with the script's fields added, so it carries both sets of keys. The rows
// that edit script fields use this one, because turning a plain session scripted changes several
// keys at once.
Session scripted(int i)
{
    Session s = builtIn(i);
    s.scripted = true;
    s.scriptId = QStringLiteral("user-7");
    s.script = {{"name", "Метод"}, {"text", odd()}, {"includes", QJsonArray()}, {"nested", QJsonObject{}}};
    s.dataName = QStringLiteral("data.csv");
    s.dataText = QStringLiteral("a;b\n1;2\n");
    s.goalEmpty = true;
    s.nodeBadges = {{"n1", "3 кръга"}, {"n2", ""}};
    s.documents = {QVariantMap{{"name", "Отчет"}, {"text", "# Отчет"}}};
    s.ranking = {{"rows", QVariantList{}}, {"field", "оценка"}};
    s.round = 2;
    s.rounds = 5;
    return s;
}

// Values of every kind an event may carry, and keys QString orders
// otherwise than code points would.
Session oddValues()
{
    Session s = scripted(3);
    QString controls;
    // Covers U+0000 to U+001F, 32 characters. The zero character is among them, so code that
    // treats the text as zero-terminated would cut it short.
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    controls += QChar(0xdc00); // a low surrogate first
    // The first 0xd83d stays alone because another high surrogate follows it; the second joins
    // 0xde00 into U+1F600. An encoder has to look one unit ahead to tell the two apart.
    controls += QChar(0xd83d);
    controls += QChar(0xd83d);
    controls += QChar(0xde00);
    // Edges of number printing. 9007199254740991 is 2^53 - 1; 9007199254740993 is 2^53 + 1, which
    // no double holds, so the literal is already 9007199254740992. NaN and infinity have no JSON
    // form. The largest qulonglong does not fit a qint64, and 0.1f widened to double is no longer
    // 0.1.
    const QVariantList numbers{0.0,       -0.0,     0.1,          1e15,     1e16,      1e18,
                               1e20,      -2.5e-7,  1e-4,         9007199254740991.0, 9007199254740993.0,
                               qQNaN(),   qInf(),   qint64(1) << 60, int(-7), uint(4000000000u),
                               qulonglong(18446744073709551615ull), float(0.1f)};
    // Mostly kinds that JSON lacks, which have to be converted just as Qt converts them. A
    // QVariantHash has no order of its own, so its keys must be sorted on the way out to match a
    // QJsonObject.
    const QVariantMap others{{"date", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))},
                             {"url", QUrl("https://openalex.org/W1")},
                             {"bytes", QByteArray("ab")},
                             {"none", QVariant()},
                             {"null", QVariant::fromValue(nullptr)},
                             {"texts", QStringList{"а", ""}},
                             {"hash", QVariantHash{{"b", 1}, {"a", 2}}},
                             {"json", QVariant::fromValue(QJsonObject{{"x", 1.5}})},
                             {"empty", QVariantMap()},
                             {"nested", QVariantList{QVariantList{}, QVariantMap{{"", QVariantList{}}}}}};
    s.details.clear();
    // QString compares UTF-16 units: U+1F600 begins with 0xd83d and so sorts before U+E000,
    // although its code point is larger. Sorting keys by code point, or by their UTF-8 bytes,
    // would swap the two. The empty key sorts first.
    for (const QString& node : {QStringLiteral("gen"), QStringLiteral("Агент"), QString(QChar(0xe000)),
                                QString::fromUcs4(U"\U0001F600"), QString(), controls})
        s.details.insert(node, {{"metrics", numbers}, {"sections", QVariantList{others}}, {node, controls}});
    s.usage = {{"inputTokens", qint64(123456789012345)}, {"openAlexLimited", false}};
    // This double needs all 17 significant digits; printed with fewer it would read back as
    // another number, such as 0.3.
    s.ranking = {{"rows", QVariantList{QVariantMap{{"оценка", 0.30000000000000004}}}}};
    s.nodeBadges = {{controls, controls}, {"n1", ""}};
    s.goalFiles.append({controls, controls, qint64(1) << 62});
    return s;
}

// Unlike the other builders this one has a fixed id, so a test can name it as the current session
// without looking it up.
Session demo()
{
    Session s;
    s.id = Sessions::demoId;
    s.demo = true;
    s.step = 4;
    s.playing = true;
    return s;
}

// The order is part of the contract: the rows of changes() address sessions by index, 0 for the
// built-in one, 1 for the scripted one and 2 for the demo. A new session belongs at the end, and
// the demo step rows and the key count should then be looked at again.
QList<Session> threeSessions()
{
    return {builtIn(1), scripted(2), demo()};
}

// The reference for the file's bytes. QJsonObject keeps its keys sorted, so "current" comes before
// "sessions" whatever the order here. The fields come from SessionJson::toJson, so a comparison
// with this judges layout, escaping and freshness, not which fields ought to be saved.
QByteArray qtLayout(const QList<Session>& sessions, const QString& current)
{
    QJsonArray array;
    for (const Session& s : sessions)
        array.append(SessionJson::toJson(s));
    return QJsonDocument(QJsonObject{{"current", current}, {"sessions", array}}).toJson(QJsonDocument::Indented);
}

// A file that cannot be opened and an empty one both give an empty array. Comparisons with a
// composed list still fail then, since even a list without sessions has text.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Change = std::function<void(QList<Session>&, QString& current)>;

// What a session's owner may do to the list between two saves. A row with a
// key changes that saved key of one session and nothing else; together the
// rows change every key the sessions are saved with.
struct ChangeRow {
    const char* name;
    const char* key; // null for a change of the list, or of nothing saved
    // False means that the writer has to leave the file alone after the change.
    bool saved;
    // Gets the list and the current id by reference and edits them in place, so a row can add,
    // remove or reorder sessions as well as change a field.
    Change apply;
};

// Built once and kept for the whole run, so references to rows stay valid. The data function
// passes only a row's index, which spares registering ChangeRow as a type Qt Test can carry.
const QList<ChangeRow>& changes()
{
    // clang-format off
    static const QList<ChangeRow> table{
        {"id", "id", true, [](QList<Session>& l, QString&) { l[0].id = Sessions::newId(); }},
        {"title", "title", true, [](QList<Session>& l, QString&) { l[0].title += u'.'; }},
        {"goal", "goal", true, [](QList<Session>& l, QString&) { l[0].goal.clear(); }},
        {"provider", "provider", true, [](QList<Session>& l, QString&) { l[0].provider = "openai"; }},
        {"model", "model", true, [](QList<Session>& l, QString&) { l[1].model = "gpt-test"; }},
        {"constraint added", "constraints", true, [](QList<Session>& l, QString&) { l[0].constraints.append("ново"); }},
        {"goal file resized", "goalFiles", true, [](QList<Session>& l, QString&) { l[0].goalFiles[0].size = 1; }},
        {"created", "created", true, [](QList<Session>& l, QString&) { l[0].created = l[0].created.addSecs(1); }},
        {"demo flag", "demo", true, [](QList<Session>& l, QString&) { l[0].demo = true; }},
        {"loop", "loop", true, [](QList<Session>& l, QString&) { l[0].loop = false; }},
        {"demo step", "step", true, [](QList<Session>& l, QString&) { ++l[2].step; }},
        {"demo paused", "playing", true, [](QList<Session>& l, QString&) { l[2].playing = false; }},
        {"parameter", "params", true, [](QList<Session>& l, QString&) { l[0].params["k"] = 4; }},
        {"confirmed", "confirmed", true, [](QList<Session>& l, QString&) { l[0].confirmed["alg"] = true; }},
        {"next pick", "nextPick", true, [](QList<Session>& l, QString&) { l[0].nextPick = "stop"; }},
        {"reply arrives", "extra", true, [](QList<Session>& l, QString&) { l[0].extra[1].pending = 0; }},
        {"message added", "extra", true, [](QList<Session>& l, QString&) { l[0].extra.append({true, "", "нов", "11:00", {}, 0, 2}); }},
        {"step finished", "live", true, [](QList<Session>& l, QString&) { l[0].live[1].working = false; }},
        {"step text", "live", true, [](QList<Session>& l, QString&) { l[0].live[0].text += u'!'; }},
        {"step metric", "live", true, [](QList<Session>& l, QString&) { l[0].live[0].metrics.append(QVariantMap{{"k", "x"}}); }},
        {"details", "details", true, [](QList<Session>& l, QString&) { l[0].details["gen"]["metrics"] = QVariantList{7}; }},
        {"answer", "answers", true, [](QList<Session>& l, QString&) { l[0].answers["gen"].append(QVariantMap{{"text", "още"}}); }},
        {"run status", "runStatus", true, [](QList<Session>& l, QString&) { l[0].runStatus = RunStatus::Stopped; }},
        {"error", "error", true, [](QList<Session>& l, QString&) { l[0].error = "грешка"; }},
        {"usage", "usage", true, [](QList<Session>& l, QString&) { l[0].usage["calls"] = 43; }},
        {"summary", "summary", true, [](QList<Session>& l, QString&) { l[0].summary["leader"] = "H2"; }},
        {"guidance", "pendingGuidance", true, [](QList<Session>& l, QString&) { l[0].pendingGuidance.append("насока"); }},
        {"hypothesis", "pendingHypotheses", true, [](QList<Session>& l, QString&) { l[0].pendingHypotheses.append("х"); }},
        {"pending file gone", "pendingFiles", true, [](QList<Session>& l, QString&) { l[0].pendingFiles.clear(); }},
        {"scripted from now on", "scripted", true, [](QList<Session>& l, QString&) { l[0].scripted = true; }},
        {"script id", "scriptId", true, [](QList<Session>& l, QString&) { l[1].scriptId = "user-8"; }},
        {"script", "script", true, [](QList<Session>& l, QString&) { l[1].script["name"] = "Друг"; }},
        {"task", "task", true, [](QList<Session>& l, QString&) { l[1].task = "задача"; }},
        {"data name", "dataName", true, [](QList<Session>& l, QString&) { l[1].dataName = "нови.csv"; }},
        {"data", "dataText", true, [](QList<Session>& l, QString&) { l[1].dataText.append("3;4\n"); }},
        {"goal given", "goalEmpty", true, [](QList<Session>& l, QString&) { l[1].goalEmpty = false; }},
        {"badge", "nodeBadges", true, [](QList<Session>& l, QString&) { l[1].nodeBadges["n2"] = "готово"; }},
        {"document", "documents", true, [](QList<Session>& l, QString&) { l[1].documents.clear(); }},
        {"ranking", "ranking", true, [](QList<Session>& l, QString&) { l[1].ranking["unit"] = "%"; }},
        {"round", "round", true, [](QList<Session>& l, QString&) { l[1].round = 3; }},
        {"rounds", "rounds", true, [](QList<Session>& l, QString&) { l[1].rounds = 6; }},
        {"session made", nullptr, true, [](QList<Session>& l, QString&) { l.prepend(builtIn(9)); }},
        {"session deleted", nullptr, true, [](QList<Session>& l, QString&) { l.removeAt(1); }},
        {"order", nullptr, true, [](QList<Session>& l, QString&) { l.swapItemsAt(0, 2); }},
        {"current", nullptr, true, [](QList<Session>& l, QString& current) { current = l[1].id; }},
        {"same title again", nullptr, false, [](QList<Session>& l, QString&) { l[0].title = QString(l[0].title); }},
        {"unsaved fields", nullptr, false, [](QList<Session>& l, QString&) {
             // None of these fields may reach the saved JSON. Saving one of them later means
             // moving it to a row of its own with a key.
             l[0].selectedNode = "gen";
             l[0].liveHyps.append(1);
             l[1].logs.append(QVariantMap{{"text", "ред"}});
             l[1].progressTexts["n1"] = "1 / 3";
         }},
        {"list copied and back", nullptr, false, [](QList<Session>& l, QString&) {
             // The copy shares storage with the list until detach() gives the list its own. The
             // sessions then stand at other addresses with equal values, so a writer that judged
             // change by address alone would write here. The edit of the copy must not reach the
             // list either.
             QList<Session> copy = l;
             l.detach();
             copy[0].title = "x";
         }},
    };
    // clang-format on
    return table;
}

// The saved keys whose values differ between two lists of one length.
QSet<QString> keysChanged(const QList<Session>& before, const QList<Session>& after)
{
    QSet<QString> keys;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const QJsonObject a = SessionJson::toJson(before.at(i));
        const QJsonObject b = SessionJson::toJson(after.at(i));
        // Keys of both sides, because a key may be present on one side only. value() gives
        // Undefined for a missing key, which differs even from a JSON null, so an added or dropped
        // key counts as changed.
        for (const QString& key : a.keys() + b.keys()) {
            if (a.value(key) != b.value(key))
                keys.insert(key);
        }
    }
    return keys;
}

} // namespace

void SessionsFileTest::textIsQJsonDocumentsLayout_data()
{
    // An index into the list of lists in the test: 0 is the three sessions, 1 a default session, 2
    // no sessions, 3 the demo alone and 4 the odd values. A new list goes at the end, or the rows
    // shift.
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("current");
    QTest::newRow("built-in, scripted and demo") << 0 << Sessions::demoId;
    QTest::newRow("empty session") << 1 << QString();
    QTest::newRow("no sessions") << 2 << QStringLiteral("x");
    // The current id is not bound to look like an id here: it has to be escaped like any other
    // string.
    QTest::newRow("odd current id") << 3 << odd();
    QTest::newRow("values of every kind") << 4 << QString();
}

void SessionsFileTest::textIsQJsonDocumentsLayout()
{
    QFETCH(int, list);
    QFETCH(QString, current);
    const QList<Session> sessions =
        QList<QList<Session>>{threeSessions(), {Session()}, {}, {demo()}, {oddValues()}}.at(list);
    QList<QByteArray> texts;
    for (const Session& s : sessions)
        texts.append(SessionsFile::sessionText(s));
    const QByteArray expected = qtLayout(sessions, current);
    // Composing in memory is compared first, so that a failure here points at the text and one
    // further down at the writing of the file.
    QCOMPARE(SessionsFile::compose(texts, current), expected);

    TempHome home;
    const QString path = home.filePath("sessions.json");
    // write() returns the error as text; an empty string means success.
    QCOMPARE(SessionsFile::write(path, sessions, current), QString());
    QCOMPARE(contents(path), expected);
}

void SessionsFileTest::everySavedKeyHasAChange()
{
    // A field added to the sessions' JSON without a row of its own here
    // would go unchecked: whether a change to it is ever written.
    QSet<QString> saved;
    // All three kinds are needed, because the keys a session is saved with depend on its kind.
    for (const Session& s : threeSessions()) {
        const QStringList keys = SessionJson::toJson(s).keys();
        saved.unite(QSet<QString>(keys.cbegin(), keys.cend()));
    }
    QSet<QString> changed;
    for (const ChangeRow& row : changes()) {
        if (row.key)
            changed.insert(row.key);
    }
    // Equal in both directions: a saved key without a row fails, and so does a row whose key is
    // not saved.
    QCOMPARE(changed, saved);
    // The comparison above would still pass if a key vanished together with its row; the count
    // catches that. The table has 41 rows with a key, but "extra" has two and "live" three, which
    // leaves 38 distinct keys. A new saved field needs a row and a higher number here.
    QCOMPARE(saved.size(), 38);
}

void SessionsFileTest::writerWritesWhatChangedAsAFullSaveWould_data()
{
    QTest::addColumn<int>("change");
    const QList<ChangeRow>& table = changes();
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table.at(i).name) << i;
}

void SessionsFileTest::writerWritesWhatChangedAsAFullSaveWould()
{
    QFETCH(int, change);
    const ChangeRow& row = changes().at(change);
    const bool written = row.saved;
    TempHome home;
    const QString path = home.filePath("sessions.json");
    QList<Session> sessions = threeSessions();
    QString current = sessions.first().id;
    QCOMPARE(SessionsFile::write(path, sessions, current), QString());

    // As the store does: the list as read, then saves of what changed.
    SessionsFileWriter writer;
    // True tells the writer that the file already holds this list, so the write that follows has
    // nothing to do. The failed-write test passes false, as it has no file yet.
    writer.readFrom(path, sessions, current, true);
    // Starts as true so that the check sees the writer set it to false, not merely leave it alone.
    bool wrote = true;
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QVERIFY(!wrote);
    // The first write makes every session's text; the second keeps them.
    sessions[0].error = "първа";
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QVERIFY(wrote);
    QCOMPARE(contents(path), qtLayout(sessions, current));

    // A write puts a new file at the name.
    const QByteArray saved = contents(path);
    const FileStamp stamp = FileStamp::at(path);
    // A copy that the row's edits do not touch: the lists share data only until one of them is
    // changed.
    const QList<Session> before = sessions;
    row.apply(sessions, current);
    // Rows without a key are left out: they may change the length or order of the list, and
    // keysChanged() pairs sessions by index.
    if (row.key) {
        // Making a session scripted adds its script keys as well.
        const QSet<QString> changed = keysChanged(before, sessions);
        if (QByteArrayView(row.key) == "scripted")
            QVERIFY(changed.contains(row.key));
        else
            QCOMPARE(changed, QSet<QString>{row.key});
    }
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QCOMPARE(wrote, written);
    // Comparing bytes cannot show a needless write, since it would put back the same text. A
    // different file at the name does show it.
    QCOMPARE(!FileStamp::at(path).sameFile(stamp), written);
    QCOMPARE(contents(path), written ? qtLayout(sessions, current) : saved);

    // And once more after a second change to another session.
    sessions.last().title += QStringLiteral(" (2)");
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QVERIFY(wrote);
    QCOMPARE(contents(path), qtLayout(sessions, current));
}

void SessionsFileTest::failedWriteIsWrittenAgain()
{
    TempHome home;
    const QString path = home.filePath("sessions.json");
    QList<Session> sessions = threeSessions();
    SessionsFileWriter writer;
    writer.readFrom(path, sessions, sessions.first().id, false);
    QVERIFY(QDir().mkpath(path)); // a folder where the file goes
    bool wrote = true;
    // The failure has to come back as text and leave wrote false. The writer must also not count
    // the list as saved, or the retry below would find nothing to do.
    QVERIFY(!writer.write(path, sessions, sessions.first().id, &wrote).isEmpty());
    QVERIFY(!wrote);
    QVERIFY(QDir(path).removeRecursively());
    // Nothing changed since, but the file does not hold the list.
    QCOMPARE(writer.write(path, sessions, sessions.first().id, &wrote), QString());
    QVERIFY(wrote);
    QCOMPARE(contents(path), qtLayout(sessions, sessions.first().id));
}

void SessionsFileTest::copiedTextsAreTheFilesOwn_data()
{
    QTest::addColumn<QString>("meanwhile");
    // The empty string stands for no interference; the checks below use isEmpty() on it to decide
    // whether a file must have been kept aside.
    QTest::newRow("nothing") << "";
    QTest::newRow("another file put at its name") << "replaced";
    QTest::newRow("the file changed in place") << "changed";
}

void SessionsFileTest::copiedTextsAreTheFilesOwn()
{
    // The texts of unchanged sessions come from the file as it was read.
    QFETCH(QString, meanwhile);
    TempHome home;
    const QString path = home.filePath("sessions.json");
    const QList<Session> written = threeSessions();
    const QString current = written.first().id;
    QCOMPARE(SessionsFile::write(path, written, current), QString());
    // Listed depth may leave sessions shelved, with part of their fields still in the file. The
    // read therefore also hands over one span for each session and two open files, which the
    // writer needs to find the rest.
    SessionsFile::Read read = SessionsFile::read(path, {16, {}}, SessionsFile::Depth::Listed);
    QCOMPARE(read.spans.size(), 3);
    QVERIFY(read.file.isOpen() && read.held.isOpen());
    QList<Session> sessions = read.sessions;
    SessionsFileWriter writer;
    // The open files are moved into the writer, so read.file and read.held must not be used after
    // this. The sessions were copied out before.
    writer.readFrom(path, sessions, read.currentId, true, std::move(read.file), std::move(read.held), read.spans);
    if (meanwhile == "replaced") {
        QFile other(home.filePath("other.json"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // As many bytes as the real file has, so its size alone does not give the replacement
        // away.
        other.write(QByteArray(contents(path).size(), 'x'));
        other.close();
        // The POSIX rename() replaces an existing target, whereas QFile::rename() refuses to. The
        // name then leads to another file, while the writer's open one still holds the old
        // content.
        QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
    } else if (meanwhile == "changed") {
        QFile file(path);
        // ReadWrite keeps the same file and does not empty it on opening. The short text goes over
        // its beginning, and the resize to the write position, 31 bytes, cuts off the rest.
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write("{\"current\": \"\", \"sessions\": []}");
        QVERIFY(file.resize(file.pos()));
    }
    // Shelved sessions have to be made whole before the edits below, as a shelved one may lack the
    // fields being changed. In the last two rows this must succeed although the path no longer
    // holds their text.
    for (Session& session : sessions)
        QVERIFY(!session.shelved || writer.unshelve(session, {16, {}}));
    sessions[1].script["name"] = "Променен";
    sessions[2].step = 7;
    // Read before the write, which puts the program's own file at this name.
    const QByteArray theirs = contents(path);
    bool wrote = false;
    QString note;
    // Session 0 is left unedited on purpose: its text can be copied, while the two changed ones
    // have to be made anew. The file must come out as one consistent list from both sources.
    QCOMPARE(writer.write(path, sessions, current, &wrote, &note), QString());
    QVERIFY(wrote);
    QCOMPARE(contents(path), qtLayout(sessions, current));
    // Another program's file is kept as it was.
    const QStringList kept = QDir(home.path()).entryList({"sessions.json.changed-*"}, QDir::Files);
    // Interference must leave exactly one kept file and a note about it; an undisturbed save must
    // leave neither.
    QCOMPARE(kept.size(), meanwhile.isEmpty() ? 0 : 1);
    QCOMPARE(note.isEmpty(), meanwhile.isEmpty());
    if (!kept.isEmpty())
        QCOMPARE(contents(home.filePath(kept.first())), theirs);
    // And again from the file just written.
    sessions[0].title = QStringLiteral("още");
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QCOMPARE(contents(path), qtLayout(sessions, current));
}

void SessionsFileTest::readingSideBySideAgreesWithAWholeParse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray a = R"({"id": "demo", "title": "a"})";
    const QByteArray b = R"({"title": "b \" } ] { [ \\", "id": "demo"})";
    QTest::newRow("as written") << qtLayout(threeSessions(), Sessions::demoId);
    QTest::newRow("compact") << "{\"current\":\"demo\",\"sessions\":[" + a + "," + b + "]}";
    QTest::newRow("list first, spaces around")
        << " \r\n\t{ \"sessions\" : [ " + a + " , " + b + " ] , \"current\" : \"demo\" } \n";
    QTest::newRow("brackets and escapes in strings") << "{\"sessions\": [" + b + ", " + b + "]}";
    // The first "sessions" is nested inside "x" and is not the file's list; only a key of the
    // outermost object counts.
    QTest::newRow("other keys with lists")
        << "{\"x\": [{\"sessions\": []}], \"sessions\": [" + a + "], \"y\": {\"z\": [1, \"]\"]}}";
    QTest::newRow("empty list") << QByteArray(R"({"current": "demo", "sessions": [ ]})");
    // With a repeated key the whole parse decides which list counts, and the reader has to pick
    // the same one.
    QTest::newRow("two lists") << "{\"sessions\": [" + a + "], \"sessions\": [" + b + ", " + a + "]}";
    QTest::newRow("second list spelt with an escape")
        << "{\"sessions\": [], \"sessi\\u006fns\": [" + a + "]}";
    QTest::newRow("first list spelt with an escape")
        << "{\"sessi\\u006fns\": [" + a + "], \"sessions\": [" + b + "]}";
    QTest::newRow("only list spelt with an escape") << "{\"\\u0073essions\": [" + a + ", " + b + "]}";
    QTest::newRow("current given twice")
        << "{\"current\": \"x\", \"sessions\": [" + a + "], \"current\": \"demo\"}";
    QTest::newRow("an escape in another key") << "{\"cur\\u0072ent\": \"demo\", \"sessions\": [" + a + "]}";
    QTest::newRow("byte order mark") << "\xef\xbb\xbf{\"sessions\": [" + a + "]}";
    // Well-formed JSON with a real list, so it is not damage; the entries have no id and are
    // dropped.
    QTest::newRow("not objects") << QByteArray(R"({"sessions": [1, "x", [], null]})");
    QTest::newRow("list not a list") << QByteArray(R"({"sessions": {"id": "demo"}})");
    QTest::newRow("no list") << QByteArray(R"({"current": "demo"})");
    // The first 20 bytes of b end inside its title, after an escaped quote, a brace and a bracket,
    // none of which may be taken for the end of the session.
    QTest::newRow("torn inside a session") << "{\"sessions\": [" + a + ", " + b.left(20);
    QTest::newRow("torn after a session") << "{\"sessions\": [" + a + ",";
    QTest::newRow("broken session") << "{\"sessions\": [" + a + ", {\"id\": demo}]}";
    QTest::newRow("garbage after a session") << "{\"sessions\": [" + a + " x, " + a + "]}";
    QTest::newRow("trailing comma") << "{\"sessions\": [" + a + ",]}";
    QTest::newRow("broken outside the list") << "{\"current\": tru, \"sessions\": [" + a + "]}";
    QTest::newRow("garbage after the file") << "{\"sessions\": [" + a + "]} x";
    QTest::newRow("unterminated string") << QByteArray(R"({"sessions": [{"id": "demo}]})");
    QTest::newRow("not an object") << "[" + a + "]";
    QTest::newRow("empty") << QByteArray();
}

void SessionsFileTest::readingSideBySideAgreesWithAWholeParse()
{
    QFETCH(QByteArray, bytes);
    QJsonParseError error;
    const QJsonDocument whole = QJsonDocument::fromJson(bytes, &error);
    // Only an empty object holds nothing; no list or one of another kind is
    // damage (and these files, not laid out as the program writes them,
    // have nothing left to read).
    const QJsonValue list = whole.object().value("sessions");
    // isObject() has to be asked separately: for an array or a failed parse object() is empty, and
    // the last condition alone would pass it as a file holding nothing. So "{}" is not damaged,
    // while a file with only "current" is.
    const bool damaged =
        error.error != QJsonParseError::NoError || !whole.isObject() || !(list.isArray() || whole.object().isEmpty());
    QStringList titles;
    if (!damaged) {
        for (const QJsonValue& value : whole.object().value("sessions").toArray()) {
            // toObject() gives an empty object for a number, a string or null, so such entries end
            // up with an empty id, which is not valid. Two sessions with the same id both stay in
            // the list.
            if (Sessions::isValidId(value.toObject().value("id").toString()))
                titles.append(value.toObject().value("title").toString());
        }
    }

    TempHome home;
    const QString path = home.filePath("sessions.json");
    {
        // The inner block closes the file, which flushes it, before it is read back.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const SessionsFile::Read read = SessionsFile::read(path, {16, {}});
    QCOMPARE(read.damaged, damaged);
    QStringList readTitles;
    for (const Session& s : read.sessions)
        readTitles.append(s.title);
    // Compared as lists, so sessions returned out of order fail too, as they would if parts read
    // side by side were joined wrongly.
    QCOMPARE(readTitles, titles);
    QCOMPARE(read.currentId, damaged ? QString() : whole.object().value("current").toString());
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below belongs to it: a
// class with Q_OBJECT defined in a .cpp file needs its generated code included there.
QTEST_GUILESS_MAIN(SessionsFileTest)
#include "tst_sessionsfile.moc"
