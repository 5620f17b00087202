#include "app/scripts/ScriptStore.h"
#include "script/library/ScriptLibrary.h"
#include "support/ChildTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <ctime>

using Script::ScriptLibrary;

namespace {

const char* const childVariable = "VELMORA_EDIT_SAVE_CHILD";
constexpr int KeyGapMs = 250; // four keys a second
// However steady the typing, a key is on disk this long after it was typed.
constexpr qint64 BoundMs = 1500;

// Milliseconds on the monotonic clock, which parent and child share.
qint64 monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QString scriptOf(int lines)
{
    QStringList text{QStringLiteral("МЕТОД „Набиране“"), QString()};
    for (int i = 2; i < lines - 1; ++i)
        text << QStringLiteral("х%1 = %1 + 1").arg(i);
    text << QStringLiteral("# ");
    return text.join(u'\n');
}

// The keys typed so far: the letters after the last line's "# ".
int keysIn(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QStringLiteral("\n# "));
    return at < 0 ? -1 : int(text.size() - at - 3);
}

// The child: a script of `lines` lines typed into at four keys a second,
// for `typingMs`, then left alone. It prints "key N at T" after each key,
// T on the monotonic clock both processes share.
void typeInChild(const QString& folder, int lines, int typingMs)
{
    ScriptLibrary library(folder + QStringLiteral("/scripts.json"));
    const QString id = library.create();
    QString text = scriptOf(lines);
    library.setText(id, text);
    std::printf("ready\n");
    std::fflush(stdout);
    ScriptStore store(&library);
    QElapsedTimer clock;
    clock.start();
    for (int key = 1;; ++key) {
        if (clock.elapsed() < typingMs) {
            text += u'ж';
            store.editText(id, text);
            std::printf("key %d at %lld\n", key, monotonicMs());
            std::fflush(stdout);
        }
        QTest::qWait(KeyGapMs);
    }
}

} // namespace

// Typing in the editor, the program killed (SIGKILL) at a random moment: what
// scripts.json holds is whole and has every key typed up to a second and a
// half before the kill, during steady typing as after its end.
class EditSaveKillTest : public QObject
{
    Q_OBJECT

private slots:
    void keysTypedAreOnDiskSoon_data();
    void keysTypedAreOnDiskSoon();
};

void EditSaveKillTest::keysTypedAreOnDiskSoon_data()
{
    QTest::addColumn<int>("lines");
    QTest::newRow("short script") << 8;
    QTest::newRow("5,000 lines") << 5000;
}

void EditSaveKillTest::keysTypedAreOnDiskSoon()
{
    QFETCH(int, lines);
    const QByteArray child = qgetenv(childVariable);
    if (!child.isEmpty()) {
        const QList<QByteArray> parts = child.split('|');
        typeInChild(QString::fromLocal8Bit(parts.value(0)), parts.value(1).toInt(), parts.value(2).toInt());
        return;
    }
    QRandomGenerator random(20250702u + quint32(lines));
    for (int round = 0; round < 3; ++round) {
        // On a memory file system where there is one: what is timed is the
        // program's wait, not a busy disk's.
        const bool memory = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
        QTemporaryDir folder = memory ? QTemporaryDir(QStringLiteral("/dev/shm/velmora-edit-XXXXXX")) : QTemporaryDir();
        // Typing for 3 to 6 s; the kill during it or in the 2 s after it.
        const int typingMs = 3000 + int(random.bounded(3000));
        const int killAfterMs = 1600 + int(random.bounded(typingMs + 2000 - 1600));
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QVERIFY(ChildTest::start(process, __FILE__, childVariable,
                                 QStringLiteral("%1|%2|%3").arg(folder.path()).arg(lines).arg(typingMs)));
        QList<std::pair<int, qint64>> keys; // key and when it was typed
        QElapsedTimer since;
        bool ready = false;
        const auto readLines = [&] {
            while (process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.value(0) == "ready" && !ready) {
                    ready = true;
                    since.start();
                } else if (words.size() == 4 && words.at(0) == "key") {
                    keys.append({words.at(1).toInt(), words.at(3).toLongLong()});
                }
            }
        };
        while (!ready || since.elapsed() < killAfterMs) {
            QVERIFY2(process.state() == QProcess::Running, "the child ended");
            process.waitForReadyRead(20);
            readLines();
        }
        process.kill(); // SIGKILL: no destructor, no final write
        const qint64 killedAt = monotonicMs();
        QVERIFY(process.waitForFinished(10000));
        readLines();

        ScriptLibrary read(folder.filePath(QStringLiteral("scripts.json")));
        QString message;
        QVERIFY2(read.load(&message), qPrintable(message));
        QVERIFY(message.isEmpty());
        QCOMPARE(read.entries().size(), 1);
        const int onDisk = keysIn(read.entries().constFirst().text);
        int due = 0;
        for (const auto& [key, typedAt] : std::as_const(keys))
            if (typedAt <= killedAt - BoundMs)
                due = key;
        QVERIFY2(onDisk >= due && onDisk <= int(keys.size()),
                 qPrintable(QStringLiteral("round %1: %2 keys on disk, %3 typed by %4 ms before the kill, %5 in all")
                                .arg(round)
                                .arg(onDisk)
                                .arg(due)
                                .arg(BoundMs)
                                .arg(keys.size())));
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("scripts.json.bad-*")}, QDir::Files), QStringList());
    }
}

QTEST_GUILESS_MAIN(EditSaveKillTest)
#include "tst_editsavekill.moc"
