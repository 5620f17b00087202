#include "script/interpreter/RecordingHost.h"
#include "script/library/Bundle.h"
#include "script/library/LibraryFixtures.h"

#include <QTest>

using Script::Bundle;
using Script::Diagnostic;
using Script::ScriptSnapshot;

namespace {

QString task(const QString& name, const QString& extra = QString())
{
    return LibraryFixtures::read(QStringLiteral("zadacha-opashka.txt"))
               .replace(QStringLiteral("Подреждане на опашка"), name) +
           extra;
}

ScriptSnapshot snapshotOf(const QString& text, const QList<QPair<QString, QString>>& includes = {})
{
    ScriptSnapshot snapshot;
    snapshot.text = text;
    snapshot.includes = includes;
    return snapshot;
}

// The messages the bundle added after the method's own diagnostics.
QStringList addedMessages(const Bundle& bundle)
{
    QStringList messages;
    for (qsizetype i = bundle.program->diagnostics.size(); i < bundle.diagnostics.size(); ++i) {
        const Diagnostic& diagnostic = bundle.diagnostics.at(i);
        if (diagnostic.severity != Diagnostic::Error || diagnostic.line != 0 || diagnostic.offset != 0)
            messages.append(QStringLiteral("not a plain bundle error: ") + diagnostic.message);
        else
            messages.append(diagnostic.message);
    }
    return messages;
}

const QString plainMethod = QStringLiteral("МЕТОД „М“\nИЗИСКВА МОДЕЛ\n%1\nх = 1\nЛОГ х\n");

} // namespace

// A method with what it includes, checked as one unit.
class BundleTest : public QObject
{
    Q_OBJECT

private slots:
    void fixtureMethodLoadsClean();
    void methodWithoutIncludesKeepsItsOwnWarnings();
    void missingIncludesComeFirstInHeaderOrder();
    void secondTaskIsRefusedByName();
    void taskWithErrorsIsStillTheTask();
    void libraryWithErrorsStaysInTheBundle();
    void libraryRequirementMissingFromMethod();
    void repeatedFunctionsNameTheirOwners();
    void includingAMethodIsRefused();
    void interpreterRunsTheMethodWithItsLibraries();
    void noInterpreterFromABundleWithErrors();
};

void BundleTest::fixtureMethodLoadsClean()
{
    Script::ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    ScriptSnapshot snapshot;
    QVERIFY(library.snapshot(LibraryFixtures::methodId, &snapshot, nullptr));
    const auto bundle = Bundle::load(snapshot);
    QVERIFY2(!bundle->hasErrors(), qPrintable(bundle->diagnostics.value(0).toString()));
    QCOMPARE(bundle->program->header.name, QStringLiteral("Проба на задача"));
    QCOMPARE(int(bundle->libraries.size()), 2);
    QCOMPARE(bundle->libraries.at(0)->header.name, QStringLiteral("помощи за проба"));
    QCOMPARE(bundle->libraries.at(1)->header.name, QStringLiteral("още помощи"));
    QVERIFY(bundle->task.has_value());
    QCOMPARE(bundle->task->include, QStringLiteral("Подреждане на опашка"));
    QCOMPARE(bundle->task->text, library.text(LibraryFixtures::taskId));
}

void BundleTest::methodWithoutIncludesKeepsItsOwnWarnings()
{
    // A diagram node that no РАБОТИ block runs is one of the parser's warnings.
    const auto bundle = Bundle::load(
        snapshotOf(QStringLiteral("МЕТОД „М“\n\nСХЕМА\n  АГЕНТ идеи „Идеи“\nКРАЙ\n\nЛОГ 1\n")));
    QVERIFY(bundle->libraries.empty());
    QVERIFY(!bundle->task);
    QVERIFY(!bundle->hasErrors());
    QCOMPARE(bundle->diagnostics.size(), 1);
    QCOMPARE(bundle->diagnostics.first().severity, Diagnostic::Warning);
}

void BundleTest::missingIncludesComeFirstInHeaderOrder()
{
    const QString header = QStringLiteral("ВКЛЮЧИ „а“\nВКЛЮЧИ „б“\nВКЛЮЧИ „в“\n");
    const auto bundle = Bundle::load(snapshotOf(plainMethod.arg(header), {{"б", "МЕТОД „б“\n\nЛОГ 1\n"}}));
    QCOMPARE(addedMessages(*bundle), QStringList({
                                         "ВКЛЮЧИ „а“: няма скрипт с общи функции или задача с това име",
                                         "ВКЛЮЧИ „в“: няма скрипт с общи функции или задача с това име",
                                         "ВКЛЮЧИ „б“: скриптът не започва с ФУНКЦИИ „б“",
                                     }));
    QVERIFY(bundle->hasErrors());
}

void BundleTest::secondTaskIsRefusedByName()
{
    const QString header = QStringLiteral("ВКЛЮЧИ „първа“\nВКЛЮЧИ „втора“\n");
    const auto bundle = Bundle::load(
        snapshotOf(plainMethod.arg(header), {{"първа", task("Първа задача")}, {"втора", task("Втора задача")}}));
    QCOMPARE(addedMessages(*bundle), QStringList({"ВКЛЮЧИ „втора“: методът вече има задача „Първа задача“ - една е"}));
    QCOMPARE(bundle->task->include, QStringLiteral("първа"));
    QVERIFY(bundle->libraries.empty());
}

void BundleTest::taskWithErrorsIsStillTheTask()
{
    const QString broken = task(QStringLiteral("Счупена"), QStringLiteral("\nФУНКЦИЯ ( \nКРАЙ\n"));
    const auto bundle = Bundle::load(snapshotOf(plainMethod.arg(QStringLiteral("ВКЛЮЧИ „с“\n")), {{"с", broken}}));
    QVERIFY(bundle->task.has_value());
    const QStringList added = addedMessages(*bundle);
    QVERIFY(!added.isEmpty());
    for (const QString& message : added)
        QVERIFY2(message.startsWith(QStringLiteral("„с“, Ред ")), qPrintable(message));
}

void BundleTest::libraryWithErrorsStaysInTheBundle()
{
    const QString header = QStringLiteral("ВКЛЮЧИ „добра“\nВКЛЮЧИ „лоша“\n");
    const QString good = QStringLiteral("ФУНКЦИИ „добра“\n\nФУНКЦИЯ добре()\n  ВЪРНИ 1\nКРАЙ\n");
    const QString bad = QStringLiteral("ФУНКЦИИ „лоша“\n\nФУНКЦИЯ зле(\n  ВЪРНИ 1\nКРАЙ\n");
    const auto bundle = Bundle::load(snapshotOf(plainMethod.arg(header), {{"добра", good}, {"лоша", bad}}));
    const QStringList added = addedMessages(*bundle);
    QVERIFY(!added.isEmpty());
    for (const QString& message : added)
        QVERIFY2(message.startsWith(QStringLiteral("„лоша“, Ред ")), qPrintable(message));
    QCOMPARE(int(bundle->libraries.size()), 2);
    QVERIFY(bundle->hasErrors());
}

void BundleTest::libraryRequirementMissingFromMethod()
{
    const QString library = QStringLiteral("ФУНКЦИИ „изисква“\nИЗИСКВА МОДЕЛ; ЛИТЕРАТУРА\n\nФУНКЦИЯ г()\n  ВЪРНИ 1\nКРАЙ\n");
    const auto bundle = Bundle::load(snapshotOf(plainMethod.arg(QStringLiteral("ВКЛЮЧИ „изисква“\n")),
                                                {{"изисква", library}}));
    QCOMPARE(addedMessages(*bundle),
             QStringList({"включеният „изисква“ иска ЛИТЕРАТУРА - добавете ИЗИСКВА ЛИТЕРАТУРА в главата на метода"}));
}

void BundleTest::repeatedFunctionsNameTheirOwners()
{
    const QString method = QStringLiteral("МЕТОД „М“\nВКЛЮЧИ „а“\nВКЛЮЧИ „б“\n\n"
                                          "ФУНКЦИЯ общо()\n  ВЪРНИ 0\nКРАЙ\n\nЛОГ общо()\n");
    const QString first = QStringLiteral("ФУНКЦИИ „а“\n\nФУНКЦИЯ общо()\n  ВЪРНИ 1\nКРАЙ\n\n"
                                         "ФУНКЦИЯ двойно()\n  ВЪРНИ 2\nКРАЙ\n");
    const QString second = QStringLiteral("ФУНКЦИИ „б“\n\nФУНКЦИЯ двойно()\n  ВЪРНИ 3\nКРАЙ\n\n"
                                          "ФУНКЦИЯ общо()\n  ВЪРНИ 4\nКРАЙ\n");
    const auto bundle = Bundle::load(snapshotOf(method, {{"а", first}, {"б", second}}));
    QCOMPARE(addedMessages(*bundle), QStringList({
                                         "функцията „общо“ я има и в метода, и във включения „а“",
                                         "функцията „двойно“ я има и в „а“, и в „б“",
                                         "функцията „общо“ я има и в метода, и във включения „б“",
                                     }));
}

void BundleTest::includingAMethodIsRefused()
{
    const auto bundle = Bundle::load(snapshotOf(plainMethod.arg(QStringLiteral("ВКЛЮЧИ „Друг“\n")),
                                                {{"Друг", "МЕТОД „Друг“\n\nЛОГ 2\n"}}));
    QCOMPARE(addedMessages(*bundle), QStringList({"ВКЛЮЧИ „Друг“: скриптът не започва с ФУНКЦИИ „Друг“"}));
    QVERIFY(bundle->libraries.empty());
    QVERIFY(!bundle->task);
}

void BundleTest::interpreterRunsTheMethodWithItsLibraries()
{
    Script::ScriptLibrary library;
    LibraryFixtures::addBuiltins(library);
    ScriptSnapshot snapshot;
    QVERIFY(library.snapshot(LibraryFixtures::methodId, &snapshot, nullptr));
    const auto bundle = Bundle::load(snapshot);
    InterpreterTesting::RecordingHost host;
    const auto interpreter = bundle->createInterpreter(host);
    QVERIFY(interpreter);
    const Script::RunResult result = interpreter->run();
    QVERIFY2(result.ok, qPrintable(result.error.toString()));
    QCOMPARE(host.lines, QStringList({"ЛОГ 11: най-голямото е 3"}));
}

void BundleTest::noInterpreterFromABundleWithErrors()
{
    InterpreterTesting::RecordingHost host;
    // A library with an error of its own.
    const QString broken = QStringLiteral("ФУНКЦИИ „лоша“\n\nФУНКЦИЯ зле(\n  ВЪРНИ 1\nКРАЙ\n");
    QVERIFY(!Bundle::load(snapshotOf(plainMethod.arg(QStringLiteral("ВКЛЮЧИ „лоша“\n")), {{"лоша", broken}}))
                 ->createInterpreter(host));
    // The method's own error.
    QVERIFY(!Bundle::load(snapshotOf(QStringLiteral("МЕТОД „М“\n\nх = 1 @\n")))->createInterpreter(host));
    QVERIFY(Bundle::load(snapshotOf(plainMethod.arg(QString())))->createInterpreter(host));
}

QTEST_GUILESS_MAIN(BundleTest)
#include "tst_bundle.moc"
