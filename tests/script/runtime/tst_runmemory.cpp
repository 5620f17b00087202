#include "RuntimeTestKit.h"

#include "script/runtime/RuntimeMessages.h"
#include "support/ChildTest.h"

#include <QProcess>
#include <QTest>

#include <sys/resource.h>

#include <cstdio>
#include <new>

using namespace RuntimeTestKit;

// A method that keeps more than memory allows ends in a clear error, and an
// allocation that fails anyway ends the run, never the program.
class TestRunMemory : public QObject
{
    Q_OBJECT

private slots:
    void boundEndsTheRun_data();
    void boundEndsTheRun();
    void defaultBoundHoldsBeforeTheMachineGivesOut();
    void failedAllocationEndsTheRun_data();
    void failedAllocationEndsTheRun();
    void realAllocationFailureEndsTheRun();
};

namespace {

const char* const childVariable = "VELMORA_RUN_MEMORY_CHILD";
const char* const outcomeMark = "outcome\t";

// Keeps two thousand lists of a million numbers: some 64 GB if nothing stops it.
const QString hoarder = QStringLiteral("пазени = []\n"
                                       "ЗА к ОТ 1 ДО 2000\n"
                                       "  пазени = пазени + [РЕДИЦА(1; 1000000)]\n"
                                       "КРАЙ\n"
                                       "ЛОГ ДЪЛЖИНА(пазени)\n");

// Services that fail to allocate on the first call, as a full machine would
// deep inside a reply's parse.
class StarvedServices : public FakeServices
{
public:
    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* result) override
    {
        if (name == u"ТЪРСИ")
            throw std::bad_alloc();
        return FakeServices::call(name, args, result);
    }
};

// The run's last event, in the child: prints its type and text and leaves
// with 0, so that the parent sees the process outlived the run.
void runChild(qint64 addressSpace, qint64 memoryBound)
{
    const rlimit limit{rlim_t(addressSpace), rlim_t(addressSpace)};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return;
    Script::RunSetup setup = setupFor(hoarder);
    setup.memoryBound = memoryBound;
    Run run(setup);
    run.finish();
    const QVariantMap end = run.log.last();
    std::printf("%s%s\t%s\n", outcomeMark, qPrintable(end.value("type").toString()),
                end.value("text").toString().toUtf8().constData());
    std::fflush(stdout);
}

// Starts the child of the current test and gives the outcome it printed.
QString childOutcome(const QString& mode)
{
    QProcess child;
    if (!ChildTest::start(child, __FILE__, childVariable, mode) || !child.waitForFinished(120000))
        return QStringLiteral("child did not run");
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("child died: ") + QString::fromUtf8(child.readAllStandardError().right(400));
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith(outcomeMark))
            return QString::fromUtf8(line.mid(qstrlen(outcomeMark)));
    }
    return QStringLiteral("no outcome");
}

} // namespace

void TestRunMemory::boundEndsTheRun_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("line");
    QTest::newRow("lists kept at the top level") << hoarder << 3;
    QTest::newRow("lists kept in parallel branches")
        << QStringLiteral("р = ПАРАЛЕЛНО ЗА ВСЕКИ к В РЕДИЦА(1; 6)\n"
                          "  пазени = []\n"
                          "  ЗА j ОТ 1 ДО 500\n"
                          "    пазени = пазени + [РЕДИЦА(1; 1000000)]\n"
                          "  КРАЙ\n"
                          "  ВЪРНИ ДЪЛЖИНА(пазени)\n"
                          "КРАЙ\n")
        << 4;
    QTest::newRow("long texts kept") << QStringLiteral("т = „азот“\n"
                                                       "ЗА к ОТ 1 ДО 21\n"
                                                       "  т = т & т\n"
                                                       "КРАЙ\n"
                                                       "пазени = []\n"
                                                       "ЗА к ОТ 1 ДО 100\n"
                                                       "  пазени = пазени + [т & к]\n"
                                                       "КРАЙ\n")
                                     << 7;
}

void TestRunMemory::boundEndsTheRun()
{
    QFETCH(QString, script);
    QFETCH(int, line);
    Script::RunSetup setup = setupFor(script);
    setup.memoryBound = qint64(64) << 20;
    Run run(setup);
    QVERIFY(run.finish());
    QCOMPARE(run.types(), QStringList({"status", "usage", "error"}));
    const QVariantMap error = run.log.last();
    const QString text = error.value("text").toString();
    QVERIFY2(text.contains(QStringLiteral("заеха над 64 MB памет")), qPrintable(text));
    QCOMPARE(error.value("line").toInt(), line);
    QCOMPARE(error.value("stopped").toBool(), false);
}

void TestRunMemory::defaultBoundHoldsBeforeTheMachineGivesOut()
{
    if (!qEnvironmentVariableIsEmpty(childVariable))
        return runChild(qint64(6) << 30, Script::RunSetup().memoryBound);
    // The child may not have more than 6 GB: without a bound the hoarder
    // would run into that wall instead of the run's own bound.
    const QString outcome = childOutcome(QStringLiteral("default"));
    QVERIFY2(outcome.startsWith(QStringLiteral("error\t")), qPrintable(outcome));
    QVERIFY2(outcome.contains(QStringLiteral(" MB памет")), qPrintable(outcome));
}

void TestRunMemory::failedAllocationEndsTheRun_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("at the top level") << QStringLiteral("х = ТЪРСИ(„азот“)\n");
    QTest::newRow("in parallel branches") << QStringLiteral("р = ПАРАЛЕЛНО ЗА ВСЕКИ к В РЕДИЦА(1; 6)\n"
                                                            "  ВЪРНИ ТЪРСИ(к)\n"
                                                            "КРАЙ\n");
}

void TestRunMemory::failedAllocationEndsTheRun()
{
    QFETCH(QString, script);
    Run run(setupFor(script), std::make_shared<StarvedServices>());
    QVERIFY(run.finish());
    QCOMPARE(run.types(), QStringList({"status", "usage", "error"}));
    const QVariantMap error = run.log.last();
    QCOMPARE(error.value("text").toString(), Script::Messages::outOfMemory);
    QCOMPARE(error.value("stopped").toBool(), false);

    // The process goes on, and so do later runs.
    Run next(setupFor(QStringLiteral("х = 1\n")));
    QVERIFY(next.finish());
    QCOMPARE(next.types(), QStringList({"status", "usage", "finished"}));
}

void TestRunMemory::realAllocationFailureEndsTheRun()
{
    if (!qEnvironmentVariableIsEmpty(childVariable))
        return runChild(qint64(2) << 30, 0);
    // No bound of the run's own: the operating system refuses past 2 GB.
    const QString outcome = childOutcome(QStringLiteral("unbounded"));
    QCOMPARE(outcome, QStringLiteral("error\t") + Script::Messages::outOfMemory);
}

QTEST_GUILESS_MAIN(TestRunMemory)
#include "tst_runmemory.moc"
