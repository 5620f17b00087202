#include "RuntimeTestKit.h"

#include "script/runtime/Journal.h"
#include "support/ChildTest.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// A run killed at any moment leaves a journal that loads, holds every result
// the script had already used, and lets the next run make exactly the calls
// that were not recorded.
class TestJournalCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRunsResumeWithoutRepeatingCalls();
};

namespace {

const char* const childVariable = "VELMORA_JOURNAL_CRASH_CHILD";
const int Calls = 2000;

// Every call is distinct, so the journal's entries are exactly the calls made.
QString method()
{
    return QStringLiteral("ЗА i ОТ 1 ДО %1\n  х = ТЪРСИ(i)\n  ЛОГ i\nКРАЙ\n").arg(Calls);
}

// The child prints "used N" once the script has the result of call N.
void runChild(const QString& path)
{
    RuntimeTestKit::Run run(RuntimeTestKit::setupFor(method(), path),
                            std::make_shared<RuntimeTestKit::FakeServices>());
    QObject::connect(&run.runner, &Script::MethodRunner::event, &run.runner, [](const QVariantMap& e) {
        if (e.value("type").toString() == u"log") {
            std::printf("used %s\n", qPrintable(e.value("text").toString()));
            std::fflush(stdout);
        }
    }, Qt::DirectConnection);
    run.finish();
}

} // namespace

void TestJournalCrash::killedRunsResumeWithoutRepeatingCalls()
{
    const QByteArray childPath = qgetenv(childVariable);
    if (!childPath.isEmpty()) {
        runChild(QString::fromLocal8Bit(childPath));
        return;
    }

    QTemporaryDir dir;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int round = 0; round < 30; ++round) {
        const QString path = dir.filePath(QStringLiteral("run%1.jsonl").arg(round));
        QProcess child;
        QVERIFY(ChildTest::start(child, __FILE__, childVariable, path));
        // Kill after a random number of used results, so the kill lands
        // anywhere among the writes.
        const int killAfter = int(random.bounded(Calls));
        QSet<int> used;
        while (used.size() < killAfter && child.state() == QProcess::Running) {
            if (!child.canReadLine() && !child.waitForReadyRead(10000))
                break;
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("used "))
                    used.insert(line.mid(5).toInt());
            }
        }
        child.kill();
        child.waitForFinished();
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("used "))
                used.insert(line.mid(5).toInt());
        }

        int recorded = 0;
        {
            Script::Journal journal(path);
            recorded = journal.size();
            QVERIFY(journal.seed() != 0);
        }
        QVERIFY2(recorded >= used.size(), qPrintable(QStringLiteral("%1 recorded, %2 used").arg(recorded).arg(used.size())));

        auto services = std::make_shared<RuntimeTestKit::FakeServices>();
        RuntimeTestKit::Run resumed(RuntimeTestKit::setupFor(method(), path), services);
        QVERIFY(resumed.finish());
        QCOMPARE(resumed.log.last().value("type").toString(), QStringLiteral("finished"));
        QCOMPARE(services->count(), Calls - recorded);
        for (const QString& asked : services->asked())
            QVERIFY2(!used.contains(asked.section(u' ', 1).toInt()), qPrintable(asked));
    }
}

QTEST_GUILESS_MAIN(TestJournalCrash)
#include "tst_journalcrash.moc"
