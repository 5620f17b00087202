#include "app/QmlRegistration.h"
#include "support/TempHome.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

// The module's C++ singletons are reachable from QML under "Velmora" 1.0.
class QmlRegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void singletonsReachableFromQml();
};

void QmlRegistrationTest::singletonsReachableFromQml()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
    QCoreApplication::setApplicationVersion("0.3.2");
    TempHome home;
    registerQmlTypes();

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Velmora 1.0
        QtObject {
            property string provider: SettingsController.provider
            property string summary: SettingsController.summary
            property int claudeModels: SettingsController.models("claude").length
            property string updateState: Updater.state
            property string version: Updater.currentVersion
        }
    )", QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("provider").toString(), QString("Claude"));
    QCOMPARE(object->property("summary").toString(), QString("0 от 6 ключа валидни"));
    QCOMPARE(object->property("claudeModels").toInt(), 5);
    QCOMPARE(object->property("updateState").toString(), QString("idle"));
    QCOMPARE(object->property("version").toString(), QString("0.3.2"));
}

QTEST_MAIN(QmlRegistrationTest)
#include "tst_qmlregistration.moc"
