/*
 * Holds the start-up steps: listing and loading fonts, switching to test storage, reading the
 * script library in the background and collecting the window's first properties from the
 * environment. loadFonts walks the list that fontResources builds. The library read is tied to the
 * window's first swapped frame: a thread is started then, and its end sets a property on the
 * window and frees the thread object.
 */
#include "app/Startup.h"

#include "app/engines/QuitWait.h"
#include "app/engines/WorkPool.h"
#include "app/scripts/ScriptStore.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

namespace Startup {

namespace {
const QString fontFolder = QStringLiteral(":/qt/qml/Velmora/resources/fonts/");
const QString mathFont = QStringLiteral("LatinModernMath.otf");
// Made at build time (Onest with tabular figures), a resource of this library.
const QString tabularFolder = QStringLiteral(":/fonts/");
} // namespace

// Builds 13 paths: eight fonts, then the four tabular ones from their own folder, then the math
// font, the only one with an .otf ending.
QStringList fontResources()
{
    static const char* const names[] = {
        "Onest-Regular",         "Onest-Medium",         "Onest-SemiBold",         "Onest-Bold",
        "JetBrainsMono-Regular", "JetBrainsMono-Medium", "JetBrainsMono-SemiBold", "MaterialSymbolsRounded",
    };
    static const char* const tabularNames[] = {
        "OnestTabular-Regular",
        "OnestTabular-Medium",
        "OnestTabular-SemiBold",
        "OnestTabular-Bold",
    };
    QStringList paths;
    for (const char* name : names)
        paths << fontFolder + QLatin1String(name) + QStringLiteral(".ttf");
    for (const char* name : tabularNames)
        paths << tabularFolder + QLatin1String(name) + QStringLiteral(".ttf");
    paths << fontFolder + mathFont;
    return paths;
}

int loadFonts()
{
    int loaded = 0;
    const QStringList paths = fontResources();
    for (const QString& path : paths) {
        // addApplicationFont returns -1 on failure and an id from 0 upwards otherwise, so 0 counts
        // as loaded.
        if (QFontDatabase::addApplicationFont(path) >= 0) {
            ++loaded;
            continue;
        }
        const QString shown = path.endsWith(mathFont) ? mathFont : path;
        qWarning("Font not loaded: %s", qPrintable(shown));
    }
    return loaded;
}

void useTestData()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Test mode has to be on by now, because writableLocation is resolved here and its result is
    // stored as the settings path.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void readStoresAfterFirstFrame(QQuickWindow* window)
{
    // frameSwapped can be emitted from the render thread; with the window as context the lambda
    // runs on the window's own thread. The single-shot connection keeps later frames from starting
    // another read.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window] {
            QThread* reader = QThread::create([] {
                // On one processor the window keeps it while the library is parsed beside it.
                WorkPool::giveWay();
                ScriptStore::library();
            });
            // The window as context brings this back to its thread, where the property may be set;
            // if the window is gone, the connection is gone too.
            QObject::connect(reader, &QThread::finished, window,
                             [window] { window->setProperty("storesRead", true); });
            QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
            // A quit does not wait for the read: the process ends without it.
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, reader, [reader] {
                if (reader->isRunning())
                    QuitWait::leaveRunning(reader);
            });
            reader->start();
        },
        Qt::SingleShotConnection);
}

QVariantMap initialProperties()
{
    QVariantMap properties;
    const QString view = qEnvironmentVariable("QX_VIEW");
    if (!view.isEmpty())
        properties.insert(QStringLiteral("view"), view);
    // Tests for being set, not for being non-empty: a value that is not a number gives a height of
    // 0.
    if (qEnvironmentVariableIsSet("QX_HEIGHT"))
        properties.insert(QStringLiteral("height"), qEnvironmentVariable("QX_HEIGHT").toInt());
    return properties;
}

} // namespace Startup
