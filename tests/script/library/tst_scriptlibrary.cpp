/*
 * Qt Test cases that feed small Bulgarian script texts into a ScriptLibrary and check what it
 * reports: order of entries, facts parsed from headers, hiding of built-ins by user scripts, and
 * lookup of included names. Each case builds its own library, so nothing carries over between
 * them. Texts come from the two local builders or from LibraryFixtures, go in as built-in or user
 * scripts, and are checked through the library's query methods. Only the first and last cases go
 * through real files, in a temporary directory; the last also narrows the global thread pool and
 * puts it back.
 */
#include "script/library/LibraryFixtures.h"
#include "script/library/ScriptLibrary.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

using Script::ScriptInfo;
using Script::ScriptLibrary;

namespace {

// Keeps the order of the input, so comparing the result checks the sorting as well as the
// membership.
QStringList idsOf(const QList<ScriptInfo>& infos)
{
    QStringList ids;
    for (const ScriptInfo& info : infos)
        ids.append(info.id);
    return ids;
}

QStringList namesOf(const QList<ScriptInfo>& infos)
{
    QStringList names;
    for (const ScriptInfo& info : infos)
        names.append(info.name);
    return names;
}

// Builds a minimal method script. An empty library or requirements argument leaves its header line
// out altogether, which is how the cases reach the default library. The blank line before the body
// ends the header: method("М", {}, "МОДЕЛ; ДАННИ") gives a name line, a requirements line, a blank
// line and one log statement.
QString method(const QString& name, const QString& library = QString(), const QString& requirements = QString())
{
    QString text = QStringLiteral("МЕТОД „%1“\n").arg(name);
    if (!library.isEmpty())
        text += QStringLiteral("БИБЛИОТЕКА „%1“\n").arg(library);
    if (!requirements.isEmpty())
        text += QStringLiteral("ИЗИСКВА %1\n").arg(requirements);
    return text + QStringLiteral("\nЛОГ „готово“\n");
}

// The body is appended after the name is substituted, so a percent sign in it is never taken for a
// placeholder.
QString functions(const QString& name, const QString& body = QStringLiteral("ФУНКЦИЯ едно()\n  ВЪРНИ 1\nКРАЙ\n"))
{
    return QStringLiteral("ФУНКЦИИ „%1“\n\n").arg(name) + body;
}

} // namespace

// The catalogue: built-in and user scripts, their header facts, the lists the
// interface shows and the resolution of included names.
class ScriptLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void loadsBuiltinsInCodeUnitOrder();
    void builtinsStayAheadOfUserScripts();
    // The _data suffix makes Qt Test run this slot to fill the table for headerFacts, which then
    // runs once per row.
    void headerFacts_data();
    void headerFacts();
    void userMethodHidesBuiltinOfSameNameAndKind();
    void librariesInFixedThenLocaleOrder();
    void schemaOnlyMethodsListedLast();
    void includeResolvesToNewestUserScript();
    void ownTaskIsTheFirstIncludeThatIsATask();
    void tasksLeaveOutShadowedBuiltins();
    void unknownIdsGiveEmptyAnswers();
    void readsOnAOneThreadPool();
};

void ScriptLibraryTest::loadsBuiltinsInCodeUnitOrder()
{
    QTemporaryDir dir;
    // Must return void, because QVERIFY expands to a bare return on failure. The file closes when
    // the lambda ends, so its contents are on disk before the library reads the directory.
    auto write = [&dir](const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The order expected below follows whole file names, not ids. "ai-scientist-v2.txt" and
    // "ai-scientist.txt" first differ after "ai-scientist", where '-' (0x2D) sorts before '.'
    // (0x2E), so v2 comes first. Sorted by id, the shorter one would lead, as it does in the order
    // of writing here.
    write(QStringLiteral("ai-scientist.txt"), "МЕТОД „The AI Scientist“\n");
    write(QStringLiteral("ai-scientist-v2.txt"), "МЕТОД „The AI Scientist-v2“\n");
    write(QStringLiteral("turniri.txt"), "ФУНКЦИИ „турнири“\n");
    // Neither this file, with its other extension, nor the directory named like a script may be
    // loaded, so the count stays at 3.
    write(QStringLiteral("nov-skript.template"), "МЕТОД „Нов метод“\n");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("papka.txt")));

    ScriptLibrary library;
    QCOMPARE(library.loadBuiltins(dir.path()), 3);
    QStringList ids;
    for (const ScriptLibrary::Entry& entry : library.entries()) {
        ids.append(entry.id);
        QVERIFY(entry.builtin);
        QVERIFY(!entry.modified.isValid());
        QVERIFY(entry.versions.isEmpty());
    }
    QCOMPARE(ids, QStringList({"builtin:ai-scientist-v2", "builtin:ai-scientist", "builtin:turniri"}));
    QCOMPARE(library.info(QStringLiteral("builtin:turniri")).name, QStringLiteral("турнири"));
    // The file names no library; a function script then falls into the shared functions library.
    QCOMPARE(library.info(QStringLiteral("builtin:turniri")).library, ScriptLibrary::functionsLibrary());
}

void ScriptLibraryTest::builtinsStayAheadOfUserScripts()
{
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:a"), method(QStringLiteral("А")));
    // Created between the two built-ins on purpose: the later built-in must still be listed before
    // it.
    const QString user = library.create();
    library.addBuiltin(QStringLiteral("builtin:b"), method(QStringLiteral("Б")));
    QCOMPARE(idsOf(library.scripts()), QStringList({"builtin:a", "builtin:b", user}));
}

void ScriptLibraryTest::headerFacts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("library");
    QTest::addColumn<bool>("wantsTask");
    QTest::addColumn<bool>("wantsData");
    QTest::addColumn<QStringList>("unavailable");
    QTest::addColumn<bool>("schemaOnly");

    // Wanting a task comes from ОЦЕНИТЕЛ in a method. The function library row below has the same
    // requirement and expects false, so the kind of script matters too.
    QTest::newRow("method wanting a task") << method("М", {}, "МОДЕЛ; ОЦЕНИТЕЛ") << "М" << "Моите скриптове" << true
                                           << false << QStringList() << false;
    QTest::newRow("method wanting data") << method("М", "Разсъждение", "МОДЕЛ; ДАННИ") << "М" << "Разсъждение"
                                         << false << true << QStringList() << false;
    QTest::newRow("function library requiring the evaluator")
        << "ФУНКЦИИ „Ф“\nИЗИСКВА ОЦЕНИТЕЛ\n\nФУНКЦИЯ f()\n  ВЪРНИ 1\nКРАЙ\n" << "Ф" << "Общи функции" << false
        << false << QStringList() << false;
    QTest::newRow("task") << LibraryFixtures::read("zadacha-opashka.txt") << "Подреждане на опашка" << "Задачи"
                          << false << false << QStringList() << false;
    // Only the requirement that cannot be met is reported: МОДЕЛ stays out of the unavailable
    // list, while ЛАБОРАТОРИЯ enters it and makes the method schema-only.
    QTest::newRow("method needing a laboratory") << method("М", {}, "МОДЕЛ; ЛАБОРАТОРИЯ") << "М"
                                                 << "Моите скриптове" << false << false
                                                 << QStringList({"ЛАБОРАТОРИЯ"}) << true;
    // A text without a header is still accepted: empty name, default library and, as headerFacts
    // checks for each row, no errors.
    QTest::newRow("no header line") << "x = 1\nЛОГ x\n" << "" << "Моите скриптове" << false << false
                                    << QStringList() << false;
}

void ScriptLibraryTest::headerFacts()
{
    QFETCH(QString, text);
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:x"), text);
    const ScriptInfo info = library.info(QStringLiteral("builtin:x"));
    QTEST(info.name, "name");
    QTEST(info.library, "library");
    QTEST(info.wantsTask, "wantsTask");
    QTEST(info.wantsData, "wantsData");
    QTEST(info.unavailable, "unavailable");
    QTEST(info.schemaOnly, "schemaOnly");
    // A reason must be present exactly when the script is schema-only.
    QCOMPARE(info.schemaReason.isEmpty(), !info.schemaOnly);
    QCOMPARE(info.errors, 0);
}

void ScriptLibraryTest::userMethodHidesBuiltinOfSameNameAndKind()
{
    ScriptLibrary library;
    library.addBuiltin(QStringLiteral("builtin:ai-co-scientist"),
                       method(QStringLiteral("AI co-scientist"), QStringLiteral("AI co-scientist")));
    // The match is on name and kind. This method sits in a different library from the built-in and
    // still hides it, while the function script with the same name does not.
    const QString sameKind = LibraryFixtures::addUser(library, method(QStringLiteral("AI co-scientist")));
    const QString otherKind = LibraryFixtures::addUser(library, functions(QStringLiteral("AI co-scientist")));

    QCOMPARE(idsOf(library.scripts()), QStringList({sameKind, otherKind}));
    // The built-in was alone in its library, so hiding it removes that library from the list too.
    QCOMPARE(library.libraries(), QStringList({"Общи функции", "Моите скриптове"}));
    // Hiding affects the lists only; lookup by id still finds the built-in and its facts.
    QVERIFY(library.isShadowed(*library.find(QStringLiteral("builtin:ai-co-scientist"))));
    QVERIFY(library.contains(QStringLiteral("builtin:ai-co-scientist")));
    QCOMPARE(library.info(QStringLiteral("builtin:ai-co-scientist")).name, QStringLiteral("AI co-scientist"));
    QVERIFY(library.info(sameKind).replacesBuiltin);
    QVERIFY(!library.info(otherKind).replacesBuiltin);

    // Deleting the user's method brings the built-in back.
    QVERIFY(library.remove(sameKind));
    // The user's own library stays listed although the one script left belongs to the functions
    // library.
    QCOMPARE(library.libraries(), QStringList({"AI co-scientist", "Общи функции", "Моите скриптове"}));
}

void ScriptLibraryTest::librariesInFixedThenLocaleOrder()
{
    ScriptLibrary library;
    // The user's own library is listed even when nothing has been added.
    QCOMPARE(library.libraries(), QStringList({"Моите скриптове"}));
    QVERIFY(library.scriptsIn(ScriptLibrary::myLibrary()).isEmpty());

    library.addBuiltin(QStringLiteral("builtin:t"), LibraryFixtures::read(QStringLiteral("zadacha-opashka.txt")));
    library.addBuiltin(QStringLiteral("builtin:c"), method(QStringLiteral("C"), QStringLiteral("AI co-scientist")));
    // Added in reverse alphabetical order, so Алфа before Бета in the result can only come from
    // sorting. These named libraries stand after the fixed ones and before the user's own, which
    // closes the list.
    LibraryFixtures::addUser(library, method(QStringLiteral("Б"), QStringLiteral("Бета")));
    LibraryFixtures::addUser(library, method(QStringLiteral("А"), QStringLiteral("Алфа")));
    QCOMPARE(library.libraries(), QStringList({"AI co-scientist", "Задачи", "Алфа", "Бета", "Моите скриптове"}));
}

void ScriptLibraryTest::schemaOnlyMethodsListedLast()
{
    ScriptLibrary library;
    const QString lab = QStringLiteral("Лаборатория");
    // The first and third scripts need something unavailable. They move behind the other two, and
    // each group keeps its order of adding: 2, 4, 1, 3.
    library.addBuiltin(QStringLiteral("builtin:1"), method(QStringLiteral("Първи"), lab, QStringLiteral("ЛАБОРАТОРИЯ")));
    library.addBuiltin(QStringLiteral("builtin:2"), method(QStringLiteral("Втори"), lab));
    library.addBuiltin(QStringLiteral("builtin:3"), method(QStringLiteral("Трети"), lab, QStringLiteral("ДООБУЧАВАНЕ")));
    library.addBuiltin(QStringLiteral("builtin:4"), method(QStringLiteral("Четвърти"), lab));
    QCOMPARE(namesOf(library.scriptsIn(lab)), QStringList({"Втори", "Четвърти", "Първи", "Трети"}));
}

void ScriptLibraryTest::includeResolvesToNewestUserScript()
{
    ScriptLibrary library;
    LibraryFixtures::ManualClock clock;
    // With the manual clock, time moves only through advance(), so equal and later modification
    // times can be set up exactly.
    clock.install(library);
    library.addBuiltin(QStringLiteral("builtin:m"), method(QStringLiteral("кандидати")));
    library.addBuiltin(QStringLiteral("builtin:f"), functions(QStringLiteral("кандидати")));
    library.addBuiltin(QStringLiteral("builtin:f2"), functions(QStringLiteral("кандидати")));
    // The method of the same name was added first but is passed over, since only function scripts
    // count. Between equal built-ins the first added wins.
    QCOMPARE(library.findFunctions(QStringLiteral("кандидати"))->id, QStringLiteral("builtin:f"));

    const QString first = LibraryFixtures::addUser(library, functions(QStringLiteral("кандидати")));
    const QString second = LibraryFixtures::addUser(library, functions(QStringLiteral("кандидати")));
    // Same time: the earlier entry stays.
    QCOMPARE(library.findFunctions(QStringLiteral("кандидати"))->id, first);
    clock.advance(5);
    // The header keeps the same name, so the script still matches; the edit makes it 5 units newer
    // than the first one, and it takes over.
    library.setText(second, functions(QStringLiteral("кандидати"), QStringLiteral("ФУНКЦИЯ две()\n  ВЪРНИ 2\nКРАЙ\n")));
    QCOMPARE(library.findFunctions(QStringLiteral("кандидати"))->id, second);
    clock.advance(5);
    library.setText(first, functions(QStringLiteral("кандидати"), QStringLiteral("ФУНКЦИЯ три()\n  ВЪРНИ 3\nКРАЙ\n")));
    QCOMPARE(library.findFunctions(QStringLiteral("кандидати"))->id, first);
    QCOMPARE(library.findFunctions(QStringLiteral("няма такова")), nullptr);
}

void ScriptLibraryTest::ownTaskIsTheFirstIncludeThatIsATask()
{
    ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    // The answer is the task's name, not its id.
    QCOMPARE(library.ownTask(LibraryFixtures::methodId), QStringLiteral("Подреждане на опашка"));

    // The only include here is not a task, so the method has no task of its own.
    const QString onlyFunctions = LibraryFixtures::addUser(
        library, QStringLiteral("МЕТОД „Само функции“\nИЗИСКВА МОДЕЛ\nВКЛЮЧИ „помощи за проба“\n\nЛОГ 1\n"));
    QCOMPARE(library.ownTask(onlyFunctions), QString());
    QCOMPARE(library.ownTask(LibraryFixtures::functionsId), QString());
    QCOMPARE(library.ownTask(QStringLiteral("няма")), QString());
}

void ScriptLibraryTest::tasksLeaveOutShadowedBuiltins()
{
    ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    QCOMPARE(idsOf(library.tasks()), QStringList({LibraryFixtures::taskId}));
    // The copy hides its original, so the list still holds one task, now under the copy's id.
    const QString copy = library.createCopy(LibraryFixtures::taskId);
    QCOMPARE(idsOf(library.tasks()), QStringList({copy}));
}

void ScriptLibraryTest::unknownIdsGiveEmptyAnswers()
{
    ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    const QString unknown = QStringLiteral("няма-такъв");
    QVERIFY(!library.contains(unknown));
    QVERIFY(library.find(unknown) == nullptr);
    // An unknown id yields an empty ScriptInfo rather than a failure, so an empty id is the sign
    // of a miss.
    QCOMPARE(library.info(unknown).id, QString());
    QCOMPARE(library.text(unknown), QString());
    QVERIFY(library.diagnostics(unknown).isEmpty());
    QVERIFY(library.versions(unknown).isEmpty());
}

// The app reads its library on the global pool. On a machine with one
// processor that pool has one thread, and the reading holds it: the headers
// must not wait for another thread of that pool.
void ScriptLibraryTest::readsOnAOneThreadPool()
{
    QTemporaryDir dir;
    QVERIFY(LibraryFixtures::writeFile(dir.filePath(QStringLiteral("metod.txt")), method(QStringLiteral("Вграден")).toUtf8()));
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    {
        // The scope ends this library's life before the background job reads the saved file.
        ScriptLibrary library(path);
        LibraryFixtures::addUser(library, method(QStringLiteral("Свой")));
        QVERIFY(library.save());
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // The global pool is shared by the whole process, so the guard restores its size even when a
    // failed check returns early.
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    // This job occupies the pool's single thread. If reading the headers queued work on the same
    // pool and waited for it, that work could never start.
    QFuture<QStringList> read = QtConcurrent::run(pool, [&] {
        ScriptLibrary library(path);
        library.load();
        library.loadBuiltins(dir.path());
        return namesOf(library.scripts());
    });
    // The wait is limited to 20 seconds, so a deadlock shows up as a failed check and result() is
    // reached only once the job is done.
    QVERIFY(QTest::qWaitFor([&] { return read.isFinished(); }, 20000));
    // User scripts are loaded first here, yet the built-in is still listed ahead.
    QCOMPARE(read.result(), QStringList({"Вграден", "Свой"}));
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// here, after the definition.
QTEST_GUILESS_MAIN(ScriptLibraryTest)
#include "tst_scriptlibrary.moc"
