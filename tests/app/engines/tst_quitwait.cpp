#include "app/engines/QuitWait.h"
#include "services/update/SystemRoots.h"
#include "support/ChildTest.h"

#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

const char* const childVariable = "VELMORA_QUIT_WAIT_CHILD";

void say(const char* what)
{
    std::printf("%s\n", what);
    std::fflush(stdout);
}

} // namespace

// The program quits while the update check still reads the system's root
// certificates: it ends at once, and no process ends in a crash for it.
class QuitWaitTest : public QObject
{
    Q_OBJECT

private slots:
    void endsWhileTheSystemRootsAreRead_data();
    void endsWhileTheSystemRootsAreRead();
};

void QuitWaitTest::endsWhileTheSystemRootsAreRead_data()
{
    QTest::addColumn<bool>("asTheProgram");
    // The program's own way out, after its event loop.
    QTest::newRow("the program quits") << true;
    // A test or a tool that returns from main: Qt's data goes after it.
    QTest::newRow("main returns") << false;
}

void QuitWaitTest::endsWhileTheSystemRootsAreRead()
{
    QFETCH(bool, asTheProgram);
    const QByteArray child = qgetenv(childVariable);
    if (!child.isEmpty()) {
        if (child != QTest::currentDataTag())
            QSKIP("another row");
        SystemRoots::read();
        // The reading takes a tenth of a second and more; it has only begun.
        say(SystemRoots::reading() ? "reading" : "read already");
        if (asTheProgram) {
            QuitWait::begin();
            const int code = QuitWait::end(7);
            std::printf("returned %d\n", code);
            std::fflush(stdout);
        }
        return;
    }
    QProcess process;
    QVERIFY(ChildTest::start(process, __FILE__, childVariable, QString::fromUtf8(QTest::currentDataTag())));
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(out.contains(QStringLiteral("reading\n")), qPrintable(out));
    if (asTheProgram) {
        // Ended inside end(), with its code: nothing after it waited for the reading.
        QCOMPARE(process.exitCode(), 7);
        QVERIFY2(!out.contains(QStringLiteral("returned")), qPrintable(out));
    } else {
        QVERIFY2(process.exitCode() == 0, qPrintable(out + QString::fromUtf8(errors)));
    }
}

QTEST_GUILESS_MAIN(QuitWaitTest)
#include "tst_quitwait.moc"
