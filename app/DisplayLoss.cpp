#include "app/DisplayLoss.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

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
xcb_connection_t* s_connection = nullptr;
int s_displayFd = -1;
int s_wake[2] = {-1, -1};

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

// Xlib calls these on the thread whose request failed (the renderer's,
// often): first the handler, which in Qt's and Xlib's own forms ends the
// process, then the exit handler. The display stays dead, and the GUI
// thread is woken to quit.
int onXlibError(Display*)
{
    s_lost = true;
    return 0;
}

void onXlibLoss(Display*, void*)
{
    s_lost = true;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_wake[1], &byte, 1);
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
        QMetaObject::invokeMethod(app, "aboutToQuit", Qt::DirectConnection);
    std::fflush(nullptr);
    std::_Exit(lostExitCode);
}

} // namespace

void watch(QGuiApplication& app)
{
    if (QGuiApplication::platformName() != u"xcb")
        return;
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || ::pipe2(s_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    s_connection = x11->connection();
    if (s_connection)
        s_displayFd = xcb_get_file_descriptor(s_connection);
    if (Display* display = x11->display()) {
        XSetIOErrorHandler(onXlibError);
        XSetIOErrorExitHandler(display, onXlibLoss, nullptr);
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
    std::fflush(nullptr);
    std::_Exit(lostExitCode);
}

} // namespace DisplayLoss
