#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

// A test that starts itself again as a child process, to kill it at random
// moments: the child is the same executable running only the current test
// function, told by an environment variable that it is the child.
namespace ChildTest {

// Starts the child of the current test function of `sourceFile` (pass
// __FILE__) with `variable` set to `value`; false when it did not start.
inline bool start(QProcess& child, const char* sourceFile, const char* variable, const QString& value)
{
    QStringList arguments{QString::fromLatin1(QTest::currentTestFunction())};
    // An executable that holds several tests takes the test's name first.
    const QString testName = QFileInfo(QString::fromLocal8Bit(sourceFile)).completeBaseName();
    if (QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() != testName)
        arguments.prepend(testName);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    return child.waitForStarted();
}

} // namespace ChildTest
