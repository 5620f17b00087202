#include "script/library/LibraryFixtures.h"
#include "script/library/ScriptCheck.h"
#include "script/library/ScriptLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using Script::ScriptLibrary;

namespace {

QString method(const QString& name, const QString& line = QStringLiteral("ЛОГ 1"))
{
    return QStringLiteral("МЕТОД „%1“\n\n%2\n").arg(name, line);
}

using LibraryFixtures::readFile;
using LibraryFixtures::writeFile;

} // namespace

// Creating, copying, changing, restoring and deleting user scripts, their
// versions, and scripts.json.
class ScriptEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void continuousEditingKeepsAVersionEveryInterval();
    void keepsAtMostTwentyVersions();
    void restoreKeepsTheCurrentTextAsAVersion();
    void builtinsAndUnknownIdsAreRefused();
    void newScriptsGetUnusedNames();
    void copiesOfBuiltinsShadowAndCopiesOfCopiesAreRenamed();
    void roundTripsThroughTheFile();
    void unchangedTextDoesNotTouchTheFile();
    void everyScriptOfTheFileIsKept_data();
    void everyScriptOfTheFileIsKept();
    void textsThatAreNotAllTextAreKeptAndNamed();
    void lineEndsAreLineFeeds();
    void damagedOrNewerFileIsKeptAside_data();
    void damagedOrNewerFileIsKeptAside();
    void twoDamagedFilesInOneSecondAreBothKept();
    void unreadableFileIsNeverReplaced();
    void failedWriteKeepsTheChangeAndTheMessage();
    void laterWritesNeverPutBackAnOlderFile();
};

void ScriptEditingTest::continuousEditingKeepsAVersionEveryInterval()
{
    ScriptLibrary library;
    LibraryFixtures::ManualClock clock;
    clock.install(library);
    const QDateTime created = clock.time;
    const QString id = library.create();
    for (int second = 1; second <= 300; ++second) {
        clock.advance(1);
        QVERIFY(library.setText(id, method(QStringLiteral("Нов метод"), QStringLiteral("ЛОГ %1").arg(second))));
        if (second < 120)
            QVERIFY(library.versions(id).isEmpty());
    }
    const QList<ScriptLibrary::Version> versions = library.versions(id);
    QCOMPARE(versions.size(), 2);
    // Each kept text is the one in place just before the change that crossed the interval.
    QCOMPARE(versions.at(1).text, method(QStringLiteral("Нов метод"), QStringLiteral("ЛОГ 119")));
    QCOMPARE(versions.at(1).saved, created.addSecs(119));
    QCOMPARE(versions.at(0).text, method(QStringLiteral("Нов метод"), QStringLiteral("ЛОГ 239")));
    QCOMPARE(library.info(id).versions, 2);
}

void ScriptEditingTest::keepsAtMostTwentyVersions()
{
    ScriptLibrary library;
    const QString id = LibraryFixtures::editedScript(library, QStringLiteral("М"), 25);
    const QList<ScriptLibrary::Version> versions = library.versions(id);
    QCOMPARE(versions.size(), ScriptLibrary::MaxVersions);
    QCOMPARE(versions.first().text, method(QStringLiteral("М"), QStringLiteral("ЛОГ 24")));
    QCOMPARE(versions.last().text, method(QStringLiteral("М"), QStringLiteral("ЛОГ 5")));
}

void ScriptEditingTest::restoreKeepsTheCurrentTextAsAVersion()
{
    ScriptLibrary library;
    const QString id = LibraryFixtures::editedScript(library, QStringLiteral("М"), 5);
    // Versions now hold 4, 3, 2, 1 and the template; the text is 5.
    QCOMPARE(library.versions(id).size(), 5);
    const QString restored = library.versions(id).at(3).text;
    QVERIFY(library.restore(id, 3));
    QCOMPARE(library.text(id), restored);
    QCOMPARE(library.versions(id).size(), 6);
    QCOMPARE(library.versions(id).at(0).text, method(QStringLiteral("М"), QStringLiteral("ЛОГ 5")));
    QCOMPARE(library.versions(id).at(4).text, restored);

    // Restoring the text already in place changes nothing.
    QVERIFY(library.restore(id, 4));
    QCOMPARE(library.versions(id).size(), 6);
    QVERIFY(!library.restore(id, 6));
    QVERIFY(!library.restore(id, -1));
}

void ScriptEditingTest::builtinsAndUnknownIdsAreRefused()
{
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("М")));
    for (const QString& id : {QStringLiteral("builtin:m"), QStringLiteral("няма")}) {
        QVERIFY(!library.setText(id, method(QStringLiteral("Друг"))));
        QVERIFY(!library.restore(id, 0));
        QVERIFY(!library.remove(id));
    }
    QCOMPARE(library.createCopy(QStringLiteral("няма")), QString());
    QCOMPARE(library.text(QStringLiteral("builtin:m")), method(QStringLiteral("М")));
}

void ScriptEditingTest::newScriptsGetUnusedNames()
{
    ScriptLibrary library;
    const QString first = library.create();
    QCOMPARE(library.text(first), QStringLiteral("МЕТОД „Нов метод“\n"));
    library.setTemplate(QStringLiteral("МЕТОД „Нов метод“\nОПИСАНИЕ „Нов метод“\n"));
    const QString second = library.create();
    QCOMPARE(library.info(second).name, QStringLiteral("Нов метод 2"));
    QCOMPARE(library.text(second), QStringLiteral("МЕТОД „Нов метод 2“\nОПИСАНИЕ „Нов метод“\n"));
    // Straight quotes are the last pair tried.
    library.setTemplate(QStringLiteral("МЕТОД \"Нов метод\"\n"));
    const QString third = library.create();
    QCOMPARE(library.text(third), QStringLiteral("МЕТОД \"Нов метод 3\"\n"));
    QCOMPARE(library.uniqueName(QStringLiteral("Друго")), QStringLiteral("Друго"));
}

void ScriptEditingTest::copiesOfBuiltinsShadowAndCopiesOfCopiesAreRenamed()
{
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:ai-co-scientist"), method(QStringLiteral("AI co-scientist")));
    const QString copy = library.createCopy(QStringLiteral("builtin:ai-co-scientist"));
    QCOMPARE(library.info(copy).name, QStringLiteral("AI co-scientist"));
    QVERIFY(library.info(copy).replacesBuiltin);
    QCOMPARE(library.scripts().size(), 1);

    const QString second = library.createCopy(copy);
    const QString third = library.createCopy(copy);
    QCOMPARE(library.info(second).name, QStringLiteral("AI co-scientist – копие"));
    QCOMPARE(library.info(third).name, QStringLiteral("AI co-scientist – копие 2"));
    QVERIFY(library.versions(third).isEmpty());

    const QString nameless = library.create();
    library.setText(nameless, QStringLiteral("x = 1\n"));
    QCOMPARE(library.text(library.createCopy(nameless)), QStringLiteral("x = 1\n"));
}

void ScriptEditingTest::roundTripsThroughTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/scripts.json"));
    LibraryFixtures::ManualClock clock;
    ScriptLibrary library(path);
    clock.install(library);
    library.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("М")));
    const QString id = library.create();
    clock.advance(200);
    library.setText(id, method(QStringLiteral("Нов метод"), QStringLiteral("ЛОГ 2")));
    const QString other = library.createCopy(id);
    QVERIFY(library.save());

    const QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
    QCOMPARE(root.value("format").toInt(), 1);
    const QJsonArray scripts = root.value("scripts").toArray();
    QCOMPARE(scripts.size(), 2);
    const QJsonObject first = scripts.at(0).toObject();
    QCOMPARE(first.value("name").toString(), QStringLiteral("Нов метод"));
    QCOMPARE(first.value("modified").toString(), QStringLiteral("2025-03-01T09:18:50.120Z"));
    QCOMPARE(first.value("versions").toArray().at(0).toObject().value("saved").toString(),
             QStringLiteral("2025-03-01T09:15:30.120Z"));

    ScriptLibrary reloaded(path);
    reloaded.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("М")));
    QVERIFY(reloaded.load());
    QCOMPARE(reloaded.entries().size(), 3);
    for (const QString& key : {id, other}) {
        const ScriptLibrary::Entry* before = library.find(key);
        const ScriptLibrary::Entry* after = reloaded.find(key);
        QVERIFY(after);
        QVERIFY(!after->builtin);
        QCOMPARE(after->text, before->text);
        QCOMPARE(after->modified, before->modified);
        QCOMPARE(after->lastVersion, before->lastVersion);
        QCOMPARE(after->versions.size(), before->versions.size());
        QCOMPARE(after->info.name, before->info.name);
    }
    QCOMPARE(reloaded.versions(id).at(0).text, library.versions(id).at(0).text);
}

void ScriptEditingTest::unchangedTextDoesNotTouchTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    ScriptLibrary library(path);
    const QString id = library.create();
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::remove(path));
    QVERIFY(library.setText(id, library.text(id)));
    QVERIFY(!QFile::exists(path));
}

void ScriptEditingTest::everyScriptOfTheFileIsKept_data()
{
    QTest::addColumn<QJsonArray>("scripts");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("message");

    // Every part the program writes is there (a missing one is mended, as
    // scripts.json's own tests show), with a key the reader does not know.
    const QJsonObject first{{"id", "a"},
                            {"text", method(QStringLiteral("Първо"))},
                            {"unknownKey", 1},
                            {"modified", "не е време"},
                            {"lastVersion", ""},
                            {"versions", QJsonArray{}}};
    auto second = [](const QJsonValue& id) {
        QJsonObject object{{"text", method(QStringLiteral("Второ"))},
                           {"modified", ""},
                           {"lastVersion", ""},
                           {"versions", QJsonArray{QJsonObject{{"text", "по-старо"}, {"saved", ""}}}}};
        if (!id.isUndefined())
            object.insert("id", id);
        return object;
    };
    const QString renewed = QStringLiteral(
        "Някои скриптове нямаха собствен идентификатор (липсваше, повтаряше се или беше на вграден скрипт) и "
        "получиха нов; текстовете им са непокътнати. Първоначалният файл е запазен като "
        "„scripts.json.bad-20250301-091530“.");
    const QStringList both{QStringLiteral("Първо"), QStringLiteral("Второ")};

    QTest::newRow("nothing to mend") << QJsonArray{first, second("b")} << both << QString();
    QTest::newRow("a repeated id") << QJsonArray{first, second("a")} << both << renewed;
    QTest::newRow("no id") << QJsonArray{first, second(QJsonValue::Undefined)} << both << renewed;
    QTest::newRow("an empty id") << QJsonArray{first, second("")} << both << renewed;
    QTest::newRow("an id that is not text") << QJsonArray{first, second(7)} << both << renewed;
    QTest::newRow("a built-in's id") << QJsonArray{first, second("builtin:m")} << both << renewed;
    QTest::newRow("an id in the built-ins' form") << QJsonArray{first, second("builtin:drug")} << both << renewed;
    QTest::newRow("elements that hold no script")
        << QJsonArray{first, 5, "текст", QJsonValue::Null, QJsonArray{}} << QStringList{QStringLiteral("Първо")}
        << QStringLiteral("Записи от файла със скриптовете, които не са скриптове, бяха пропуснати. "
                          "Първоначалният файл е запазен като „scripts.json.bad-20250301-091530“.");
    // A text the reader cannot take is never written back empty: the script
    // stays out of the library and whole in the kept file.
    QTest::newRow("texts that are not strings")
        << QJsonArray{first, QJsonObject{{"id", "b"}, {"text", 7}},
                      QJsonObject{{"id", "c"}, {"text", QJsonArray{method(QStringLiteral("Трето"))}}},
                      QJsonObject{{"id", "d"}, {"text", QJsonValue::Null}}}
        << QStringList{QStringLiteral("Първо")}
        << QStringLiteral("Скриптове, чийто текст във файла е повреден или липсва, бяха пропуснати. "
                          "Първоначалният файл е запазен като „scripts.json.bad-20250301-091530“.");
}

void ScriptEditingTest::everyScriptOfTheFileIsKept()
{
    QFETCH(QJsonArray, scripts);
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    const QByteArray original = QJsonDocument(QJsonObject{{"format", 1}, {"scripts", scripts}}).toJson();
    QVERIFY(writeFile(path, original));
    LibraryFixtures::ManualClock clock;
    ScriptLibrary library(path);
    clock.install(library);
    library.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("М")));

    QString error;
    QVERIFY(library.load(&error));
    QCOMPARE(error, message);
    QCOMPARE(library.lastError(), message);
    QCOMPARE(library.info(QStringLiteral("builtin:m")).name, QStringLiteral("М"));
    QStringList loaded;
    QSet<QString> ids;
    for (const ScriptLibrary::Entry& entry : library.entries()) {
        if (entry.builtin)
            continue;
        loaded.append(entry.info.name);
        QVERIFY2(!entry.id.isEmpty() && !entry.id.startsWith(QStringLiteral("builtin:")), qPrintable(entry.id));
        ids.insert(entry.id);
    }
    QCOMPARE(loaded, names);
    QCOMPARE(ids.size(), names.size());
    QCOMPARE(library.find(QStringLiteral("a"))->info.name, QStringLiteral("Първо"));
    QVERIFY(!library.find(QStringLiteral("a"))->modified.isValid());
    if (names.size() > 1)
        QCOMPARE(library.versions(library.entries().last().id).size(), 1);

    const QString aside = dir.filePath(QStringLiteral("scripts.json.bad-20250301-091530"));
    if (message.isEmpty()) {
        QVERIFY(!QFile::exists(aside));
        QCOMPARE(readFile(path), original);
        return;
    }
    // The file as it was is kept; the mended one holds the same ids as the
    // library, so the next start finds nothing to mend.
    QCOMPARE(readFile(aside), original);
    ScriptLibrary again(path);
    again.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("М")));
    QString secondMessage;
    QVERIFY(again.load(&secondMessage));
    QCOMPARE(secondMessage, QString());
    QCOMPARE(again.entries().size(), library.entries().size());
    for (const QString& id : std::as_const(ids))
        QCOMPARE(again.text(id), library.text(id));
}

// NUL, a lone surrogate and bytes that are not UTF-8 in a script's text: the
// text is kept (the bytes as replacement characters, the file as it was kept
// aside), the load says so, and the check names every such place.
void ScriptEditingTest::textsThatAreNotAllTextAreKeptAndNamed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    const QByteArray original = "{\"format\": 1, \"scripts\": ["
                                "{\"id\": \"a\", \"text\": \"МЕТОД „А“\\nх = \\\"а\xff\xfeб\\\"\\n\", "
                                "\"modified\": \"\", \"lastVersion\": \"\", \"versions\": []},"
                                "{\"id\": \"b\", \"text\": \"МЕТОД „Б“\\nх = \\\"а\\u0000б\\ud800\\\"\\n\", "
                                "\"modified\": \"\", \"lastVersion\": \"\", \"versions\": []}]}";
    QVERIFY(writeFile(path, original));
    LibraryFixtures::ManualClock clock;
    ScriptLibrary library(path);
    clock.install(library);
    QString message;
    QVERIFY(library.load(&message));
    QVERIFY2(message.startsWith(QStringLiteral("В текста на някои скриптове има байтове, които не са UTF-8")),
             qPrintable(message));
    QVERIFY2(message.endsWith(QStringLiteral("Първоначалният файл е запазен като „scripts.json.bad-20250301-091530“.")),
             qPrintable(message));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("scripts.json.bad-20250301-091530"))), original);

    const QString a = QStringLiteral("МЕТОД „А“\nх = \"а\uFFFD\uFFFDб\"\n");
    QString b = QStringLiteral("МЕТОД „Б“\nх = \"а") + QChar(0) + QStringLiteral("б") + QChar(0xD800)
        + QStringLiteral("\"\n");
    QCOMPARE(library.text(QStringLiteral("a")), a);
    QCOMPARE(library.text(QStringLiteral("b")), b);

    const auto places = [&library](const QString& id) {
        QStringList found;
        for (const Script::Diagnostic& d :
             Script::ScriptCheck::run(Script::ScriptCheck::prepare(library, id)))
            found.append(QStringLiteral("%1 %2+%3 %4")
                             .arg(d.severity == Script::Diagnostic::Error ? "error" : "warning")
                             .arg(d.offset)
                             .arg(d.length)
                             .arg(d.message.section(u' ', 0, 1)));
        return found;
    };
    QCOMPARE(places("a"), QStringList{QStringLiteral("warning 16+2 знакът „\uFFFD“")});
    QCOMPARE(places("b"), (QStringList{QStringLiteral("error 16+1 знакът NUL"), QStringLiteral("error 18+1 знакът U+D800")}));
    QCOMPARE(library.info(QStringLiteral("b")).errors, 2);

    // The mended file holds every character as the library does, with
    // nothing left to tell.
    ScriptLibrary again(path);
    QString secondMessage;
    QVERIFY(again.load(&secondMessage));
    QCOMPARE(secondMessage, QString());
    QCOMPARE(again.text(QStringLiteral("a")), a);
    QCOMPARE(again.text(QStringLiteral("b")), b);
}

// A CRLF or a lone CR is a line end, as the language reads it, and is held as
// a line feed: in a text given, restored or read from the file.
void ScriptEditingTest::lineEndsAreLineFeeds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    const QByteArray file = "{\"format\": 1, \"scripts\": [{\"id\": \"a\", \"text\": \"МЕТОД „А“\\r\\nЛОГ 1\\rЛОГ 2\\r\\n\", "
                            "\"modified\": \"\", \"lastVersion\": \"\", \"versions\": [{\"text\": \"МЕТОД „А“\\r\\n\", \"saved\": \"\"}]}]}";
    QVERIFY(writeFile(path, file));
    ScriptLibrary library(path);
    library.setVersionInterval(0);
    QVERIFY(library.load());
    QCOMPARE(library.text(QStringLiteral("a")), QStringLiteral("МЕТОД „А“\nЛОГ 1\nЛОГ 2\n"));
    QVERIFY(library.setText(QStringLiteral("a"), QStringLiteral("МЕТОД „А“\r\n\r\nЛОГ 3\r")));
    QCOMPARE(library.text(QStringLiteral("a")), QStringLiteral("МЕТОД „А“\n\nЛОГ 3\n"));
    // The same text with other line ends is no change.
    QCOMPARE(library.versions(QStringLiteral("a")).size(), 2);
    QVERIFY(library.setText(QStringLiteral("a"), QStringLiteral("МЕТОД „А“\r\n\nЛОГ 3\r\n")));
    QCOMPARE(library.versions(QStringLiteral("a")).size(), 2);
    QVERIFY(library.restore(QStringLiteral("a"), 1));
    QCOMPARE(library.text(QStringLiteral("a")), QStringLiteral("МЕТОД „А“\n"));
}

void ScriptEditingTest::damagedOrNewerFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString damaged = QStringLiteral("Файлът със скриптовете е повреден и е запазен като „%1“.");
    QTest::newRow("not JSON") << QByteArray("{\"format\": 1, \"scripts\": [") << damaged;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << damaged;
    QTest::newRow("no format") << QByteArray("{\"scripts\": []}") << damaged;
    QTest::newRow("format 2") << QByteArray("{\"format\": 2, \"scripts\": []}")
                              << QStringLiteral("Скриптовете са записани от по-нова версия на програмата. "
                                                "Файлът е запазен като „%1“.");
}

void ScriptEditingTest::damagedOrNewerFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    QVERIFY(writeFile(path, content));
    LibraryFixtures::ManualClock clock;
    ScriptLibrary library(path);
    clock.install(library);
    library.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("М")));

    QString error;
    QVERIFY(!library.load(&error));
    const QString aside = QStringLiteral("scripts.json.bad-20250301-091530");
    QCOMPARE(error, message.arg(aside));
    QCOMPARE(library.lastError(), error);
    QCOMPARE(library.entries().size(), 1);
    QCOMPARE(readFile(dir.filePath(aside)), content);
    QVERIFY(!QFile::exists(path));

    library.create();
    QCOMPARE(QJsonDocument::fromJson(readFile(path)).object().value("scripts").toArray().size(), 1);
    QCOMPARE(readFile(dir.filePath(aside)), content);
}

void ScriptEditingTest::twoDamagedFilesInOneSecondAreBothKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    LibraryFixtures::ManualClock clock;
    for (const QByteArray& content : {QByteArray("първи"), QByteArray("втори")}) {
        QVERIFY(writeFile(path, content));
        ScriptLibrary library(path);
        clock.install(library);
        QVERIFY(!library.load());
    }
    QCOMPARE(readFile(dir.filePath(QStringLiteral("scripts.json.bad-20250301-091530"))), QByteArray("първи"));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("scripts.json.bad-20250301-091530-2"))), QByteArray("втори"));
}

void ScriptEditingTest::unreadableFileIsNeverReplaced()
{
    QTemporaryDir dir;
    // A folder in the file's place cannot be read as a file, even by root.
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    ScriptLibrary library(path);
    QString error;
    QVERIFY(!library.load(&error));
    QVERIFY2(error.startsWith(QStringLiteral("Скриптовете не могат да се прочетат: ")), qPrintable(error));

    const QString id = library.create();
    QVERIFY(library.contains(id));
    QVERIFY2(library.lastError().startsWith(QStringLiteral("Скриптовете не могат да се запишат: ")),
             qPrintable(library.lastError()));
    QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
}

void ScriptEditingTest::failedWriteKeepsTheChangeAndTheMessage()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain-file")), "x"));
    ScriptLibrary library(dir.filePath(QStringLiteral("plain-file/scripts.json")));
    QVERIFY(library.load());
    const QString id = library.create();
    QVERIFY(library.setText(id, method(QStringLiteral("Променен"))));
    QCOMPARE(library.info(id).name, QStringLiteral("Променен"));
    QVERIFY2(library.lastError().startsWith(QStringLiteral("Скриптовете не могат да се запишат: ")),
             qPrintable(library.lastError()));
    QString message;
    QVERIFY(!library.save(&message));
    QCOMPARE(message, library.lastError());
}

// Writes taken to run elsewhere may run in any order: the file ends with
// the library's latest state, and a write taken before a later one, or
// before a save, is skipped.
void ScriptEditingTest::laterWritesNeverPutBackAnOlderFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    ScriptLibrary library(path);
    const QString id = LibraryFixtures::addUser(library, method(QStringLiteral("Мой")));
    const auto stored = [&path, &id] {
        ScriptLibrary reloaded(path);
        return reloaded.load() ? reloaded.text(id) : QStringLiteral("(unreadable)");
    };
    const ScriptLibrary::Entry* entry = library.find(id);

    QVERIFY(library.setTextUnsaved(id, method(QStringLiteral("Мой"), QStringLiteral("ЛОГ 2")), entry->info));
    QCOMPARE(stored(), method(QStringLiteral("Мой")));
    const ScriptLibrary::Write first = library.writeLater();
    QVERIFY(library.setTextUnsaved(id, method(QStringLiteral("Мой"), QStringLiteral("ЛОГ 3")), entry->info));
    const ScriptLibrary::Write second = library.writeLater();
    QVERIFY(second(nullptr));
    QVERIFY(first(nullptr));
    QCOMPARE(stored(), method(QStringLiteral("Мой"), QStringLiteral("ЛОГ 3")));

    QVERIFY(library.setTextUnsaved(id, method(QStringLiteral("Мой"), QStringLiteral("ЛОГ 4")), entry->info));
    const ScriptLibrary::Write beforeSave = library.writeLater();
    QVERIFY(library.setText(id, method(QStringLiteral("Мой"), QStringLiteral("ЛОГ 5"))));
    QVERIFY(beforeSave(nullptr));
    QCOMPARE(stored(), method(QStringLiteral("Мой"), QStringLiteral("ЛОГ 5")));
}

QTEST_GUILESS_MAIN(ScriptEditingTest)
#include "tst_scriptediting.moc"
