#include "script/library/Bundle.h"
#include "script/library/ScriptLibrary.h"

#include <QDir>
#include <QTest>

using Script::ScriptInfo;
using Script::ScriptLibrary;
using Script::ScriptSnapshot;

namespace {

const QString resources = QStringLiteral(":/scripts");
const QStringList fixedOrder = {"AI co-scientist", "Идеи от литературата", "Хипотези от данни и графи",
                                "Автономен AI учен", "Еволюционно търсене", "Разсъждение", "Задачи",
                                "Общи функции"};
const QString schedulingTask = QStringLiteral("Правило за приоритет в график с ограничени ресурси");

} // namespace

// The library over the built-in scripts of the resources: their order, their
// libraries, and every method put together with what it includes without an
// error.
class BuiltinLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsEveryScriptFileInCodeUnitOrder();
    void librariesInTheFixedOrder();
    void methodsWithTheirIncludesHaveNoErrors();
    void funSearchIncludesEachLibraryOnce();
    void methodsWantingATask();

private:
    ScriptLibrary m_library;
    int m_loaded = 0;
};

void BuiltinLibraryTest::initTestCase()
{
    m_loaded = m_library.loadBuiltins(resources);
    QVERIFY(m_loaded > 0);
}

void BuiltinLibraryTest::loadsEveryScriptFileInCodeUnitOrder()
{
    QStringList files = QDir(resources).entryList({QStringLiteral("*.txt")}, QDir::Files);
    std::sort(files.begin(), files.end());
    QStringList expected;
    for (const QString& file : files)
        expected.append(QStringLiteral("builtin:") + file.chopped(4));
    QStringList ids;
    for (const ScriptLibrary::Entry& entry : m_library.entries())
        ids.append(entry.id);
    QCOMPARE(ids, expected);
    QCOMPARE(m_loaded, int(files.size()));
}

void BuiltinLibraryTest::librariesInTheFixedOrder()
{
    const QStringList libraries = m_library.libraries();
    QCOMPARE(libraries.last(), ScriptLibrary::myLibrary());
    qsizetype last = -1;
    for (const QString& name : libraries.mid(0, libraries.size() - 1)) {
        const qsizetype at = fixedOrder.indexOf(name);
        QVERIFY2(at > last, qPrintable(name));
        last = at;
    }
}

void BuiltinLibraryTest::methodsWithTheirIncludesHaveNoErrors()
{
    for (const ScriptInfo& info : m_library.scripts()) {
        if (info.isFunctions || info.isTask)
            continue;
        ScriptSnapshot snapshot;
        QString error;
        QVERIFY2(m_library.snapshot(info.id, &snapshot, &error),
                 qPrintable(info.name + QStringLiteral(": ") + error));
        const auto bundle = Script::Bundle::load(snapshot);
        for (const Script::Diagnostic& diagnostic : bundle->diagnostics) {
            if (diagnostic.severity == Script::Diagnostic::Error)
                QFAIL(qPrintable(info.name + QStringLiteral(": ") + diagnostic.toString()));
        }
    }
}

void BuiltinLibraryTest::funSearchIncludesEachLibraryOnce()
{
    ScriptSnapshot snapshot;
    QVERIFY(m_library.snapshot(QStringLiteral("builtin:funsearch"), &snapshot, nullptr));
    QStringList names;
    for (const auto& include : snapshot.includes)
        names.append(include.first);
    QCOMPARE(names, QStringList({"кандидати", "еволюция", "сравнение на тест"}));
}

void BuiltinLibraryTest::methodsWantingATask()
{
    for (const QString& id : {QStringLiteral("builtin:funsearch"), QStringLiteral("builtin:alphaevolve")}) {
        QVERIFY2(m_library.contains(id), qPrintable(id));
        QVERIFY(m_library.info(id).wantsTask);
        QCOMPARE(m_library.ownTask(id), QString());
    }
    // The code trial brings the scheduling task with it.
    QVERIFY(m_library.contains(QStringLiteral("builtin:proba-kod")));
    const ScriptInfo info = m_library.info(QStringLiteral("builtin:proba-kod"));
    QVERIFY(info.paper.isEmpty());
    QVERIFY(m_library.findFunctions(schedulingTask));
    QCOMPARE(m_library.ownTask(info.id), schedulingTask);
}

QTEST_GUILESS_MAIN(BuiltinLibraryTest)
#include "tst_builtinlibrary.moc"
