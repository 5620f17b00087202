#pragma once

class QQmlApplicationEngine;
class QQuickWindow;

// Drives the freshly loaded main window from QX_ environment variables, then
// captures it into the QX_SCREENSHOT image and quits. Active only when
// QX_SCREENSHOT names an image.
namespace AutomationHooks {

bool active();

// Milliseconds until the final capture: QX_SCREENSHOT_DELAY, or 1500 when it
// is below 1 or not a number.
int captureDelayMs();

// Schedules the hooks; returns at once.
void run(QQuickWindow* window, QQmlApplicationEngine& engine);

} // namespace AutomationHooks
