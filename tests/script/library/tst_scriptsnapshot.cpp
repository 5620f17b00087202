/*
 * Checks that ScriptLibrary::snapshot() freezes a script together with the scripts it includes,
 * and that createFunctions() turns loose code into a functions script with a heading. Small
 * sources are built by functions() and method() or taken from the shared fixtures, added to a
 * library under an id, and then frozen by that id. Inside a source, includes go by name, so most
 * checks compare the list of names, in order, that includeNames() draws from the snapshot. Each
 * test fills a library of its own, made without a file path.
 */
#include "script/library/LibraryFixtures.h"
#include "script/library/ScriptLibrary.h"
#include "script/library/ScriptSnapshot.h"

#include <QJsonArray>
#include <QTest>

using Script::ScriptLibrary;
using Script::ScriptSnapshot;

namespace {

// The name between „ and “ in the first line is the one that ВКЛЮЧИ lines refer to, so it has to
// match them letter for letter.
QString functions(const QString& name, const QStringList& includes = {})
{
    QString text = QStringLiteral("ФУНКЦИИ „%1“\n").arg(name);
    for (const QString& include : includes)
        text += QStringLiteral("ВКЛЮЧИ „%1“\n").arg(include);
    return text + QStringLiteral("\nФУНКЦИЯ ф()\n  ВЪРНИ 1\nКРАЙ\n");
}

// With an empty list this gives a method that depends on no other script, which the tests for a
// separately chosen task need.
QString method(const QString& name, const QStringList& includes)
{
    QString text = QStringLiteral("МЕТОД „%1“\nИЗИСКВА МОДЕЛ\n").arg(name);
    for (const QString& include : includes)
        text += QStringLiteral("ВКЛЮЧИ „%1“\n").arg(include);
    return text + QStringLiteral("\nЛОГ 1\n");
}

// Each include is a pair of name and text. Keeping the names in order lets one comparison catch a
// wrong order, a repeat and a missing script.
QStringList includeNames(const ScriptSnapshot& snapshot)
{
    QStringList names;
    for (const auto& include : snapshot.includes)
        names.append(include.first);
    return names;
}

} // namespace

// Freezing a method with what it includes, and the road back: code from a run
// as a new function library.
class ScriptSnapshotTest : public QObject
{
    Q_OBJECT

private slots:
    void includesComeBreadthFirstEachOnce_data();
    void includesComeBreadthFirstEachOnce();
    void failsWithTheIncludeMessage_data();
    void failsWithTheIncludeMessage();
    void libraryNeverIncludesItself();
    void chosenTaskOnlyWithoutOwnTask();
    void takesTheUsersEditedLibrary();
    void jsonRoundTrip();
    void createsFunctionLibraryFromCode();
};

void ScriptSnapshotTest::includesComeBreadthFirstEachOnce_data()
{
    QTest::addColumn<QStringList>("methodIncludes");
    QTest::addColumn<QStringList>("expected");
    // The method includes еволюция directly and сравнение на тест includes it again, yet it is
    // expected once, at its first place.
    QTest::newRow("FunSearch") << QStringList{"кандидати", "еволюция", "сравнение на тест"}
                               << QStringList{"кандидати", "еволюция", "сравнение на тест"};
    // Tells breadth first from depth first: both direct includes come before еволюция, which
    // сравнение на тест brings in. Depth first would put еволюция second.
    QTest::newRow("test comparison first") << QStringList{"сравнение на тест", "кандидати"}
                                           << QStringList{"сравнение на тест", "кандидати", "еволюция"};
}

void ScriptSnapshotTest::includesComeBreadthFirstEachOnce()
{
    QFETCH(QStringList, methodIncludes);
    QFETCH(QStringList, expected);
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:kandidati"), functions(QStringLiteral("кандидати")));
    library.addBuiltin(QStringLiteral("builtin:evolyuciya"), functions(QStringLiteral("еволюция")));
    library.addBuiltin(QStringLiteral("builtin:sravnenie"),
                       functions(QStringLiteral("сравнение на тест"), {QStringLiteral("еволюция")}));
    library.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("FunSearch"), methodIncludes));

    ScriptSnapshot snapshot;
    QString error;
    QVERIFY2(library.snapshot(QStringLiteral("builtin:m"), &snapshot, &error), qPrintable(error));
    QCOMPARE(snapshot.name, QStringLiteral("FunSearch"));
    QCOMPARE(snapshot.text, library.text(QStringLiteral("builtin:m")));
    QCOMPARE(includeNames(snapshot), expected);
    // The second half of the pair is the include's full text, looked up here by name as the
    // heading gives it.
    QCOMPARE(snapshot.includes.at(0).second, library.text(library.findFunctions(expected.at(0))->id));
}

void ScriptSnapshotTest::failsWithTheIncludeMessage_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("taskId");
    QTest::addColumn<QString>("message");
    QTest::newRow("includes a method") << "builtin:includes-method" << ""
                                       << "ВКЛЮЧИ „Друг метод“: „Друг метод“ е метод, а не скрипт с общи функции или задача";
    QTest::newRow("includes nothing known") << "builtin:includes-missing" << ""
                                            << "ВКЛЮЧИ „липсващи“: няма скрипт с общи функции или задача с това име";
    // The method's own include, счупени, is found, and the failure comes one level below it. The
    // message names the script that is missing, not the one that asks for it.
    QTest::newRow("missing deeper down") << "builtin:includes-broken-library" << ""
                                         << "ВКЛЮЧИ „липсващи“: няма скрипт с общи функции или задача с това име";
    QTest::newRow("unknown id") << "няма" << "" << "Скриптът вече го няма в библиотеката.";
    // This id exists but belongs to a functions script, and it gives the same message as a task id
    // that is gone.
    QTest::newRow("chosen task not a task") << "builtin:plain" << "builtin:library"
                                            << "Избраната задача вече я няма в библиотеката.";
    QTest::newRow("chosen task gone") << "builtin:plain" << "изтрита" << "Избраната задача вече я няма в библиотеката.";
}

void ScriptSnapshotTest::failsWithTheIncludeMessage()
{
    QFETCH(QString, id);
    QFETCH(QString, taskId);
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:other"), method(QStringLiteral("Друг метод"), {}));
    library.addBuiltin(QStringLiteral("builtin:library"), functions(QStringLiteral("счупени"), {"липсващи"}));
    library.addBuiltin(QStringLiteral("builtin:includes-method"), method(QStringLiteral("А"), {"Друг метод"}));
    library.addBuiltin(QStringLiteral("builtin:includes-missing"), method(QStringLiteral("Б"), {"липсващи"}));
    library.addBuiltin(QStringLiteral("builtin:includes-broken-library"), method(QStringLiteral("В"), {"счупени"}));
    library.addBuiltin(QStringLiteral("builtin:plain"), method(QStringLiteral("Г"), {}));

    ScriptSnapshot snapshot;
    // A mark to look for afterwards: a failed snapshot() must leave its output alone, so a caller
    // keeps what it had there.
    snapshot.name = QStringLiteral("непокътнат");
    QString error;
    QVERIFY(!library.snapshot(id, &snapshot, &error, taskId));
    // QTEST compares with the "message" column of the current row, so that column needs no QFETCH.
    QTEST(error, "message");
    QCOMPARE(snapshot.name, QStringLiteral("непокътнат"));
}

void ScriptSnapshotTest::libraryNeverIncludesItself()
{
    ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    ScriptSnapshot snapshot;
    // A functions script can be frozen like a method, and nullptr is accepted when the message is
    // not wanted. The expected list leaves out the name of the frozen script itself.
    QVERIFY(library.snapshot(LibraryFixtures::functionsId, &snapshot, nullptr));
    QCOMPARE(includeNames(snapshot), QStringList({"още помощи"}));
}

void ScriptSnapshotTest::chosenTaskOnlyWithoutOwnTask()
{
    ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    // The same task text under another name. The names must differ for the lists below to show
    // which of the two tasks was taken.
    library.addBuiltin(QStringLiteral("builtin:second-task"),
                       LibraryFixtures::read(QStringLiteral("zadacha-opashka.txt"))
                           .replace(QStringLiteral("Подреждане на опашка"), QStringLiteral("Втора опашка")));
    ScriptSnapshot snapshot;
    QVERIFY(library.snapshot(LibraryFixtures::methodId, &snapshot, nullptr, QStringLiteral("builtin:second-task")));
    // The method already includes a task, Подреждане на опашка, so the chosen one is left out and
    // no error is raised.
    QCOMPARE(includeNames(snapshot), QStringList({"помощи за проба", "Подреждане на опашка", "още помощи"}));

    const QString plain = LibraryFixtures::addUser(library, method(QStringLiteral("Без задача"), {"помощи за проба"}));
    QVERIFY(library.snapshot(plain, &snapshot, nullptr, QStringLiteral("builtin:second-task")));
    // Without a task of its own the method gets the chosen one, placed last, after the direct
    // include and what that include brings in.
    QCOMPARE(includeNames(snapshot), QStringList({"помощи за проба", "още помощи", "Втора опашка"}));
    QCOMPARE(snapshot.includes.last().second, library.text(QStringLiteral("builtin:second-task")));
}

void ScriptSnapshotTest::takesTheUsersEditedLibrary()
{
    ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    const QString copy = library.createCopy(LibraryFixtures::functionsId);
    // Adds to the end and leaves the heading as it is, so the method's include, which goes by
    // name, still finds the copy. The copy's text is then taken ahead of the builtin one.
    const QString edited = library.text(copy) + QStringLiteral("\nФУНКЦИЯ нова()\n  ВЪРНИ 2\nКРАЙ\n");
    QVERIFY(library.setText(copy, edited));
    ScriptSnapshot snapshot;
    QVERIFY(library.snapshot(LibraryFixtures::methodId, &snapshot, nullptr));
    QCOMPARE(snapshot.includes.first().second, edited);
}

void ScriptSnapshotTest::jsonRoundTrip()
{
    ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    ScriptSnapshot snapshot;
    QVERIFY(library.snapshot(LibraryFixtures::methodId, &snapshot, nullptr));
    const ScriptSnapshot back = ScriptSnapshot::fromJson(snapshot.toJson());
    QCOMPARE(back.name, snapshot.name);
    QCOMPARE(back.text, snapshot.text);
    QCOMPARE(back.includes, snapshot.includes);

    // Values of the wrong type turn into empty strings and do not drop their entry: the 3 becomes
    // a pair of empty strings, and the object without a text keeps its name. An includes value
    // that is not a list gives no includes.
    const ScriptSnapshot loose = ScriptSnapshot::fromJson(
        QJsonObject{{"name", 5}, {"includes", QJsonArray{QJsonValue(3), QJsonObject{{"name", "н"}}}}});
    QCOMPARE(loose.name, QString());
    QCOMPARE(loose.text, QString());
    QCOMPARE(loose.includes, (QList<QPair<QString, QString>>{{QString(), QString()}, {QStringLiteral("н"), QString()}}));
    QVERIFY(ScriptSnapshot::fromJson(QJsonObject{{"includes", "не е списък"}}).includes.isEmpty());
}

void ScriptSnapshotTest::createsFunctionLibraryFromCode()
{
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:f"), functions(QStringLiteral("Нови функции")));
    // The blank name falls back to Нови функции, which the builtin above already holds, so a 2 is
    // added to it.
    const QString id = library.createFunctions(QStringLiteral("  "), QStringLiteral("Първи ред\nи „втори“ {x}"),
                                               QStringLiteral("\n  ФУНКЦИЯ а()\n  ВЪРНИ 1\nКРАЙ\n\n"));
    // In the description the line break becomes a space, „втори“ becomes 'втори' and {x} becomes
    // (x), which keeps it on one line inside its own „ and “. The code loses its outer white
    // space, keeps its inner indent and ends in one line break.
    QCOMPARE(library.text(id), QStringLiteral("ФУНКЦИИ „Нови функции 2“\nОПИСАНИЕ „Първи ред и 'втори' (x)“\n\n"
                                              "ФУНКЦИЯ а()\n  ВЪРНИ 1\nКРАЙ\n"));
    const Script::ScriptInfo info = library.info(id);
    QVERIFY(info.isFunctions);
    QCOMPARE(info.library, ScriptLibrary::functionsLibrary());
    QCOMPARE(info.errors, 0);
    QVERIFY(info.modified.isValid());

    // Quotes inside a name are replaced in the same way, and an empty description leaves out the
    // ОПИСАНИЕ line.
    const QString plain = library.createFunctions(QStringLiteral("H3: „Метод“"), QString(), QStringLiteral("x("));
    QCOMPARE(library.text(plain), QStringLiteral("ФУНКЦИИ „H3: 'Метод'“\n\nx(\n"));
    // Code that does not parse is still stored as given; the trouble shows in the error count, not
    // as a failed call.
    QVERIFY(library.info(plain).errors > 0);
}

QTEST_GUILESS_MAIN(ScriptSnapshotTest)
#include "tst_scriptsnapshot.moc"
