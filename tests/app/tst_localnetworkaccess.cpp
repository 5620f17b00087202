/*
 * Loads one small QML window per data row and compares whether its image address reached the
 * loopback server with what the row expects. The server and its handler are set up once and shared
 * by the rows, while the engine, the network factory and the window are built anew for each. An
 * unguarded row proves that a request would be noticed, which gives the silent rows their meaning.
 */
#include "app/LocalNetworkAccess.h"
#include "app/MathImageProvider.h"
#include "support/LoopbackServer.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// Text that a model wrote, shown by the engine's own text items, fetches
// nothing from the network: the loopback server logs every request.
class LocalNetworkAccessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imagesStayUnfetched_data();
    void imagesStayUnfetched();

private:
    LoopbackServer m_server;
};

void LocalNetworkAccessTest::initTestCase()
{
    LoopbackServer::Reply pixel;
    pixel.contentType = "image/png";
    pixel.body = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/"
                                        "PchI7wAAAABJRU5ErkJggg==");
    // The handler outlives this function, so it holds its own copy of the reply.
    m_server.setHandler([pixel](const LoopbackServer::Request&) { return pixel; });
}

void LocalNetworkAccessTest::imagesStayUnfetched_data()
{
    QTest::addColumn<QString>("item"); // %1: an image address on the loopback server
    QTest::addColumn<bool>("guarded");
    QTest::addColumn<bool>("fetched");

    const QString richEdit = "TextEdit { textFormat: TextEdit.RichText; text: \"<p>а<img src='%1'/>б</p>\" }";
    const QString autoText = "Text { text: \"<b>отговор</b> <img src='%1'>\" }";
    const QString image = "Image { source: \"%1\" }";
    // Without the guard this Qt fetches such images: the test can tell.
    QTest::newRow("rich TextEdit, unguarded") << richEdit << false << true;
    // Same item as the row above with only the guard changed, so a different outcome can come from
    // nothing else.
    QTest::newRow("rich TextEdit") << richEdit << true << false;
    QTest::newRow("Text read as rich text") << autoText << true << false;
    QTest::newRow("Image") << image << true << false;
    // The app's own rich text: an image from outside is a link, guard or not.
    const QString mathText = "MathText { width: 300; source: \"Виж ![графика](%1) и $x^2$\" }";
    QTest::newRow("MathText, unguarded") << mathText << false << false;
    QTest::newRow("MathText") << mathText << true << false;
}

void LocalNetworkAccessTest::imagesStayUnfetched()
{
    QFETCH(QString, item);
    QFETCH(bool, guarded);
    QFETCH(bool, fetched);

    m_server.clear();
    // Declared before the engine so that it is destroyed after it: the engine keeps a bare pointer
    // to the factory and does not own it.
    LocalNetworkAccess localOnly;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(QStringLiteral("math"), new MathImageProvider);
    if (guarded)
        engine.setNetworkAccessManagerFactory(&localOnly);
    // The row name makes each address unique, so an image cached by an earlier row cannot stand in
    // for a request.
    const QString address = m_server.baseUrl() + "/pixel.png?goal=" + QString::fromUtf8(QTest::currentDataTag()).toHtmlEscaped();
    QQmlComponent component(&engine);
    component.setData(("import QtQuick\nimport Velmora\nWindow { width: 400; height: 200; visible: true\n"
                       + item.arg(QUrl(address).toString(QUrl::FullyEncoded)) + "\n}")
                          .toUtf8(),
                      QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Rows that expect no fetch pass only if the wait for one request ends with false.
    QCOMPARE(m_server.waitForRequests(1, 2000), fetched);
    // Silence alone would also fit an item that showed nothing, so the image's alternative text
    // must appear inside a link.
    if (item.startsWith("MathText")) {
        const QString shown = window->contentItem()->childItems().value(0)->property("text").toString();
        QVERIFY2(shown.contains(QStringLiteral(">графика</span></a>")), qPrintable(shown));
    }
}

QTEST_MAIN(LocalNetworkAccessTest)
#include "tst_localnetworkaccess.moc"
