#include "app/sessions/SessionStore.h"
#include "app/sessions/SessionsFile.h"
#include "support/ChildTest.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>

// sessions.json survives a program killed at any moment: what is left always
// loads whole, and holds either the state saved last or the one being saved.
// Each save changes one session, so most of the file is made from the texts
// kept from earlier saves; saves alternate between the store's own thread
// and the final save the program makes at its end.
class SessionsCrashTest : public QObject
{
    Q_OBJECT

private slots:
    void killedSavesLeaveAWholeFile();
    void killedStartWithADamagedFileKeepsItsSessions();
};

namespace {

const char* childVariable = "VELMORA_SESSIONS_CRASH_CHILD";
const char* startVariable = "VELMORA_SESSIONS_START_CHILD";
const SessionJson::ReadContext context{16, {}};
constexpr int sessionCount = 60;

// State N is saved by changing session N % sessionCount alone, to N.
int stateOf(const Sessions::Session& s)
{
    return s.error.toInt();
}

int latestState(const QList<Sessions::Session>& sessions)
{
    int state = 0;
    for (const Sessions::Session& s : sessions)
        state = std::max(state, stateOf(s));
    return state;
}

// What session `index` carries once state `state` is saved: the last state
// that changed it, or 0 before any did.
int expectedAt(int index, int state)
{
    const int last = state - ((state - index) % sessionCount + sessionCount) % sessionCount;
    return last > 0 ? last : 0;
}

// The child: loads what the last child left and saves ever newer states of a
// few hundred kilobytes without a pause, so that a kill mostly lands inside
// a save. It prints "saved N" after each.
void runChild(const QString& path)
{
    Sessions::Session fallback;
    fallback.id = Sessions::newId();
    SessionStore store;
    store.load(path, context, fallback);
    while (store.sessions().size() < sessionCount) {
        Sessions::Session s;
        s.id = Sessions::newId();
        for (int i = 0; i < 10; ++i)
            s.live.append({"gen", QString(120, u'ж'), "", "10:00", false, false, {}});
        store.sessions().append(s);
    }
    int state = 0;
    for (int i = 0; i < store.sessions().size(); ++i)
        state = std::max(state, stateOf(store.whole(i)));
    for (;;) {
        ++state;
        store.whole(state % sessionCount).error = QString::number(state);
        bool saved = false;
        if (state % 2 == 0) {
            saved = store.save();
        } else {
            store.saveSoon();
            while (store.savePending())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            saved = store.status().isEmpty();
        }
        if (!saved)
            std::printf("failed %s\n", qPrintable(store.status()));
        else
            std::printf("saved %d\n", state);
        std::fflush(stdout);
    }
}

// The child of a start: loads the list and, as the program does, saves it
// 400 ms later; says "loaded" once it has read the file.
void runStart(const QString& path)
{
    Sessions::Session fallback;
    fallback.id = Sessions::demoId;
    SessionStore store;
    store.load(path, context, fallback);
    store.scheduleSave();
    std::printf("loaded\n");
    std::fflush(stdout);
    for (;;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

void SessionsCrashTest::killedSavesLeaveAWholeFile()
{
    const QByteArray childPath = qgetenv(childVariable);
    if (!childPath.isEmpty()) {
        runChild(QString::fromLocal8Bit(childPath));
        return;
    }
    TempHome home;
    const QString path = home.filePath("sessions.json");
    QRandomGenerator random(20250611);
    for (int round = 0; round < 30; ++round) {
        QProcess child;
        QVERIFY(ChildTest::start(child, __FILE__, childVariable, path));

        // Kill after a random number of saves, then a random bit more.
        const int savesToSee = 1 + int(random.bounded(4));
        int seen = 0, reported = 0;
        while (seen < savesToSee) {
            QVERIFY2(child.waitForReadyRead(20000), "the child stopped saving");
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                QVERIFY2(!line.startsWith("failed "), qPrintable(line));
                if (!line.startsWith("saved "))
                    continue; // the test framework's own lines
                reported = line.mid(6).toInt();
                ++seen;
            }
        }
        QThread::usleep(random.bounded(20000));
        child.kill(); // SIGKILL: no destructor, no flush
        QVERIFY(child.waitForFinished());
        while (child.canReadLine()) { // saves finished before the kill landed
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith("saved "))
                reported = line.mid(6).toInt();
        }

        const SessionsFile::Read read = SessionsFile::read(path, context);
        QVERIFY2(!read.damaged, qPrintable(QStringLiteral("round %1: torn file").arg(round)));
        QCOMPARE(read.refused, 0);
        QCOMPARE(read.sessions.size(), sessionCount);
        const int state = latestState(read.sessions);
        QVERIFY2(state == reported || state == reported + 1,
                 qPrintable(QStringLiteral("round %1: state %2 after %3").arg(round).arg(state).arg(reported)));
        for (int i = 0; i < read.sessions.size(); ++i)
            QCOMPARE(stateOf(read.sessions.at(i)), expectedAt(i, state));
    }
    QCOMPARE(QDir(home.path()).entryList({"sessions.json.bad-*"}, QDir::Files), QStringList());
}

// A start that finds the file damaged keeps it aside and writes the
// sessions still whole in it 400 ms later. Killed at any moment of that,
// from before the file is read to after it is written, the next start reads
// every one of them back, from the damaged file or from the one written.
void SessionsCrashTest::killedStartWithADamagedFileKeepsItsSessions()
{
    const QByteArray childPath = qgetenv(startVariable);
    if (!childPath.isEmpty()) {
        runStart(QString::fromLocal8Bit(childPath));
        return;
    }
    TempHome home;
    const QString path = home.filePath("sessions.json");
    QList<Sessions::Session> made;
    for (int i = 0; i < 4; ++i) {
        Sessions::Session s;
        s.id = Sessions::newId();
        s.title = QStringLiteral("Сесия %1").arg(i);
        s.goal = QString(4000, u'ж');
        made.append(s);
    }
    QList<QByteArray> texts;
    for (const Sessions::Session& s : made)
        texts << SessionsFile::sessionText(s);
    QByteArray damaged = SessionsFile::compose(texts, made.at(0).id);
    damaged.truncate(damaged.lastIndexOf(made.at(3).id.toUtf8())); // the last one cut short

    QRandomGenerator random(20261224);
    int beforeWrite = 0, afterWrite = 0;
    for (int round = 0; round < 12; ++round) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size());
        file.close();
        QProcess child;
        QVERIFY(ChildTest::start(child, __FILE__, startVariable, path));
        // Half of the kills before the file is read, half in the 600 ms after.
        if (round % 2 == 1) {
            bool loaded = false;
            while (!loaded) {
                QVERIFY2(child.waitForReadyRead(20000), "the child did not read the file");
                while (child.canReadLine())
                    loaded = loaded || child.readLine().trimmed() == "loaded";
            }
            QThread::usleep(random.bounded(600000));
        } else {
            QThread::usleep(random.bounded(60000));
        }
        child.kill();
        QVERIFY(child.waitForFinished());

        const SessionsFile::Read read = SessionsFile::read(path, context);
        ++(read.damaged ? beforeWrite : afterWrite);
        QCOMPARE(read.sessions.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read.sessions.at(i).id, made.at(i).id);
            QCOMPARE(read.sessions.at(i).goal, made.at(i).goal);
        }
    }
    qInfo("kills before the sessions were written: %d, after: %d", beforeWrite, afterWrite);
}

QTEST_GUILESS_MAIN(SessionsCrashTest)
#include "tst_sessionscrash.moc"
