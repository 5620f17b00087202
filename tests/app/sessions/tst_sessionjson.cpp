/*
 * Builds sessions in memory, turns them into JSON with SessionJson, reads them back with a fixed
 * ReadContext and compares the result. The built-in sample session is the shared starting point:
 * tests copy it, add unsaved, scripted, chat or replay state, and check what returns from the
 * round trip. Two tests also run the text writer and parse its output, since it has to agree with
 * toJson. The two table-driven tests start from small hand-made JSON instead and check both the
 * value read and the flag telling that the file must be written again. No test touches the disk or
 * depends on another having run.
 */
#include "app/sessions/EarlierRun.h"
#include "app/sessions/IndentedJson.h"
#include "app/sessions/SessionJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

// A session's JSON form and its reading back: what survives, what does not,
// and the fix-ups that make a saved session safe to show after a restart.
class SessionJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void builtInSessionSurvivesARoundTrip();
    void scriptedSessionKeepsItsSavedStateOnly();
    void builtInJsonHasNoScriptKeys();
    void unansweredQuestionComesBackMarked();
    void replayIsWrittenAsShown();
    // Qt Test pairs a slot with the one of the same name ending in _data: fixUps runs once for
    // each row that fixUps_data adds. Renaming one without the other breaks the pairing.
    void fixUps_data();
    void fixUps();
    void statusAsReadAndWritten_data();
    void statusAsReadAndWritten();
};

namespace {

using Sessions::Session;

// Serves both as the sample's parameters and as the reader's defaults. The expected 15 for a
// missing wCost in fixUps_data comes from here, so changing a weight changes that row too.
const QVariantMap defaults{{"k", 3}, {"b", 2}, {"wNov", 30}, {"wTest", 30}, {"wApp", 25}, {"wCost", 15}};
// The 16 bounds a demo session's step: a saved 99 reads back as 15, the last index below it. The
// clamping row in fixUps_data has to follow this number.
const SessionJson::ReadContext context{16, defaults};

// The values are picked to pass through the reader unaltered, so that a plain comparison works: no
// step is working, confirmed has its three keys, and the status is one that survives a restart. A
// field set here to something the reader fixes up would make the round trip fail for the wrong
// reason.
Session builtIn()
{
    Session s;
    s.id = QStringLiteral("0b7f8a2c-5d1e-4c3b-9a6f-2e8d7c1b4a90");
    s.title = QStringLiteral("Шум в парка");
    s.goal = QStringLiteral("Да се намали шумът");
    s.provider = QStringLiteral("claude");
    s.model = QStringLiteral("claude-test");
    s.constraints = {QStringLiteral("без нови сгради"), QStringLiteral("до 2 години")};
    // The size is far beyond 32 bits but below 2^53, so a JSON number held as a double keeps it
    // exactly, while narrowing it to a 32-bit int anywhere on the way would show.
    s.goalFiles = {{"a.pdf", "/tmp/a.pdf", 1234567890123}};
    // Whole seconds only, so the comparison does not depend on milliseconds surviving in the JSON.
    s.created = QDateTime(QDate(2025, 3, 4), QTime(10, 12, 30));
    // A missing loop reads as true, so only false can show that the key was really written and
    // read.
    s.loop = false;
    s.params = defaults;
    s.params.insert("mode", QStringLiteral("Бърз"));
    // A built-in session gets missing keys among these three filled in as false on reading. With
    // all of them present, nothing is added and the maps compare equal.
    s.confirmed = {{"tot", true}, {"alg", false}, {"crit", true}};
    s.nextPick = QStringLiteral("edit");
    // The last two numbers of an entry are pending and at. Pending stays 0 because an entry with a
    // reply still awaited is left out of the JSON.
    s.extra = {{true, "", "въпрос", "10:15", {{"b.txt", "/tmp/b.txt", 12}}, 0, 2},
               {false, "supervisor", "отговор", "10:16", {}, 0, 2}};
    // The two bools are user and working, in that order. Working is false in both steps, since the
    // reader drops a step that was still at work.
    s.live = {{"goal", "цел", "1 цел", "10:13", false, false, {QVariantMap{{"k", "Статии"}, {"v", "5"}}}},
              {"loop", "моя хипотеза", "", "10:14", true, false, {}}};
    s.details.insert("gen", {{"metrics", QVariantList{QVariantMap{{"k", "Хипотези"}, {"v", "8"}}}},
                             {"sections", QVariantList{QVariantMap{{"h", "Дърво"}, {"items", QVariantList{}}}}}});
    s.answers.insert("gen", {QVariantMap{{"text", "първи"}, {"time", "10:20"}}});
    s.runStatus = RunStatus::Review;
    s.error = QStringLiteral("стара грешка");
    // QVariant compares numbers by value, so 42 still matches if JSON hands it back as another
    // numeric type.
    s.usage = {{"type", "usage"}, {"calls", 42}, {"openAlexSearches", 7}};
    s.summary = {{"type", "finished"}, {"cycle", 2}, {"leader", "H3"}};
    s.pendingGuidance = {QStringLiteral("насока")};
    s.pendingHypotheses = {QStringLiteral("хипотеза")};
    s.pendingFiles = {QStringLiteral("c.pdf")};
    return s;
}

// Saved fields compared one by one, so a failure names the field.
void compareSaved(const Session& a, const Session& b)
{
    // A failing QCOMPARE returns from this helper alone. The calling test is marked as failed but
    // goes on with its next line.
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.title, b.title);
    QCOMPARE(a.goal, b.goal);
    QCOMPARE(a.provider, b.provider);
    QCOMPARE(a.model, b.model);
    QCOMPARE(a.constraints, b.constraints);
    // The sizes are compared before the loop because a mismatch returns here; otherwise b could be
    // indexed past its end. The same holds for extra and live below.
    QCOMPARE(a.goalFiles.size(), b.goalFiles.size());
    for (int i = 0; i < a.goalFiles.size(); ++i) {
        QCOMPARE(a.goalFiles[i].name, b.goalFiles[i].name);
        QCOMPARE(a.goalFiles[i].path, b.goalFiles[i].path);
        QCOMPARE(a.goalFiles[i].size, b.goalFiles[i].size);
    }
    QCOMPARE(a.created, b.created);
    QCOMPARE(a.demo, b.demo);
    QCOMPARE(a.loop, b.loop);
    QCOMPARE(a.step, b.step);
    QCOMPARE(a.playing, b.playing);
    QCOMPARE(a.params, b.params);
    QCOMPARE(a.confirmed, b.confirmed);
    QCOMPARE(a.nextPick, b.nextPick);
    QCOMPARE(a.extra.size(), b.extra.size());
    for (int i = 0; i < a.extra.size(); ++i) {
        QCOMPARE(a.extra[i].user, b.extra[i].user);
        QCOMPARE(a.extra[i].node, b.extra[i].node);
        QCOMPARE(a.extra[i].text, b.extra[i].text);
        QCOMPARE(a.extra[i].time, b.extra[i].time);
        QCOMPARE(a.extra[i].files.size(), b.extra[i].files.size());
        QCOMPARE(a.extra[i].at, b.extra[i].at);
    }
    QCOMPARE(a.live.size(), b.live.size());
    for (int i = 0; i < a.live.size(); ++i) {
        QCOMPARE(a.live[i].node, b.live[i].node);
        QCOMPARE(a.live[i].text, b.live[i].text);
        QCOMPARE(a.live[i].badge, b.live[i].badge);
        QCOMPARE(a.live[i].time, b.live[i].time);
        QCOMPARE(a.live[i].user, b.live[i].user);
        QCOMPARE(a.live[i].metrics, b.live[i].metrics);
    }
    QCOMPARE(a.details, b.details);
    QCOMPARE(a.answers, b.answers);
    QCOMPARE(a.runStatus, b.runStatus);
    QCOMPARE(a.error, b.error);
    QCOMPARE(a.usage, b.usage);
    QCOMPARE(a.summary, b.summary);
    QCOMPARE(a.pendingGuidance, b.pendingGuidance);
    QCOMPARE(a.pendingHypotheses, b.pendingHypotheses);
    QCOMPARE(a.pendingFiles, b.pendingFiles);
}

} // namespace

void SessionJsonTest::builtInSessionSurvivesARoundTrip()
{
    Session s = builtIn();
    // These fields get values other than their defaults, so finding them empty or zero afterwards
    // proves that the round trip dropped them.
    s.selectedNode = QStringLiteral("gen");
    s.liveHyps = {QVariantMap{{"id", "H1"}}};
    s.liveCycle = 3;
    s.liveAt = QDateTime::currentDateTime();
    // A reply still awaited is not saved.
    Sessions::ChatEntry awaited;
    awaited.node = QStringLiteral("supervisor");
    // A pending other than 0 marks the reply as awaited. Were this entry written, extra would come
    // back with three entries instead of two and compareSaved would fail.
    awaited.pending = 7;
    s.extra.append(awaited);
    const Session back = SessionJson::fromJson(SessionJson::toJson(s), context);
    // The comparison is with a fresh sample, not with s, because s now carries the awaited entry
    // that must not come back.
    compareSaved(back, builtIn());
    // What is not saved starts at its default.
    QVERIFY(back.selectedNode.isEmpty());
    QVERIFY(back.liveHyps.isEmpty());
    QCOMPARE(back.liveCycle, 0);
    QVERIFY(!back.liveAt.isValid());
}

void SessionJsonTest::scriptedSessionKeepsItsSavedStateOnly()
{
    Session s = builtIn();
    // Neither map uses the built-in keys, so defaults merged in by mistake would show: params has
    // to come back as n alone, and confirmed without tot, alg and crit filled in.
    s.params = {{"n", 4}};
    s.confirmed = {{"g0", true}, {"g2", false}};
    // This flag is what makes the reader take the script fields. Without it they are ignored even
    // when present, as builtInJsonHasNoScriptKeys shows.
    s.scripted = true;
    s.scriptId = QStringLiteral("user-7");
    s.script = {{"name", "Метод"}, {"text", "МЕТОД „Метод“"}, {"includes", QJsonArray()}};
    s.task = QStringLiteral("Задача T");
    s.dataName = QStringLiteral("data.csv");
    s.dataText = QStringLiteral("a;b\n1;2\n");
    s.goalEmpty = true;
    s.nodeBadges = {{"n1", "3 кръга"}, {"n2", ""}};
    s.documents = {QVariantMap{{"name", "Отчет"}, {"text", "# Отчет\nтекст"}}};
    s.ranking = {{"rows", QVariantList{}}, {"field", "оценка"}, {"unit", "%"}};
    s.round = 2;
    s.rounds = 5;
    // The next four fields belong to the moment of the run. They are filled here so that their
    // being empty after reading means they were not carried over.
    s.ask = {{"type", "ask"}, {"node", "n1"}, {"text", "?"}};
    s.limit = {{"type", "limit"}, {"calls", 300}, {"limit", 300}};
    s.progressTexts = {{"n1", "3 / 10"}};
    s.logs = {QVariantMap{{"line", 1}, {"text", "ред"}, {"time", "10:00"}}};

    const Session back = SessionJson::fromJson(SessionJson::toJson(s), context);
    QVERIFY(back.scripted);
    QCOMPARE(back.scriptId, s.scriptId);
    QCOMPARE(back.script, s.script);
    QCOMPARE(back.task, s.task);
    QCOMPARE(back.dataName, s.dataName);
    QCOMPARE(back.dataText, s.dataText);
    QVERIFY(back.goalEmpty);
    QCOMPARE(back.nodeBadges, s.nodeBadges);
    QCOMPARE(back.documents, s.documents);
    QCOMPARE(back.ranking, s.ranking);
    QCOMPARE(back.round, 2);
    QCOMPARE(back.rounds, 5);
    // A script's own parameters come back without the built-in defaults.
    QCOMPARE(back.params, s.params);
    QCOMPARE(back.confirmed, s.confirmed);
    QVERIFY(back.ask.isEmpty());
    QVERIFY(back.limit.isEmpty());
    QVERIFY(back.progressTexts.isEmpty());
    QVERIFY(back.logs.isEmpty());
}

void SessionJsonTest::builtInJsonHasNoScriptKeys()
{
    QJsonObject json = SessionJson::toJson(builtIn());
    for (const char* key : {"scripted", "scriptId", "script", "task", "dataName", "dataText", "goalEmpty",
                            "nodeBadges", "documents", "ranking", "round", "rounds"})
        QVERIFY2(!json.contains(key), key);
    // Pins the number of top-level keys of a built-in session. A newly saved field changes it, so
    // the number has to be raised together with the writer, and compareSaved should get the field
    // too.
    QCOMPARE(json.size(), 26);
    // Script keys put in by hand, without the scripted flag: the reader must leave them alone
    // rather than take the session for a scripted one.
    json.insert("scriptId", "user-1");
    json.insert("dataText", "a;b");
    const Session back = SessionJson::fromJson(json, context);
    QVERIFY(!back.scripted);
    QVERIFY(back.scriptId.isEmpty());
    QVERIFY(back.dataText.isEmpty());
}

// A question saved while its reply was awaited (the program quit or died
// then) comes back as left unanswered; every other entry is written as
// before, without the mark, and files without it read as unmarked.
void SessionJsonTest::unansweredQuestionComesBackMarked()
{
    Session s = builtIn();
    Sessions::ChatEntry question{true, "", "Какво следва?", "10:17", {}, 0, 2};
    question.unanswered = true;
    // The same 7 is the pending of the reply below and ties the question to it. While asking is
    // set, leftUnanswered is false even though unanswered is already true.
    question.asking = 7;
    Sessions::ChatEntry awaited{false, "supervisor", "", "10:17", {}, 7, 2};
    s.extra << question << awaited;
    QVERIFY(!Sessions::leftUnanswered(s.extra.at(2))); // its reply is still awaited here

    const QJsonObject json = SessionJson::toJson(s);
    QByteArray text;
    IndentedJson out(text);
    // writeText is a second writer beside toJson, so a change to the saved form has to be made in
    // both. Parsing the text and comparing objects ignores indentation and key order.
    SessionJson::writeText(out, s, 0);
    // The file's text says what toJson says.
    QCOMPARE(QJsonDocument::fromJson(text).object(), json);
    const QJsonArray extra = json.value("extra").toArray();
    // Two entries from the sample plus the question; the awaited reply is left out.
    QCOMPARE(extra.size(), 3);
    // QJsonObject::keys() returns sorted keys, so this list must stay in alphabetical order.
    const QStringList plainKeys{"at", "files", "node", "text", "time", "user"};
    QCOMPARE(extra.at(0).toObject().keys(), plainKeys);
    QCOMPARE(extra.at(1).toObject().keys(), plainKeys);
    QCOMPARE(extra.at(2).toObject().value("unanswered"), QJsonValue(true));

    const Session back = SessionJson::fromJson(json, context);
    QCOMPARE(back.extra.size(), 3);
    QVERIFY(!Sessions::leftUnanswered(back.extra.at(0)));
    QVERIFY(!Sessions::leftUnanswered(back.extra.at(1)));
    QVERIFY(Sessions::leftUnanswered(back.extra.at(2)));
    // The number tied the question to a reply that no longer exists after a restart. Once it is
    // back at 0, the saved mark alone makes leftUnanswered true.
    QCOMPARE(back.extra.at(2).asking, 0);
    QCOMPARE(back.extra.at(2).text, "Какво следва?");

    // A file written before the mark existed: the same question, unmarked.
    QJsonObject old = json;
    QJsonArray oldExtra = extra;
    // Qt's JSON values are copies, so changing the entry does not reach the array or the object
    // holding it. Each level is put back in turn.
    QJsonObject plain = oldExtra.at(2).toObject();
    plain.remove("unanswered");
    oldExtra.replace(2, plain);
    old.insert("extra", oldExtra);
    QVERIFY(!Sessions::leftUnanswered(SessionJson::fromJson(old, context).extra.at(2)));
}

// A resumed run replaying what its earlier run showed is written as the
// chat shows it: the earlier steps and words not met yet, and what the run
// does beyond them; a crash in the replay loses none of them, and while the
// replay meets them again the file holds the same.
void SessionJsonTest::replayIsWrittenAsShown()
{
    Session s = builtIn();
    s.runStatus = RunStatus::Running;
    s.answers.insert("", {QVariantMap{{"text", "Начало"}, {"time", "10:12"}, {"at", 0}, {"after", 0}}});
    // Copied before EarlierRun::begin changes s, so it keeps the steps and answers that the replay
    // is measured against.
    const Session before = s;
    const QJsonObject earlier = SessionJson::toJson(before);
    EarlierRun::begin(s);
    QVERIFY(SessionJson::sameSaved(before, before));
    QVERIFY(!SessionJson::sameSaved(before, s)); // written again, as it was

    // Gives the toJson form after checking that the text writer agrees. The check sits in a lambda
    // of its own, called at once, because a failing QCOMPARE does a plain return, which does not
    // compile in a lambda returning a QJsonObject.
    const auto written = [](const Session& session) {
        const QJsonObject json = SessionJson::toJson(session);
        QByteArray text;
        IndentedJson out(text);
        SessionJson::writeText(out, session, 0);
        // The file's text says what toJson says.
        [&] { QCOMPARE(QJsonDocument::fromJson(text).object(), json); }();
        return json;
    };
    // Right after begin, with no step met again yet, the earlier steps and answers must already be
    // in what is written.
    QCOMPARE(written(s).value("live"), earlier.value("live"));
    QCOMPARE(written(s).value("answers"), earlier.value("answers"));

    // The first step met again, a second at work: the earlier second stands.
    s.live = {before.live.at(0), {"gen", "генерирам", "", "11:00", false, true, {}}};
    s.answers.insert("", before.answers.value(""));
    QCOMPARE(written(s).value("live"), earlier.value("live"));
    QCOMPARE(written(s).value("answers"), earlier.value("answers"));
    // Beyond the earlier steps, what the run does now is written after them.
    s.live.append({"refl", "рецензирам", "", "11:01", false, true, {}});
    // Two earlier steps and the new third one make 3. The unfinished gen step at index 1 is not
    // written, as the earlier step in that place still stands for it.
    const QJsonArray live = written(s).value("live").toArray();
    QCOMPARE(live.size(), 3);
    QCOMPARE(live.at(2).toObject().value("text"), QJsonValue("рецензирам"));
    // Read back after a crash: the earlier steps, without the unfinished one.
    const Session back = SessionJson::fromJson(written(s), context);
    // Three steps were written, but the third was still working and the reader drops it, which
    // leaves the two earlier ones.
    QCOMPARE(back.live.size(), 2);
    QCOMPARE(back.live.at(1).text, before.live.at(1).text);
}

void SessionJsonTest::fixUps_data()
{
    // Each row holds the JSON to read, the name of the value to look at, what it must be, and
    // whether the reader must report a change. Filling in a missing key does not count as a
    // change, while dropping a step, clamping a demo step or stopping a run does.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("amended"); // read otherwise than the file says, so the file is written again

    QTest::newRow("working step dropped")
        << QByteArray(R"({"live": [{"node": "gen"}, {"node": "refl", "working": true}]})") << "live"
        << QVariant(1) << true;
    QTest::newRow("demo step clamped to the last")
        << QByteArray(R"({"demo": true, "step": 99})") << "step" << QVariant(15) << true;
    QTest::newRow("negative demo step") << QByteArray(R"({"demo": true, "step": -4})") << "step" << QVariant(0) << true;
    // Without demo the saved step is ignored and reads as 0, and this is not reported as a change,
    // unlike the clamped demo steps above.
    QTest::newRow("other session's step") << QByteArray(R"({"step": 5})") << "step" << QVariant(0) << false;
    QTest::newRow("missing weight from defaults")
        << QByteArray(R"({"params": {"wNov": 40}})") << "wCost" << QVariant(15) << false;
    QTest::newRow("saved weight kept") << QByteArray(R"({"params": {"wNov": 40}})") << "wNov" << QVariant(40) << false;
    QTest::newRow("confirmed filled in")
        << QByteArray(R"({"confirmed": {"tot": true}})") << "confirmed"
        << QVariant(QVariantMap{{"tot", true}, {"alg", false}, {"crit", false}}) << false;
    // Values of other types are turned into bools: the number 1 and the text "true" give true, 0
    // gives false.
    QTest::newRow("confirmed as bools")
        << QByteArray(R"({"confirmed": {"tot": 1, "alg": "true", "crit": 0}})") << "confirmed"
        << QVariant(QVariantMap{{"tot", true}, {"alg", true}, {"crit", false}}) << false;
    QTest::newRow("loop by default") << QByteArray("{}") << "loop" << QVariant(true) << false;
    QTest::newRow("idle by default") << QByteArray("{}") << "runStatus" << QVariant("idle") << false;
    QTest::newRow("running comes back stopped")
        << QByteArray(R"({"runStatus": "running"})") << "runStatus" << QVariant("stopped") << true;
    QTest::newRow("paused comes back stopped")
        << QByteArray(R"({"runStatus": "paused"})") << "runStatus" << QVariant("stopped") << true;
    QTest::newRow("review kept") << QByteArray(R"({"runStatus": "review"})") << "runStatus" << QVariant("review") << false;
    QTest::newRow("chat entry without at")
        << QByteArray(R"({"extra": [{"user": true, "text": "q"}]})") << "at" << QVariant(-1) << false;
    // The expected value is what isValid() returns, not a date: unreadable text gives an invalid
    // created.
    QTest::newRow("unparsable date") << QByteArray(R"({"created": "вчера"})") << "created" << QVariant(false) << false;
}

void SessionJsonTest::fixUps()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QFETCH(bool, amended);
    // Starts as the opposite of what is expected, so the test fails if fromJson leaves the flag
    // untouched instead of setting it either way.
    bool wasAmended = !amended;
    const Session s = SessionJson::fromJson(QJsonDocument::fromJson(json).object(), context, &wasAmended);
    QCOMPARE(wasAmended, amended);
    // A field name without a branch of its own is looked up in params, which is how the wCost and
    // wNov rows work.
    QVariant actual;
    if (field == u"live")
        actual = int(s.live.size());
    else if (field == u"step")
        actual = s.step;
    else if (field == u"confirmed")
        actual = s.confirmed;
    else if (field == u"loop")
        actual = s.loop;
    else if (field == u"runStatus")
        actual = RunStatuses::text(s.runStatus);
    else if (field == u"at")
        actual = s.extra.value(0).at;
    else if (field == u"created")
        actual = s.created.isValid();
    else
        actual = s.params.value(field);
    QCOMPARE(actual, expected);
    // first() needs a list that is not empty; the comparison above has already made sure of one
    // step.
    if (field == u"live")
        QVERIFY(!s.live.first().working);
}

void SessionJsonTest::statusAsReadAndWritten_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("refused");
    QTest::newRow("idle") << QJsonValue("idle") << "idle" << false;
    QTest::newRow("stopped") << QJsonValue("stopped") << "stopped" << false;
    QTest::newRow("error") << QJsonValue("error") << "error" << false;
    QTest::newRow("review") << QJsonValue("review") << "review" << false;
    // No engine runs after a restart.
    QTest::newRow("running") << QJsonValue("running") << "stopped" << false;
    QTest::newRow("paused") << QJsonValue("paused") << "stopped" << false;
    // Undefined stands for a file without the key, which reads as idle, unlike an empty text,
    // which is refused and reads as stopped.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "idle" << false;
    // A word the sessions do not know is not kept: the run reads as stopped,
    // so it can be played again, and the file is written with that.
    QTest::newRow("a view's word") << QJsonValue("queued") << "stopped" << true;
    QTest::newRow("another case") << QJsonValue("Review") << "stopped" << true;
    QTest::newRow("empty") << QJsonValue("") << "stopped" << true;
}

void SessionJsonTest::statusAsReadAndWritten()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QString, written);
    QFETCH(bool, refused);
    QJsonObject o{{"id", "x1"}};
    // Leaves the key out altogether for the "missing" row.
    if (!stored.isUndefined())
        o.insert("runStatus", stored);
    // Qt Test fails a test whose announced message never comes, so a refused word must give this
    // warning, with the session's id in it.
    if (refused)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Сесия x1: непознато състояние на изпълнението „.*“ се чете като спряно$"));
    bool amended = false;
    const Session s = SessionJson::fromJson(o, context, &amended);
    QCOMPARE(RunStatuses::text(s.runStatus), written);
    // Read otherwise than saved: the file is written again.
    QCOMPARE(amended, written != stored.toString(QStringLiteral("idle")));
    QCOMPARE(SessionJson::toJson(s).value("runStatus").toString(), written);
}

// No application object is created, so code under test here cannot rely on a running event loop.
QTEST_APPLESS_MAIN(SessionJsonTest)
#include "tst_sessionjson.moc"
