#include "script/frontend/FunctionTable.h"
#include "script/frontend/Keywords.h"

#include <QtTest>

using Script::FunctionInfo;
using Script::FunctionServer;
namespace FunctionTable = Script::FunctionTable;

class TestFunctionTable : public QObject {
    Q_OBJECT

private slots:
    void oneRowPerFunctionWord()
    {
        const auto& rows = FunctionTable::all();
        QSet<QString> names;
        int builtins = 0;
        for (const FunctionInfo& f : rows) {
            QVERIFY2(!names.contains(f.name), qPrintable(f.name));
            names.insert(f.name);
            QVERIFY(f.minArgs >= 0 && (f.maxArgs < 0 || f.maxArgs >= f.minArgs));
            builtins += f.server == FunctionServer::Interpreter ? 1 : 0;
            QCOMPARE(FunctionTable::find(f.name), &f);
            QCOMPARE(FunctionTable::indexOf(f.name), int(&f - rows.data()));
        }
        QCOMPARE(names, Script::Keywords::functions());
        QCOMPARE(builtins, 39);
        QCOMPARE(int(rows.size()) - builtins, 18);
        QCOMPARE(FunctionTable::find(QStringLiteral("ПРИКАЧЕН")), nullptr);
        QCOMPARE(FunctionTable::names().size(), qsizetype(rows.size()));
    }

    // The keyword sets the checks read are views of the table.
    void keywordSetsComeFromTheTable()
    {
        QSet<QString> impure;
        QSet<QString> random;
        QSet<QString> external;
        for (const FunctionInfo& f : FunctionTable::all()) {
            if (!f.pure)
                impure.insert(f.name);
            if (f.random)
                random.insert(f.name);
            QString requirement;
            if (Script::Keywords::externalFunction(f.name, &requirement)) {
                external.insert(f.name);
                QCOMPARE(requirement, f.capability);
            }
            // A capability is asked for only where the checks look.
            QVERIFY(f.capability.isEmpty() || f.nodeWork);
            // Outside work is never computed by the interpreter.
            QVERIFY(!f.nodeWork || f.server == FunctionServer::Host);
        }
        QCOMPARE(impure, Script::Keywords::impureFunctions());
        QCOMPARE(random, QSet<QString>({"СЛУЧАЙНО", "СЛУЧАЙНО_ЦЯЛО", "ИЗВАДКА", "РАЗБЪРКАЙ"}));
        QCOMPARE(external, QSet<QString>({"ПОПИТАЙ", "ТЪРСИ", "ТРУД", "ТРУДОВЕ", "ЦИТИРАЩИ", "ТЕМИ", "СХОДСТВО", "НАЙ_БЛИЗКИ",
                                          "БЕЗ_СХОДНИ", "ОЦЕНИ", "ВХОДОВЕ", "ИЗПЪЛНИ"}));
    }

    void usages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minArgs");
        QTest::addColumn<int>("maxArgs");
        QTest::addColumn<QString>("usage");
        QTest::newRow("ЗАКРЪГЛИ") << "ЗАКРЪГЛИ" << 2 << 2 << "x; знаци";
        QTest::newRow("МИН") << "МИН" << 1 << -1 << "a; b; … или списък";
        QTest::newRow("ЧАСТ") << "ЧАСТ" << 2 << 3 << "списък или текст; от; до";
        QTest::newRow("ДНЕС") << "ДНЕС" << 0 << 0 << "";
        QTest::newRow("РЕДИЦА") << "РЕДИЦА" << 2 << 3 << "а; б; стъпка";
        QTest::newRow("ЕДНО_ОТ") << "ЕДНО_ОТ" << 1 << -1 << "избор; избор; …";
        QTest::newRow("ПОПИТАЙ") << "ПОПИТАЙ" << 2 << 3 << "подкана; схема [; настройки]";
        QTest::newRow("ИЗПЪЛНИ") << "ИЗПЪЛНИ" << 1 << 3 << "код [; вход [; {стъпки; зърно}]]";
    }
    void usages()
    {
        QFETCH(QString, name);
        QFETCH(int, minArgs);
        QFETCH(int, maxArgs);
        QFETCH(QString, usage);
        const FunctionInfo* f = FunctionTable::find(name);
        QVERIFY(f);
        QCOMPARE(f->minArgs, minArgs);
        QCOMPARE(f->maxArgs, maxArgs);
        QCOMPARE(f->usage, usage);
    }
};

QTEST_GUILESS_MAIN(TestFunctionTable)
#include "tst_functiontable.moc"
