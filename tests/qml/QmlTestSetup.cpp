#include "QmlTestSetup.h"

#include "LoopbackFixture.h"
#include "ResultRowsFixture.h"
#include "RowFixtures.h"
#include "app/MathImageProvider.h"
#include "app/Startup.h"
#include "app/scripts/LibraryCatalog.h"

#include <QDesktopServices>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QQuickStyle>

void OpenedUrls::clear()
{
    m_urls.clear();
    emit urlsChanged();
}

void OpenedUrls::open(const QUrl& url)
{
    m_urls << url.toString();
    emit urlsChanged();
}

namespace {
const char* const openedSchemes[] = {"http", "https", "file", "mailto", "ftp", "javascript", "data", "qx"};
} // namespace

QmlTestSetup::QmlTestSetup() = default;

QmlTestSetup::~QmlTestSetup()
{
    for (const char* scheme : openedSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void QmlTestSetup::applicationAvailable()
{
    QGuiApplication::setApplicationName(QStringLiteral("Velmora"));
    QGuiApplication::setOrganizationName(QStringLiteral("QX"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    m_loopback = std::make_unique<LoopbackFixture>();
    // Host pages read the module's resources (the demo scenario) themselves.
    qputenv("QML_XHR_ALLOW_FILE_READ", "1");
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qmlRegisterType<ResultRowsFixture>("VelmoraTest", 1, 0, "ResultRows");
    qmlRegisterType<SessionRowsFixture>("VelmoraTest", 1, 0, "SessionRows");
    qmlRegisterType<AnswerRowsFixture>("VelmoraTest", 1, 0, "AnswerRows");
    // Every scheme a test may open: none of them reaches the desktop.
    for (const char* scheme : openedSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &m_openedUrls, "open");
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImageProvider(QStringLiteral("math"), new MathImageProvider); // the engine owns it
    engine->rootContext()->setContextProperty(QStringLiteral("openedUrls"), &m_openedUrls);
    engine->rootContext()->setContextProperty(QStringLiteral("loopback"), m_loopback.get());
    // Where the gallery test writes its picture; empty: it writes none.
    engine->rootContext()->setContextProperty(QStringLiteral("galleryImagePath"),
                                              qEnvironmentVariable("VELMORA_GALLERY_IMAGE"));
    // Where the settings captures go; empty: none are written.
    engine->rootContext()->setContextProperty(QStringLiteral("settingsImageDir"),
                                              qEnvironmentVariable("VELMORA_SETTINGS_IMAGES"));
    // Where the results captures go; empty: none are written.
    engine->rootContext()->setContextProperty(QStringLiteral("resultsImageDir"),
                                              qEnvironmentVariable("VELMORA_RESULTS_IMAGES"));
    // Where the new-research dialog captures go; empty: none are written.
    engine->rootContext()->setContextProperty(QStringLiteral("dialogImageDir"),
                                              qEnvironmentVariable("VELMORA_DIALOG_IMAGES"));
    // Where the diagram captures go; empty: none are written.
    engine->rootContext()->setContextProperty(QStringLiteral("diagramImageDir"),
                                              qEnvironmentVariable("VELMORA_DIAGRAM_IMAGES"));
    // Where the chat captures go; empty: none are written.
    engine->rootContext()->setContextProperty(QStringLiteral("chatImageDir"),
                                              qEnvironmentVariable("VELMORA_CHAT_IMAGES"));
    giveScriptCatalog(engine);
}

// As main() does: a new research with a script method freezes the script from
// the library. The module's types exist only once it is imported, so a tiny
// component imports it before the controller singleton is asked for.
void QmlTestSetup::giveScriptCatalog(QQmlEngine* engine)
{
    QQmlComponent importer(engine);
    importer.setData("import Velmora\nimport QtQml\nQtObject {}\n", QUrl(QStringLiteral("qrc:/qt/qml/importer.qml")));
    std::unique_ptr<QObject> probe(importer.create());
    if (!LibraryCatalog::attach(*engine))
        qWarning("QmlTestSetup: the Velmora module did not load: %s", qPrintable(importer.errorString()));
}
