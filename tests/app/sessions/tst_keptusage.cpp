/*
 * Writes memory and journal files for one session in a temporary home, runs KeptUsage::restore
 * over a list holding that session, and compares the usage it leaves there. Each row gives the
 * file contents, whether the session's id is in the interrupted set, and the call count expected
 * afterwards. The TempHome has to exist before the files are written, because the SessionFiles
 * paths are meant to fall inside it.
 */
#include "app/sessions/KeptUsage.h"
#include "app/sessions/SessionFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// A run the program did not see end shows the usage its kept answers cost:
// the memory's counters for the built-in method, raised by the answers its
// journal kept since, the journal's last usage for a script; sessions whose
// files hold none keep what they said.
class KeptUsageTest : public QObject
{
    Q_OBJECT

private slots:
    void usageComesFromTheRunsFiles_data();
    void usageComesFromTheRunsFiles();
};

namespace {

// QVERIFY returns from this helper alone: a failed open marks the test as failed, but the calling
// slot carries on.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void KeptUsageTest::usageComesFromTheRunsFiles_data()
{
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<bool>("interrupted");
    // `scripted` decides which of the two this is, and so which path it is written to.
    QTest::addColumn<QByteArray>("file"); // the memory or the journal
    QTest::addColumn<QByteArray>("answers"); // the built-in method's journal
    QTest::addColumn<int>("calls");        // shown afterwards; 4 is what the session said

    // Every whole usage here has 12 input tokens per call (77 * 12 = 924), which lets the test
    // derive the tokens from the calls.
    const QByteArray memory = R"({"cycle": 2, "usage": {"calls": 77, "inputTokens": 924}})";
    // Two usage lines, 10 and then 11 calls: the later one counts. The final line is cut inside
    // its answer and must not spoil the lines before it.
    const QByteArray journal = R"({"date":"2025-01-02","seed":"9"})"
                               "\n"
                               R"({"k":"a","r":1})"
                               "\n"
                               R"({"meta":{"calls":10,"inputTokens":120}})"
                               "\n"
                               R"({"k":"b","r":2})"
                               "\n"
                               R"({"meta":{"calls":11,"inputTokens":132}})"
                               "\n"
                               R"({"k":"c","r":)";
    // Answers of the phase under way, the last line torn by a kill.
    const QByteArray answers = R"({"u":{"calls":77,"inputTokens":924}})"
                               "\n"
                               R"({"k":"3.2.0|model:ab#0","r":{},"u":{"calls":79,"inputTokens":948}})"
                               "\n"
                               R"({"k":"3.2.1|model:cd#0","r":{},"u":{"calls":80,"inp)";
    const QByteArray none;
    QTest::newRow("built-in, from its memory") << false << true << memory << none << 77;
    QTest::newRow("built-in, memory without usage") << false << true << QByteArray(R"({"cycle": 2})") << none << 4;
    QTest::newRow("built-in, no memory") << false << true << QByteArray() << none << 4;
    // Both files hold higher counts, but the id is not in the interrupted set, so the session
    // keeps its 4.
    QTest::newRow("built-in, ended as seen") << false << false << memory << answers << 4;
    // The journal's last whole line says 79, above the memory's 77; the torn line with 80 is
    // ignored.
    QTest::newRow("built-in, answers kept since its memory") << false << true << memory << answers << 79;
    // 70 is below the memory's 77: the journal may raise the count but not lower it.
    QTest::newRow("built-in, answers of an older phase")
        << false << true << memory << QByteArray(R"({"u":{"calls":70,"inputTokens":840}})" "\n") << 77;
    QTest::newRow("built-in, answers before any memory") << false << true << QByteArray() << answers << 79;
    QTest::newRow("scripted, the journal's last whole usage") << true << true << journal << none << 11;
    // 56 bytes take in the first two lines (33 and 16 with their line ends) and 7 bytes of the
    // third, which stops after "meta": no whole usage is left.
    QTest::newRow("scripted, journal without usage") << true << true << journal.left(56) << none << 4;
    QTest::newRow("scripted, ended as seen") << true << false << journal << none << 4;
}

void KeptUsageTest::usageComesFromTheRunsFiles()
{
    QFETCH(bool, scripted);
    QFETCH(bool, interrupted);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, answers);
    QFETCH(int, calls);
    TempHome home;
    Sessions::Session s;
    s.id = Sessions::newId();
    s.scripted = scripted;
    s.usage = {{"type", "usage"}, {"calls", 4}, {"inputTokens", 48}};
    if (!file.isEmpty())
        write(scripted ? SessionFiles::journalPath(s.id) : SessionFiles::memoryPath(s.id), file);
    // This is the same path a scripted session's `file` goes to, and writing replaces it, so
    // scripted rows leave `answers` empty.
    if (!answers.isEmpty())
        write(SessionFiles::journalPath(s.id), answers);
    QList<Sessions::Session> sessions{s};
    const bool changed = KeptUsage::restore(sessions, interrupted ? QSet<QString>{s.id} : QSet<QString>{});
    // The return value must say whether the usage changed, so no row may expect 4 calls from its
    // files.
    QCOMPARE(changed, calls != 4);
    const QVariantMap& usage = sessions.first().usage;
    QCOMPARE(usage.value("calls").toInt(), calls);
    QCOMPARE(usage.value("inputTokens").toInt(), calls * 12);
    // The files' usage has no `type`, so restoring must not drop the one the session had.
    QCOMPARE(usage.value("type").toString(), QStringLiteral("usage"));
}

QTEST_GUILESS_MAIN(KeptUsageTest)
#include "tst_keptusage.moc"
