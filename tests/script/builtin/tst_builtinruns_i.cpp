// The built-in libraries for candidates, selection, tournaments, evolution
// and comparison on a test set, worked through by hand; and the methods AI
// co-scientist, Tree of Thoughts, FunSearch, AlphaEvolve and the code trial
// run to their end under the sample model and against loopback servers.

#include "BuiltinRunKit.h"

#include <QtTest>

using namespace BuiltinRunKit;
using Script::Value;

namespace {

double num(const Value& v)
{
    return v.isNumber() ? v.number() : qQNaN();
}

double field(const Value& v, const QString& name)
{
    if (!v.isRecord())
        return qQNaN();
    const Value* f = v.record()->find(name);
    return f ? num(*f) : qQNaN();
}

bool near(double a, double b, double tolerance = 1e-9)
{
    return std::abs(a - b) <= tolerance;
}

} // namespace

class TestBuiltinRunsI : public QObject
{
    Q_OBJECT

private slots:
    void eloMatch_data();
    void eloMatch();
    void methodRunsUnderTheSampleModel_data();
    void methodRunsUnderTheSampleModel();
};

void TestBuiltinRunsI::eloMatch_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("winner");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("newA");
    QTest::addColumn<double>("newB");
    // Expected score of 1400 against 1200: 1 / (1 + 10^(-0.5)) = 0.759747.
    QTest::newRow("equal, first wins") << 1200.0 << 1200.0 << 1 << 32.0 << 1216.0 << 1184.0;
    QTest::newRow("equal, second wins") << 1200.0 << 1200.0 << 2 << 32.0 << 1184.0 << 1216.0;
    QTest::newRow("equal, draw") << 1200.0 << 1200.0 << 0 << 32.0 << 1200.0 << 1200.0;
    QTest::newRow("favourite wins, k 16") << 1400.0 << 1200.0 << 1 << 16.0 << 1400.0 + 16 * (1 - 0.7597469266)
                                          << 1200.0 - 16 * (1 - 0.7597469266);
    QTest::newRow("underdog wins") << 1200.0 << 1400.0 << 1 << 32.0 << 1200.0 + 32 * 0.7597469266
                                   << 1400.0 - 32 * 0.7597469266;
    QTest::newRow("favourite draws") << 1400.0 << 1200.0 << 0 << 32.0 << 1400.0 - 32 * 0.2597469266
                                     << 1200.0 + 32 * 0.2597469266;
}

void TestBuiltinRunsI::eloMatch()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, winner);
    QFETCH(double, k);
    QFETCH(double, newA);
    QFETCH(double, newB);
    const LibraryRun run = callLibrary({QStringLiteral("turniri")},
                                       QStringLiteral("р = ело_мач(%1; %2; %3; %4)").arg(a).arg(b).arg(winner).arg(k));
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    QVERIFY2(near(field(run[QStringLiteral("р")], QStringLiteral("а")), newA, 1e-6),
             qUtf8Printable(Script::ValueOps::toText(run[QStringLiteral("р")])));
    QVERIFY(near(field(run[QStringLiteral("р")], QStringLiteral("б")), newB, 1e-6));
}

void TestBuiltinRunsI::methodRunsUnderTheSampleModel_data()
{
    QTest::addColumn<QString>("base");
    for (const char* base : {"ai-co-scientist", "tree-of-thoughts", "funsearch", "alphaevolve", "proba-kod"})
        QTest::newRow(base) << base;
}

void TestBuiltinRunsI::methodRunsUnderTheSampleModel()
{
    QFETCH(QString, base);
    Environment env;
    QString error;
    Script::RunSetup setup = setupOf(base, &error);
    QVERIFY2(!setup.script.text.isEmpty(), qUtf8Printable(error));
    const int cap = requestCapOf(base);
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(4000)));
    QVERIFY(run.services->modelRequests() > 0);
    QVERIFY2(run.services->modelRequests() <= cap, qPrintable(QString::number(run.services->modelRequests())));
}

QTEST_GUILESS_MAIN(TestBuiltinRunsI)
#include "tst_builtinruns_i.moc"
