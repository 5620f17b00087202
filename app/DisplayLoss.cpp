#include "app/DisplayLoss.h"

#include "app/GuiThreadTakeOver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace DisplayLoss {

namespace {

constexpr int lostExitCode = 1; // as Qt's own end after a broken connection

std::atomic<bool> s_lost{false};
// The GUI thread has begun the quit save, or is about to: no one else starts it.
std::atomic<bool> s_quitBegun{false};
bool s_saved = false; // GUI thread only
xcb_connection_t* s_connection = nullptr;
int s_displayFd = -1;
int s_wake[2] = {-1, -1};
QtMessageHandler s_previousHandler = nullptr;

// The connection has failed, or its socket says the server has gone: the
// socket knows before Qt's reader thread does, and so before Qt acts on it.
bool lost()
{
    if (s_lost.load() || (s_connection && xcb_connection_has_error(s_connection)))
        return true;
    pollfd socket{s_displayFd, POLLRDHUP, 0};
    return s_displayFd >= 0 && ::poll(&socket, 1, 0) > 0
        && (socket.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

void wakeGuiThread()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_wake[1], &byte, 1);
}

// On the GUI thread: the savers of aboutToQuit, as SIGTERM's quit runs them
// (engines stopped and waited for, so each run writes its memory or
// journal; sessions and scripts saved). Once, whoever asks first.
void saveForQuit()
{
    s_quitBegun = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (s_saved || !app)
        return;
    s_saved = true;
    QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
}

// Nothing is destroyed: the threads still running would crash on it, and
// the window and the connection cannot be taken down without the display.
[[noreturn]] void end()
{
    std::fflush(nullptr);
    std::_Exit(lostExitCode);
}

// On the GUI thread, in a signal that interrupts a wait for a parked thread
// (GuiThreadTakeOver); after a quit begun by itself, that quit goes on.
void onTakeOver()
{
    if (!s_lost.load() || s_quitBegun.load())
        return;
    saveForQuit();
    end();
}

// Xlib calls these on the thread whose request failed (the renderer's,
// often), first the handler, then the exit handler. Neither returns into
// Xlib: the drawing code that called it would go on with what the failed
// request left and write where it must not. The GUI thread saves and ends
// here; any other thread wakes it and stays here.
[[noreturn]] void onXlibLoss()
{
    s_lost = true;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        saveForQuit();
        end();
    }
    wakeGuiThread();
    GuiThreadTakeOver::runWhenGuiWaits(s_quitBegun);
    for (;;)
        ::pause();
}

int onXlibError(Display*)
{
    onXlibLoss();
}

void onXlibExit(Display*, void*)
{
    onXlibLoss();
}

// Ahead of Qt's own X source, which ends the process when it sees the broken
// connection: of the sources ready in one turn of the loop glib dispatches
// only those of the highest priority, and the loop ends after this one.
gboolean prepare(GSource*, gint* timeout)
{
    *timeout = -1;
    return lost();
}

gboolean check(GSource*)
{
    return lost();
}

gboolean dispatch(GSource*, GSourceFunc, gpointer)
{
    s_quitBegun = true;
    s_lost = true;
    QCoreApplication::exit(lostExitCode);
    return G_SOURCE_REMOVE;
}

GSourceFuncs s_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

// Qt ending the process from inside its event handling after all (a loss
// that came between this watch's look and Qt's own, or a dispatcher without
// glib): the quit save runs here, and then nothing is destroyed under the
// threads still running. Registered once the window has drawn, so that it
// runs before the exit handlers of what drawing loaded (the GL drivers').
void onExitWhileRunning()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // the program's own end, after its quit save
    s_lost = true;
    if (QThread::currentThread() == app->thread())
        saveForQuit();
    end();
}

// Qt's X connection, finding the connection broken in its event handling,
// says so and ends the process with exit(): the exit handlers of everything
// made since the window drew would run before onExitWhileRunning. Its
// warning comes first, so the quit save runs there.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    s_previousHandler(type, context, text);
    if (type != QtWarningMsg || s_quitBegun.load() || !s_connection || !xcb_connection_has_error(s_connection)
        || !text.startsWith(QLatin1String("The X11 connection broke")))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    s_lost = true;
    saveForQuit();
    end();
}

} // namespace

void watch(QGuiApplication& app)
{
    if (QGuiApplication::platformName() != u"xcb")
        return;
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || ::pipe2(s_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    GuiThreadTakeOver::install(onTakeOver);
    s_previousHandler = qInstallMessageHandler(onMessage);
    // The event loop's own quit runs the savers as well.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        s_quitBegun = true;
        s_saved = true;
    });
    s_connection = x11->connection();
    if (s_connection)
        s_displayFd = xcb_get_file_descriptor(s_connection);
    if (Display* display = x11->display()) {
        XSetIOErrorHandler(onXlibError);
        XSetIOErrorExitHandler(display, onXlibExit, nullptr);
    }

    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app.thread());
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return;
    GSource* source = g_source_new(&s_funcs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_add_unix_fd(source, s_wake[0], G_IO_IN);
    if (s_displayFd >= 0)
        g_source_add_unix_fd(source, s_displayFd, GIOCondition(G_IO_HUP | G_IO_ERR));
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

void guardExit()
{
    if (s_wake[0] >= 0)
        std::atexit(onExitWhileRunning);
}

bool happened()
{
    return s_lost.load();
}

void endIfLost()
{
    if (!happened())
        return;
    end();
}

} // namespace DisplayLoss
