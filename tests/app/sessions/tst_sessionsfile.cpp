#include "app/sessions/SessionJson.h"
#include "app/sessions/SessionsFile.h"
#include "app/sessions/SessionsFileWriter.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

// sessions.json made from kept per-session texts: byte for byte the layout
// QJsonDocument gives the whole list, and after any change the same file a
// save of every session afresh would write; a save with nothing saved
// changed writes nothing.
class SessionsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void textIsQJsonDocumentsLayout_data();
    void textIsQJsonDocumentsLayout();
    void writerWritesWhatChangedAsAFullSaveWould_data();
    void writerWritesWhatChangedAsAFullSaveWould();
    void failedWriteIsWrittenAgain();
    void preparedTextsAreTheFilesOwn_data();
    void preparedTextsAreTheFilesOwn();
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

Session builtIn(int i)
{
    Session s;
    s.id = Sessions::newId();
    s.title = QStringLiteral("Сесия %1").arg(i);
    s.goal = odd();
    s.provider = QStringLiteral("claude");
    s.constraints = {QStringLiteral("без нов бюджет"), QString()};
    s.goalFiles = {{"a.pdf", "/tmp/a.pdf", 1234567890123}};
    s.created = QDateTime(QDate(2025, 3, 4), QTime(10, 12, 30)).addDays(i);
    s.params = {{"k", 3}, {"ratio", 0.1}, {"big", 1e20}, {"mode", odd()}};
    s.confirmed = {{"tot", true}, {"alg", false}};
    s.extra = {{true, "", "въпрос", "10:15", {{"b.txt", "/tmp/b.txt", 12}}, 0, 1},
               {true, "", "чака отговор", "10:16", {}, 3, 1}};
    s.live = {{"gen", "стъпка", "8", "10:13", false, false, {QVariantMap{{"k", "Статии"}, {"v", "5"}}}},
              {"refl", "още", "", "10:14", false, true, {}}};
    s.details.insert("gen", {{"metrics", QVariantList{}}, {"sections", QVariantList{QVariantMap{}}}});
    s.details.insert("Агент", {{"metrics", QVariantList{1, 2.5, true, QVariant()}}});
    s.answers.insert("gen", {QVariantMap{{"text", "отговор"}, {"time", "10:20"}}});
    s.runStatus = RunStatus::Review;
    s.usage = {{"calls", 42}};
    s.pendingFiles = {QStringLiteral("c.pdf")};
    return s;
}

Session scripted(int i)
{
    Session s = builtIn(i);
    s.scripted = true;
    s.scriptId = QStringLiteral("user-7");
    s.script = {{"name", "Метод"}, {"text", odd()}, {"includes", QJsonArray()}, {"nested", QJsonObject{}}};
    s.dataText = QStringLiteral("a;b\n1;2\n");
    s.nodeBadges = {{"n1", "3 кръга"}, {"n2", ""}};
    s.documents = {QVariantMap{{"name", "Отчет"}, {"text", "# Отчет"}}};
    s.ranking = {{"rows", QVariantList{}}, {"field", "оценка"}};
    s.round = 2;
    return s;
}

Session demo()
{
    Session s;
    s.id = Sessions::demoId;
    s.demo = true;
    s.step = 4;
    s.playing = true;
    return s;
}

QList<Session> threeSessions()
{
    return {builtIn(1), scripted(2), demo()};
}

QByteArray qtLayout(const QList<Session>& sessions, const QString& current)
{
    QJsonArray array;
    for (const Session& s : sessions)
        array.append(SessionJson::toJson(s));
    return QJsonDocument(QJsonObject{{"current", current}, {"sessions", array}}).toJson(QJsonDocument::Indented);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Change = std::function<void(QList<Session>&, QString& current)>;

// What a session's owner may do to the list between two saves.
const QList<std::pair<const char*, Change>>& changes()
{
    static const QList<std::pair<const char*, Change>> table{
        {"title", [](QList<Session>& l, QString&) { l[0].title += u'.'; }},
        {"goal", [](QList<Session>& l, QString&) { l[0].goal.clear(); }},
        {"constraint added", [](QList<Session>& l, QString&) { l[0].constraints.append("ново"); }},
        {"goal file resized", [](QList<Session>& l, QString&) { l[0].goalFiles[0].size = 1; }},
        {"created", [](QList<Session>& l, QString&) { l[0].created = l[0].created.addSecs(1); }},
        {"demo step", [](QList<Session>& l, QString&) { ++l[2].step; }},
        {"demo paused", [](QList<Session>& l, QString&) { l[2].playing = false; }},
        {"parameter", [](QList<Session>& l, QString&) { l[0].params["k"] = 4; }},
        {"confirmed", [](QList<Session>& l, QString&) { l[0].confirmed["alg"] = true; }},
        {"next pick", [](QList<Session>& l, QString&) { l[0].nextPick = "stop"; }},
        {"reply arrives", [](QList<Session>& l, QString&) { l[0].extra[1].pending = 0; }},
        {"message added", [](QList<Session>& l, QString&) { l[0].extra.append({true, "", "нов", "11:00", {}, 0, 2}); }},
        {"step finished", [](QList<Session>& l, QString&) { l[0].live[1].working = false; }},
        {"step text", [](QList<Session>& l, QString&) { l[0].live[0].text += u'!'; }},
        {"step metric", [](QList<Session>& l, QString&) { l[0].live[0].metrics.append(QVariantMap{{"k", "x"}}); }},
        {"details", [](QList<Session>& l, QString&) { l[0].details["gen"]["metrics"] = QVariantList{7}; }},
        {"answer", [](QList<Session>& l, QString&) { l[0].answers["gen"].append(QVariantMap{{"text", "още"}}); }},
        {"run status", [](QList<Session>& l, QString&) { l[0].runStatus = RunStatus::Stopped; }},
        {"error", [](QList<Session>& l, QString&) { l[0].error = "грешка"; }},
        {"usage", [](QList<Session>& l, QString&) { l[0].usage["calls"] = 43; }},
        {"summary", [](QList<Session>& l, QString&) { l[0].summary["leader"] = "H2"; }},
        {"guidance", [](QList<Session>& l, QString&) { l[0].pendingGuidance.append("насока"); }},
        {"hypothesis", [](QList<Session>& l, QString&) { l[0].pendingHypotheses.append("х"); }},
        {"pending file gone", [](QList<Session>& l, QString&) { l[0].pendingFiles.clear(); }},
        {"script", [](QList<Session>& l, QString&) { l[1].script["name"] = "Друг"; }},
        {"task", [](QList<Session>& l, QString&) { l[1].task = "задача"; }},
        {"data", [](QList<Session>& l, QString&) { l[1].dataText.append("3;4\n"); }},
        {"badge", [](QList<Session>& l, QString&) { l[1].nodeBadges["n2"] = "готово"; }},
        {"document", [](QList<Session>& l, QString&) { l[1].documents.clear(); }},
        {"ranking", [](QList<Session>& l, QString&) { l[1].ranking["unit"] = "%"; }},
        {"round", [](QList<Session>& l, QString&) { l[1].round = 3; }},
        {"session made", [](QList<Session>& l, QString&) { l.prepend(builtIn(9)); }},
        {"session deleted", [](QList<Session>& l, QString&) { l.removeAt(1); }},
        {"order", [](QList<Session>& l, QString&) { l.swapItemsAt(0, 2); }},
        {"current", [](QList<Session>& l, QString& current) { current = l[1].id; }},
        {"same title again", [](QList<Session>& l, QString&) { l[0].title = QString(l[0].title); }},
        {"unsaved fields", [](QList<Session>& l, QString&) {
             l[0].selectedNode = "gen";
             l[0].liveHyps.append(1);
             l[1].logs.append(QVariantMap{{"text", "ред"}});
             l[1].progressTexts["n1"] = "1 / 3";
         }},
        {"list copied and back", [](QList<Session>& l, QString&) {
             QList<Session> copy = l;
             l.detach();
             copy[0].title = "x";
         }},
    };
    return table;
}

} // namespace

void SessionsFileTest::textIsQJsonDocumentsLayout_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("current");
    QTest::newRow("built-in, scripted and demo") << 0 << Sessions::demoId;
    QTest::newRow("empty session") << 1 << QString();
    QTest::newRow("no sessions") << 2 << QStringLiteral("x");
    QTest::newRow("odd current id") << 3 << odd();
}

void SessionsFileTest::textIsQJsonDocumentsLayout()
{
    QFETCH(int, list);
    QFETCH(QString, current);
    const QList<Session> sessions =
        QList<QList<Session>>{threeSessions(), {Session()}, {}, {demo()}}.at(list);
    QList<QByteArray> texts;
    for (const Session& s : sessions)
        texts.append(SessionsFile::sessionText(s));
    const QByteArray expected = qtLayout(sessions, current);
    QCOMPARE(SessionsFile::compose(texts, current), expected);

    TempHome home;
    const QString path = home.filePath("sessions.json");
    QCOMPARE(SessionsFile::write(path, sessions, current), QString());
    QCOMPARE(contents(path), expected);
}

void SessionsFileTest::writerWritesWhatChangedAsAFullSaveWould_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("written");
    const QList<std::pair<const char*, Change>>& table = changes();
    for (int i = 0; i < table.size(); ++i) {
        const QByteArray name = table.at(i).first;
        const bool unsaved =
            name == "unsaved fields" || name == "same title again" || name == "list copied and back";
        QTest::newRow(name) << i << !unsaved;
    }
}

void SessionsFileTest::writerWritesWhatChangedAsAFullSaveWould()
{
    QFETCH(int, change);
    QFETCH(bool, written);
    TempHome home;
    const QString path = home.filePath("sessions.json");
    QList<Session> sessions = threeSessions();
    QString current = sessions.first().id;
    QCOMPARE(SessionsFile::write(path, sessions, current), QString());

    // As the store does: the list as read, then saves of what changed.
    SessionsFileWriter writer;
    writer.readFrom(path, sessions, current, true);
    bool wrote = true;
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QVERIFY(!wrote);
    // The first write makes every session's text; the second keeps them.
    sessions[0].error = "първа";
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QVERIFY(wrote);
    QCOMPARE(contents(path), qtLayout(sessions, current));

    const QByteArray marker = "left alone";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(marker);
    }
    changes().at(change).second(sessions, current);
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QCOMPARE(wrote, written);
    QCOMPARE(contents(path), written ? qtLayout(sessions, current) : marker);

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
    QVERIFY(!writer.write(path, sessions, sessions.first().id, &wrote).isEmpty());
    QVERIFY(!wrote);
    QVERIFY(QDir(path).removeRecursively());
    // Nothing changed since, but the file does not hold the list.
    QCOMPARE(writer.write(path, sessions, sessions.first().id, &wrote), QString());
    QVERIFY(wrote);
    QCOMPARE(contents(path), qtLayout(sessions, sessions.first().id));
}

void SessionsFileTest::preparedTextsAreTheFilesOwn_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("prepared") << false;
    QTest::newRow("stopped at once") << true;
}

void SessionsFileTest::preparedTextsAreTheFilesOwn()
{
    // Texts made ahead from the sessions as read, while the list changes.
    QFETCH(bool, stopped);
    TempHome home;
    const QString path = home.filePath("sessions.json");
    QList<Session> sessions = threeSessions();
    const QString current = sessions.first().id;
    QCOMPARE(SessionsFile::write(path, sessions, current), QString());
    SessionsFileWriter writer;
    writer.readFrom(path, sessions, current, true);
    sessions[1].script["name"] = "Променен преди текстовете";
    const std::atomic<bool> stop = stopped;
    writer.prepare(stop);
    sessions[2].step = 7;
    bool wrote = false;
    QCOMPARE(writer.write(path, sessions, current, &wrote), QString());
    QVERIFY(wrote);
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
    QTest::newRow("other keys with lists")
        << "{\"x\": [{\"sessions\": []}], \"sessions\": [" + a + "], \"y\": {\"z\": [1, \"]\"]}}";
    QTest::newRow("empty list") << QByteArray(R"({"current": "demo", "sessions": [ ]})");
    QTest::newRow("two lists") << "{\"sessions\": [" + a + "], \"sessions\": [" + b + ", " + a + "]}";
    QTest::newRow("byte order mark") << "\xef\xbb\xbf{\"sessions\": [" + a + "]}";
    QTest::newRow("not objects") << QByteArray(R"({"sessions": [1, "x", [], null]})");
    QTest::newRow("list not a list") << QByteArray(R"({"sessions": {"id": "demo"}})");
    QTest::newRow("no list") << QByteArray(R"({"current": "demo"})");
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
    const bool damaged = error.error != QJsonParseError::NoError || !whole.isObject() ||
                         !whole.object().value("sessions").isArray();
    QStringList titles;
    if (!damaged) {
        for (const QJsonValue& value : whole.object().value("sessions").toArray()) {
            if (Sessions::isValidId(value.toObject().value("id").toString()))
                titles.append(value.toObject().value("title").toString());
        }
    }

    TempHome home;
    const QString path = home.filePath("sessions.json");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const SessionsFile::Read read = SessionsFile::read(path, {16, {}});
    QCOMPARE(read.damaged, damaged);
    QStringList readTitles;
    for (const Session& s : read.sessions)
        readTitles.append(s.title);
    QCOMPARE(readTitles, titles);
    QCOMPARE(read.currentId, damaged ? QString() : whole.object().value("current").toString());
}

QTEST_GUILESS_MAIN(SessionsFileTest)
#include "tst_sessionsfile.moc"
