#include "app/AutomationHooks.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

namespace AutomationHooks {

namespace {

constexpr int defaultCaptureDelayMs = 1500;

void captureAndQuit(QQuickWindow* window)
{
    const QString path = qEnvironmentVariable("QX_SCREENSHOT");
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path))
        qWarning("Screenshot not written: %s", qPrintable(path));
    // Quit whether the image was written or not: automation must never hang.
    QGuiApplication::exit(0);
}

} // namespace

bool active()
{
    return !qEnvironmentVariable("QX_SCREENSHOT").isEmpty();
}

int captureDelayMs()
{
    const int delay = qEnvironmentVariable("QX_SCREENSHOT_DELAY").toInt();
    return delay < 1 ? defaultCaptureDelayMs : delay;
}

void run(QQuickWindow* window, QQmlApplicationEngine& engine)
{
    Q_UNUSED(engine)
    QTimer::singleShot(captureDelayMs(), window, [window] { captureAndQuit(window); });
}

} // namespace AutomationHooks
