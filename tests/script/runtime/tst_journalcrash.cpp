#include "RuntimeTestKit.h"

#include "script/runtime/Journal.h"
#include "support/ChildTest.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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
    void tornLinesAreAskedAgain();
};

namespace {

const char* const childVariable = "VELMORA_JOURNAL_CRASH_CHILD";
const int Calls = 2000;

// Every call is distinct, so the journal's entries are exactly the calls made.
QString method()
{
    return QStringLiteral("ЗА i ОТ 1 ДО %1\n  х = ТЪРСИ(i)\n  ЛОГ i\nКРАЙ\n").arg(Calls);
}

const int BracedCalls = 300;

// The same with results that hold a "}", so that a line cut there still ends
// like a whole one: ТЪРСИ("{7}") answers "ТЪРСИ #n: {7}".
QString bracedMethod()
{
    return QStringLiteral("ЗА i ОТ 1 ДО %1\n  х = ТЪРСИ(„{{“ & i & „}}“)\n  ЛОГ i\nКРАЙ\n").arg(BracedCalls);
}

// The call number inside a braced argument or result text.
int bracedCall(const QString& text)
{
    return text.section(u'{', -1).section(u'}', 0, 0).toInt();
}

// The child prints "used N" once the script has the result of call N.
void runChild(const QString& path, const QString& text)
{
    RuntimeTestKit::Run run(RuntimeTestKit::setupFor(text, path),
                            std::make_shared<RuntimeTestKit::FakeServices>());
    QObject::connect(&run.runner, &Script::MethodRunner::event, &run.runner, [](const QVariantMap& e) {
        if (e.value("type").toString() == u"log") {
            std::printf("used %s\n", qPrintable(e.value("text").toString()));
            std::fflush(stdout);
        }
    }, Qt::DirectConnection);
    run.finish();
}

// Kills the child once it has used `count` results; the calls it used.
QSet<int> killAfterUsed(QProcess& child, int count)
{
    QSet<int> used;
    auto readUsed = [&child, &used] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("used "))
                used.insert(line.mid(5).toInt());
        }
    };
    while (used.size() < count && child.state() == QProcess::Running) {
        if (!child.canReadLine() && !child.waitForReadyRead(10000))
            break;
        readUsed();
    }
    child.kill();
    child.waitForFinished();
    readUsed();
    return used;
}

} // namespace

void TestJournalCrash::killedRunsResumeWithoutRepeatingCalls()
{
    const QByteArray childPath = qgetenv(childVariable);
    if (!childPath.isEmpty()) {
        runChild(QString::fromLocal8Bit(childPath), method());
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
        const QSet<int> used = killAfterUsed(child, int(random.bounded(Calls)));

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

// A crash can cut a line anywhere; the next start continues the file on a
// new line, so the cut line ends up among whole ones, and may end in "}".
// Such a line is no entry: the resumed run asks exactly that call again,
// besides the calls never recorded, and nothing else.
void TestJournalCrash::tornLinesAreAskedAgain()
{
    const QByteArray childPath = qgetenv(childVariable);
    if (!childPath.isEmpty()) {
        runChild(QString::fromLocal8Bit(childPath), bracedMethod());
        return;
    }

    QTemporaryDir dir;
    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int round = 0; round < 8; ++round) {
        const QString path = dir.filePath(QStringLiteral("torn%1.jsonl").arg(round));
        QProcess child;
        QVERIFY(ChildTest::start(child, __FILE__, childVariable, path));
        killAfterUsed(child, 2 + int(random.bounded(BracedCalls - 2)));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // The calls whose results are whole lines (the last line may be cut
        // by the kill itself), and one of them to cut after its "}".
        QSet<int> recorded;
        QList<int> candidates;
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QJsonObject object = QJsonDocument::fromJson(lines.at(i)).object();
            if (!object.contains("k"))
                continue;
            recorded.insert(bracedCall(object.value("r").toString()));
            candidates.append(i);
        }
        QVERIFY(!candidates.isEmpty());
        const int cut = candidates.at(int(random.bounded(qsizetype(candidates.size()))));
        const int torn = bracedCall(QJsonDocument::fromJson(lines.at(cut)).object().value("r").toString());
        lines[cut] = lines.at(cut).left(lines.at(cut).lastIndexOf('}', lines.at(cut).size() - 2) + 1);
        QVERIFY(lines.at(cut).endsWith('}'));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n'));
        file.close();

        auto services = std::make_shared<RuntimeTestKit::FakeServices>();
        RuntimeTestKit::Run resumed(RuntimeTestKit::setupFor(bracedMethod(), path), services);
        QVERIFY(resumed.finish());
        QCOMPARE(resumed.log.last().value("type").toString(), QStringLiteral("finished"));
        QSet<int> expected{torn};
        for (int i = 1; i <= BracedCalls; ++i) {
            if (!recorded.contains(i))
                expected.insert(i);
        }
        QSet<int> asked;
        for (const QString& call : services->asked())
            asked.insert(bracedCall(call));
        QCOMPARE(services->count(), int(expected.size()));
        QCOMPARE(asked, expected);
    }
}

QTEST_GUILESS_MAIN(TestJournalCrash)
#include "tst_journalcrash.moc"
