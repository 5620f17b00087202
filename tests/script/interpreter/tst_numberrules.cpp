// The language's number rules as every path of the interpreter applies
// them: equality within the tolerance through the scalar operators (read
// in place, through calls, in conditions), list and record equality,
// membership, СЪДЪРЖА, text operands, МЕЖДУ, ИЗБЕРИ, query filters and
// УНИКАЛНИ must agree on numbers at the tolerance's edge; and a counted
// range must have the same values in ЗА, ПАРАЛЕЛНО ЗА and РЕДИЦА. Every
// program runs with names resolved (where the shortcuts apply) and by name.
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/RecordingHost.h"

#include <QtTest>

#include <limits>

using namespace InterpreterTesting;

namespace {

// One way of comparing а with б that logs one yes/no; `equal` says whether
// it is yes exactly when the two are equal (else exactly when they differ).
struct Form {
    const char* name;
    const char* code;
    bool equal;
};

// а is never above б, so that each ordering states one of the two.
const Form forms[] = {
    {"а = б", "ЛОГ а = б", true},
    {"а <> б", "ЛОГ а <> б", false},
    {"а < б", "ЛОГ а < б", false},
    {"а >= б", "ЛОГ а >= б", true},
    {"б > а", "ЛОГ б > а", false},
    {"б <= а", "ЛОГ б <= а", true},
    {"list items", "ЛОГ л[1] = л[2]", true},
    {"fields", "ЛОГ з.x < з.y", false},
    {"arithmetic around them", "ЛОГ а * 1 + 0 = б - 0", true},
    {"call results", "ЛОГ ид(а) = ид(б)", true},
    {"a call result and a variable", "ЛОГ ид(а) < б", false},
    {"АКО =", "у = ЛЪЖА\nАКО а = б\n  у = ИСТИНА\nКРАЙ\nЛОГ у", true},
    {"АКО <", "у = ЛЪЖА\nАКО а < б И ИСТИНА\n  у = ИСТИНА\nКРАЙ\nЛОГ у", false},
    {"ДОКАТО", "у = ЛЪЖА\nДОКАТО а >= б И НЕ у\n  у = ИСТИНА\nКРАЙ\nЛОГ у", true},
    {"lists", "ЛОГ [а; 1] = [б; 1]", true},
    {"records", "ЛОГ {к: а} = {к: б}", true},
    {"В", "ЛОГ а В [б]", true},
    {"СЪДЪРЖА", "ЛОГ [б] СЪДЪРЖА а", true},
    {"a numeric text", "ЛОГ а = тб", true},
    {"a numeric text ordered", "ЛОГ тб > а", false},
    {"МЕЖДУ", "ЛОГ а МЕЖДУ б И б", true},
    {"ИЗБЕРИ", "у = ЛЪЖА\nИЗБЕРИ а\n  СЛУЧАЙ б\n    у = ИСТИНА\nКРАЙ\nЛОГ у", true},
    {"ИЗБЕРИ with <", "у = ЛЪЖА\nИЗБЕРИ а\n  СЛУЧАЙ < б\n    у = ИСТИНА\nКРАЙ\nЛОГ у", false},
    {"query filter", "ЛОГ ДЪЛЖИНА(ВЗЕМИ [x] ОТ редове КЪДЕТО [x] = б) = 1", true},
    {"УНИКАЛНИ", "ЛОГ ДЪЛЖИНА(УНИКАЛНИ([а; б])) = 1", true},
};

QString program(const QString& a, const QString& b)
{
    QStringList lines{
        QStringLiteral("ФУНКЦИЯ ид(х)\n  ВЪРНИ х\nКРАЙ"),
        QStringLiteral("а = ") + a,
        QStringLiteral("б = ") + b,
        QStringLiteral("тб = „%1“").arg(b),
        QStringLiteral("л = [а; б]"),
        QStringLiteral("з = {x: а; y: б}"),
        QStringLiteral("редове = [з]"),
    };
    for (const Form& form : forms)
        lines << QString::fromUtf8(form.code);
    return lines.join(u'\n') + u'\n';
}

// The yes/no each ЛОГ line of a run gave, in order.
QList<bool> answers(const ScriptRun& run)
{
    QList<bool> out;
    for (const QString& line : run.host.lines)
        out << line.endsWith(QStringLiteral(": ИСТИНА"));
    return out;
}

} // namespace

class TestNumberRules : public QObject {
    Q_OBJECT

private slots:
    void comparisonsAgreeAtTheTolerance_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        // Within a billionth of the larger number, or of 1 near zero.
        QTest::newRow("1, just within") << "1" << "1,0000000009" << true;
        QTest::newRow("1, just past") << "1" << "1,0000000011" << false;
        QTest::newRow("1, a hundred times the tolerance") << "1" << "1,0000001" << false;
        QTest::newRow("near zero, just within") << "0" << "0,0000000009" << true;
        QTest::newRow("near zero, just past") << "0" << "0,0000000011" << false;
        QTest::newRow("large, just within") << "1000000000000000" << "1000000000900000" << true;
        QTest::newRow("large, just past") << "1000000000000000" << "1000000001100000" << false;
        QTest::newRow("negative, just within") << "-5,0000000045" << "-5" << true;
        QTest::newRow("negative, just past") << "-5,0000000055" << "-5" << false;
        QTest::newRow("the same number") << "2,5" << "2,5" << true;
    }
    void comparisonsAgreeAtTheTolerance()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        const QString text = program(a, b);
        for (const bool resolved : {true, false}) {
            const auto run = runScript(text, Script::Limits(), {}, resolved);
            QVERIFY2(run->result.ok, qPrintable(run->outcome()));
            const QList<bool> got = answers(*run);
            QCOMPARE(got.size(), qsizetype(std::size(forms)));
            for (qsizetype i = 0; i < got.size(); ++i) {
                const Form& form = forms[i];
                QVERIFY2(got[i] == (form.equal == equal),
                         qPrintable(QStringLiteral("%1 gives %2 (names %3)")
                                        .arg(QString::fromUtf8(form.name), got[i] ? "ИСТИНА" : "ЛЪЖА",
                                             resolved ? "resolved" : "looked up")));
            }
        }
    }

    // Each operator's yes/no for two numbers is what the order of the two
    // gives it, also for NaN, infinities and numbers at the tolerance's edge
    // either way round.
    void compareFollowsTheOrder()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const double numbers[] = {0, 1, 1.0000000009, 1.0000000011, -5, -5.0000000045, 2.5, 1e15, nan, inf, -inf};
        using Script::BinaryOp;
        const BinaryOp ops[] = {BinaryOp::Equal, BinaryOp::NotEqual, BinaryOp::Less,
                                BinaryOp::LessEqual, BinaryOp::Greater, BinaryOp::GreaterEqual};
        for (const double a : numbers) {
            for (const double b : numbers) {
                for (const BinaryOp op : ops) {
                    QVERIFY2(Script::NumberRules::compare(op, a, b)
                                 == Script::NumberRules::satisfies(op, Script::NumberRules::order(a, b)),
                             qPrintable(QStringLiteral("%1 (operator %2) %3").arg(a).arg(int(op)).arg(b)));
                }
            }
        }
    }

    void rangesHaveTheSameValuesEverywhere_data()
    {
        QTest::addColumn<QString>("bounds"); // ОТ, ДО and СТЪПКА as РЕДИЦА takes them
        QTest::addColumn<QString>("expected");
        QTest::newRow("tenths up to 1") << "0; 1; 0,1" << "[0; 0,1; 0,2; 0,3; 0,4; 0,5; 0,6; 0,7; 0,8; 0,9; 1]";
        QTest::newRow("the last step short by rounding") << "0; 0,3; 0,1" << "[0; 0,1; 0,2; 0,3]";
        QTest::newRow("steps that miss the end") << "0; 1; 0,3" << "[0; 0,3; 0,6; 0,9]";
        QTest::newRow("the end within the slack of a step") << "1; 1,9999999996; 0,5" << "[1; 1,5; 2]";
        QTest::newRow("the end past the slack of a step") << "1; 1,999999999; 0,5" << "[1; 1,5]";
        QTest::newRow("downwards") << "5; 1; -2" << "[5; 3; 1]";
        QTest::newRow("one value") << "1; 1; 1" << "[1]";
        QTest::newRow("none") << "1; 0; 1" << "[]";
        QTest::newRow("none, the step going away") << "1; 5; -1" << "[]";
    }
    void rangesHaveTheSameValuesEverywhere()
    {
        QFETCH(QString, bounds);
        QFETCH(QString, expected);
        const QStringList parts = bounds.split(QStringLiteral("; "));
        const QString range = QStringLiteral("ОТ %1 ДО %2 СТЪПКА %3").arg(parts[0], parts[1], parts[2]);
        const QString text = QStringLiteral("л = []\nЗА i %1\n  л += [i]\nКРАЙ\nЛОГ л\n"
                                            "п = ПАРАЛЕЛНО ЗА i %1\n  ВЪРНИ i\nКРАЙ\nЛОГ п\n"
                                            "ЛОГ РЕДИЦА(%2)\n")
                                 .arg(range, bounds);
        for (const bool resolved : {true, false}) {
            const auto run = runScript(text, Script::Limits(), {}, resolved);
            QCOMPARE(run->outcome(), QStringLiteral("ЛОГ 5: %1\nЛОГ 9: %1\nЛОГ 10: %1\nготово").arg(expected));
        }
    }
};

QTEST_GUILESS_MAIN(TestNumberRules)
#include "tst_numberrules.moc"
