#include "script/library/ScriptLibrary.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using Script::ScriptLibrary;

namespace {

const char* const childVariable = "VELMORA_SCRIPTS_SAVE_CHILD";
const int Scripts = 3;

// A text that says which save wrote it, at its start and at its end, with
// enough between them that a kill often lands inside the write.
QString stepText(int step)
{
    return QStringLiteral("# %1\n").arg(step) + QString(60000, u'ж') + QStringLiteral("\n# %1\n").arg(step);
}

// The step that wrote the text; -1 when its two marks differ.
int stepOf(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    const QString head = lines.value(0);
    return head.startsWith(QStringLiteral("# ")) && head == lines.value(lines.size() - 2) ? head.mid(2).toInt() : -1;
}

int lastStep(const ScriptLibrary& library)
{
    int last = 0;
    for (const ScriptLibrary::Entry& entry : library.entries())
        last = qMax(last, stepOf(entry.text));
    return last;
}

// A line the child prints after each save; Qt Test's own lines are not.
bool readStep(const QByteArray& line, int* step)
{
    bool ok = false;
    const int value = line.trimmed().toInt(&ok);
    if (ok)
        *step = value;
    return ok;
}

// How to start this test again as a child: on its own, or inside the
// executable that holds the tests of its area.
QStringList childArguments()
{
    const QString test = QFileInfo(QStringLiteral(__FILE__)).completeBaseName();
    QStringList arguments{QStringLiteral("saveChild")};
    if (QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() != test)
        arguments.prepend(test);
    return arguments;
}

} // namespace

// scripts.json survives a kill at any moment of a save: what is left is
// always a whole file, the one before the save or the one after it.
class ScriptsSaveKillTest : public QObject
{
    Q_OBJECT

private slots:
    void fileIsWholeAfterAKillDuringASave();
    void saveChild();
};

void ScriptsSaveKillTest::fileIsWholeAfterAKillDuringASave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    int lastSeen = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), path);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), childArguments());
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));

        // After a few saves, kill at a random moment of one save cycle.
        const int saves = 2 + int(QRandomGenerator::global()->bounded(6));
        int reported = 0;
        int step = 0;
        QElapsedTimer cycle;
        while (reported < saves) {
            if (!child.canReadLine())
                QVERIFY2(child.waitForReadyRead(20000), "the child stopped saving");
            while (child.canReadLine()) {
                if (readStep(child.readLine(), &step) && ++reported == 1)
                    cycle.start();
            }
        }
        const qint64 cycleMicroseconds = cycle.nsecsElapsed() / 1000 / (reported - 1);
        QThread::usleep(QRandomGenerator::global()->bounded(cycleMicroseconds + 1));
        child.kill();
        QVERIFY(child.waitForFinished(20000));
        // Saves that finished between the last read and the kill.
        while (child.canReadLine())
            readStep(child.readLine(), &step);

        ScriptLibrary library(path);
        QString message;
        QVERIFY2(library.load(&message), qPrintable(message));
        QCOMPARE(library.entries().size(), Scripts);
        for (const ScriptLibrary::Entry& entry : library.entries())
            QVERIFY2(stepOf(entry.text) >= 0 || entry.text.startsWith(QStringLiteral("МЕТОД")), "a torn text");
        // The last reported save is on disk, or the one the kill interrupted.
        const int onDisk = lastStep(library);
        QVERIFY2(onDisk == step || onDisk == step + 1,
                 qPrintable(QStringLiteral("on disk %1, reported %2").arg(onDisk).arg(step)));
        QVERIFY(onDisk >= lastSeen);
        lastSeen = onDisk;
    }
}

// The child: saves new generations of its scripts until it is killed.
void ScriptsSaveKillTest::saveChild()
{
    const QString path = qEnvironmentVariable(childVariable);
    if (path.isEmpty())
        QSKIP("runs only as the child of the kill test");
    ScriptLibrary library(path);
    library.setVersionInterval(1000000);
    if (!library.load())
        qFatal("the child could not load %s", qPrintable(path));
    while (library.entries().size() < Scripts)
        library.create();
    // Every change is one save of the whole file.
    for (int step = lastStep(library) + 1;; ++step) {
        library.setText(library.entries().at(step % Scripts).id, stepText(step));
        if (!library.lastError().isEmpty())
            qFatal("%s", qPrintable(library.lastError()));
        std::printf("%d\n", step);
        std::fflush(stdout);
    }
}

QTEST_GUILESS_MAIN(ScriptsSaveKillTest)
#include "tst_scriptssavekill.moc"
