/*
 * Prints the notice on stderr, then loads a small QML window with the same two texts and runs the
 * event loop until the application quits.
 */
#include "app/AlreadyOpen.h"

#include "app/AutomationHooks.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

namespace AlreadyOpen {

namespace {

const QString heading = QStringLiteral("Velmora вече е отворена");
const QString message = QStringLiteral(
    "Програмата вече работи с тези данни в друг прозорец — потърсете го сред отворените прозорци. Втори "
    "прозорец не се отваря, за да не записват двата върху едни и същи файлове.");

} // namespace

int show(QGuiApplication& app)
{
    // Printed before anything is loaded, so the notice gets out even when the QML below yields no
    // window.
    std::fprintf(stderr, "%s. %s\n", qPrintable(heading), qPrintable(message));
    // Lives in this stack frame, so the window it owns lasts until app.exec returns.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("heading"), heading}, {QStringLiteral("message"), message}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/shell/AlreadyOpenWindow.qml")));
    auto* window = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 0; // said on stderr
    if (AutomationHooks::active())
        AutomationHooks::captureLater(window);
    return app.exec();
}

} // namespace AlreadyOpen
