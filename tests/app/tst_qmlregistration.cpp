/*
 * Each test compiles a short QML snippet in its own engine and reads the outcome back, mostly
 * through properties of the root object. Snippets go through create(), which gives null when QML
 * does not compile, so tests verify the result before using it. The engine is declared before the
 * object, so the object is destroyed first, while its engine still lives.
 */
#include "app/QmlRegistration.h"
#include "support/TempHome.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

// The QML module "Velmora" as a library: its C++ singletons and its QML files
// are reachable from an engine that imports it.
class QmlRegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singletonsReachableFromQml();
    void richTextSingleton();
    void updaterStaysWithProgram();
    void moduleFilesLoad();

private:
    std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml);
};

void QmlRegistrationTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
    // singletonsReachableFromQml() expects Updater.currentVersion to be this same text; change the
    // two together.
    QCoreApplication::setApplicationVersion("0.3.2");
}

std::unique_ptr<QObject> QmlRegistrationTest::create(QQmlEngine& engine, const QByteArray& qml)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // The URL only serves as base for relative names and as the place shown in error messages; no
    // such file has to exist.
    component.setData(qml, QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> object(component.create());
    // The caller's QVERIFY would only say that the object is null; the QML error itself is printed
    // here.
    if (!object)
        qWarning("%s", qPrintable(component.errorString()));
    return object;
}

void QmlRegistrationTest::singletonsReachableFromQml()
{
    // Declared before the engine, so it is destroyed after it.
    TempHome home;
    QQmlEngine engine;
    const auto object = create(engine, R"(
        import QtQuick
        import Velmora 1.0
        QtObject {
            property string provider: SettingsController.provider
            property string summary: SettingsController.summary
            property int claudeModels: SettingsController.models("claude").length
            property bool idle: Updater.state === Updater.Idle
            property string version: Updater.currentVersion
        }
    )");
    QVERIFY(object);
    QCOMPARE(object->property("provider").toString(), QString("Claude"));
    QCOMPARE(object->property("summary").toString(), QString("0 от 6 ключа валидни"));
    QCOMPARE(object->property("claudeModels").toInt(), 5);
    QVERIFY(object->property("idle").toBool());
    QCOMPARE(object->property("version").toString(), QString("0.3.2"));
}

void QmlRegistrationTest::richTextSingleton()
{
    QQmlEngine engine;
    const auto object = create(engine, "import QtQml\nimport Velmora\nQtObject {\n"
                                       "  property string line: RichText.plain('**Label** $x$')\n"
                                       "  property string body: RichText.html('a $x$', 14, 'black', 'blue', 0)\n"
                                       "  property bool owned: RichText.selectionOwner === null\n}");
    QVERIFY(object);
    QCOMPARE(object->property("line").toString(), QString("Label x"));
    // Only the markup is checked: the formula becomes an image address, and no image is requested.
    QVERIFY(object->property("body").toString().contains("image://math/i/"));
    // The strict comparison in the snippet matters: an undefined selectionOwner would fail it.
    QVERIFY(object->property("owned").toBool());
}

void QmlRegistrationTest::updaterStaysWithProgram()
{
    TempHome home;
    QQmlEngine engine;
    // The import loads the module before qmlTypeId() looks in it; the created object is dropped at
    // the end of this statement.
    QVERIFY(create(engine, "import QtQml\nimport Velmora\nQtObject { property var u: Updater }"));
    const int id = qmlTypeId("Velmora", 1, 0, "Updater");
    // qmlTypeId() gives -1 for a name it does not find.
    QVERIFY(id >= 0);
    Updater* updater = engine.singletonInstance<Updater*>(id);
    QCOMPARE(updater, Updater::instance());
    // With JavaScript ownership or a parent, the updater could be deleted from under the program's
    // instance().
    QCOMPARE(QJSEngine::objectOwnership(updater), QJSEngine::CppOwnership);
    QVERIFY(!updater->parent());
}

void QmlRegistrationTest::moduleFilesLoad()
{
    QQmlEngine engine;
    // Hidden from creation, so no window appears; a type that Main needs and cannot load makes
    // create() return null.
    const auto window = create(engine, "import Velmora\nMain { visible: false }");
    QVERIFY(window);
    QCOMPARE(window->property("view").toString(), QString("diagram"));
}

QTEST_MAIN(QmlRegistrationTest)
#include "tst_qmlregistration.moc"
