#include "app/AlreadyOpen.h"
#include "app/AutomationHooks.h"
#include "app/DisplayLoss.h"
#include "app/LocalNetworkAccess.h"
#include "app/MaskedFields.h"
#include "app/MathImageProvider.h"
#include "app/QtTranslations.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/WindowFit.h"
#include "app/engines/QuitWait.h"
#include "app/scripts/LibraryCatalog.h"
#include "app/sessions/SessionFiles.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

// The window and its controllers, from loading to the end of the event loop.
int runWindow(QGuiApplication& app, const QString& dataFolder)
{
    LocalNetworkAccess localNetwork; // outlives the engine that uses it
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&localNetwork);
    // The module lives in the executable's resources; this Qt does not look
    // there by itself, and a `Velmora/qmldir` beside the binary exists only
    // in the build folder.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("math"), new MathImageProvider); // the engine owns it
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(-1); },
        Qt::QueuedConnection);

    const QVariantMap properties = Startup::initialProperties();
    if (!properties.isEmpty())
        engine.setInitialProperties(properties);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Main.qml")));
    MaskedFields::install();

    // New research with a script method freezes the script from the library.
    LibraryCatalog::attach(engine);

    auto* window = engine.rootObjects().isEmpty()
        ? nullptr
        : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (window) {
        WindowFit::keepOnScreen(window);
        Startup::readStoresAfterFirstFrame(window);
        SingleInstance::answerLaterStarts(dataFolder, window);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, &DisplayLoss::guardExit,
                         Qt::SingleShotConnection);
    }
    if (window && AutomationHooks::active()) {
        // The hooks act on a laid-out window: on Qt 6.4 a pane shown before
        // the first frame keeps the zero geometry of its first polish.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [window, &engine] { AutomationHooks::run(window, engine); }, Qt::SingleShotConnection);
    }

    const int code = QGuiApplication::exec();
    QuitWait::begin();
    // Without a display nothing of the window may be taken down.
    DisplayLoss::endIfLost();
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Velmora"));
    QGuiApplication::setOrganizationName(QStringLiteral("QX"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/Velmora/resources/icons/Velmora-256.png")));

    if (qEnvironmentVariableIsSet("QX_TEST_DATA"))
        Startup::useTestData();

    QtTranslations::install(app);
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // The frameless window draws its own rounded corners: outside them the
    // desktop must show through.
    QQuickWindow::setDefaultAlphaBuffer(true);

    // Before anything is read or written: one program per data folder.
    const QString dataFolder = SessionFiles::dataDir();
    if (!SingleInstance::claim(dataFolder)) {
        SingleInstance::askRunningToShow(dataFolder);
        return AlreadyOpen::show(app);
    }

    QuitSignals::install(app);
    DisplayLoss::watch(app);
    // The controllers save as the event loop ends (aboutToQuit), and again
    // as they go with the engine; from then on they wait only briefly for
    // work that has not ended. Connected before any of them, so it comes first.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { QuitWait::begin(); });
    return QuitWait::end(runWindow(app, dataFolder));
}
