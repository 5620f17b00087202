#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>

class QQmlApplicationEngine;
class QQuickWindow;

// Drives the freshly loaded main window from QX_ environment variables:
// opens dialogs and views through the window's root functions, drives the
// session controller and the settings, then captures the window into the
// QX_SCREENSHOT image and quits. Active only when QX_SCREENSHOT names an
// image. Failures reach automation as the exit code.
namespace AutomationHooks {

// Exit codes besides 0; the capture runs in every case, so automation never hangs.
constexpr int exitImageNotWritten = 1;
constexpr int exitRunFailed = 2;

bool active();

// Milliseconds until the final capture: QX_SCREENSHOT_DELAY, or 1500 when it
// is below 1 or not a number.
int captureDelayMs();

// Local paths separated by ";" (empty parts skipped) as file URLs.
QVariantList fileUrls(const QString& list);

struct TimedMessage {
    int delayMs = 0;
    QString text;
};
// "seconds|text" items separated by ";": fractions allowed, truncated to
// whole milliseconds; a delay that is no number reads 0.
QList<TimedMessage> timedMessages(const QString& list);

// "key=value" items separated by ",": a value of decimal digits becomes an
// integer, anything else stays text. Nothing is trimmed.
QList<QPair<QString, QVariant>> params(const QString& list);

// "name=key" split at the first "=", so the key may hold "=" itself.
QPair<QString, QString> keyAssignment(const QString& value);

// Schedules the hooks; returns at once.
void run(QQuickWindow* window, QQmlApplicationEngine& engine);

// Only the capture, captureDelayMs after the window's first frame, then the
// quit: for a window of a start that runs no session.
void captureLater(QQuickWindow* window);

} // namespace AutomationHooks
