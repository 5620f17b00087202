/*
 * Keeps a window's minimum, size and position within its screen's available room. keepOnScreen
 * fits it once and repeats the fit on each screen change or change of room.
 */
#include "app/WindowFit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace WindowFit {

namespace {

// Without a screen described to it (its "configfile" option), the offscreen
// platform shows an 800 × 600 screen that stands for none.
bool screensAreReal()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return true;
    const QString option = QStringLiteral("configfile=");
    return qEnvironmentVariable("QT_QPA_PLATFORM").contains(option)
        || QCoreApplication::arguments().join(u' ').contains(option);
}

void fit(QWindow* window, QSize designedMinimum)
{
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    if (room.isEmpty())
        return;
    // Bounded from the designed minimum every time, so a larger room later restores what a smaller
    // one cut.
    window->setMinimumSize(designedMinimum.boundedTo(room.size()));
    // A size no larger than the room also keeps the limits of the position below in order. In a
    // room from 0 to 999, a window 800 wide may stand at x from 0 to 200.
    const QSize size = window->size().boundedTo(room.size());
    if (size != window->size())
        window->resize(size);
    // Moved back inside the room where it stands partly outside it.
    const QPoint at(qBound(room.left(), window->x(), room.right() + 1 - size.width()),
                    qBound(room.top(), window->y(), room.bottom() + 1 - size.height()));
    if (at != window->position())
        window->setPosition(at);
}

} // namespace

void keepOnScreen(QWindow* window)
{
    if (!window || !screensAreReal())
        return;
    // Read before the first fit, which overwrites the window's minimum.
    const QSize designedMinimum = window->minimumSize();
    const QPointer<QWindow> guarded(window);
    const auto refit = [guarded, designedMinimum] {
        if (guarded)
            fit(guarded, designedMinimum);
    };
    const auto watch = [window, refit](QScreen* screen) {
        if (screen)
            QObject::connect(screen, &QScreen::availableGeometryChanged, window, refit);
    };
    // The new screen needs its own watch, since the room's signal comes from the screen and not
    // from the window.
    QObject::connect(window, &QWindow::screenChanged, window, [watch, refit](QScreen* screen) {
        watch(screen);
        refit();
    });
    watch(window->screen());
    refit();
}

} // namespace WindowFit
