// The floor of start-up on this machine: the least a Qt Quick window costs,
// one rectangle and two texts, captured 1 ms after its first frame into the
// image named by the one argument, then quit, as the app does under
// QX_SCREENSHOT with QX_SCREENSHOT_DELAY=1.
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString shot = QString::fromLocal8Bit(argv[1]);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Window
Window {
    width: 1440
    height: 900
    visible: true
    Rectangle {
        anchors.fill: parent
        anchors.margins: 24
        color: "#2b5797"
        radius: 12
    }
    Text {
        x: 48; y: 48
        text: "Velmora"
        color: "white"
        font.pixelSize: 24
    }
    Text {
        x: 48; y: 96
        text: "Изследователски асистент"
        color: "white"
        font.pixelSize: 14
    }
}
)");
    if (engine.rootObjects().isEmpty())
        return 3;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 3;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, shot] {
            QTimer::singleShot(1, window, [window, shot] {
                QGuiApplication::exit(window->grabWindow().save(shot) ? 0 : 1);
            });
        },
        Qt::SingleShotConnection);
    return QGuiApplication::exec();
}
