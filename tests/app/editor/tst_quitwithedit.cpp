#include "app/MathImageProvider.h"
#include "app/QuitSignals.h"
#include "app/Startup.h"
#include "app/engines/QuitWait.h"
#include "app/scripts/LibraryCatalog.h"
#include "app/scripts/ScriptStore.h"
#include "script/library/ScriptLibrary.h"
#include "support/ChildTest.h"
#include "support/TempHome.h"

#include <QFont>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqml.h>

#include <csignal>
#include <cstdio>

namespace {

const char* const childVariable = "VELMORA_QUIT_WITH_EDIT_CHILD";
const QString typed = QStringLiteral("x = 1");

QQuickItem* itemNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == name)
            return item;
        pending << item->childItems();
    }
    return nullptr;
}

// The child: the main window started and ended as main() does, with keys
// typed into a new script and the program told to quit `quitAfterMs` later,
// by closing its window, by SIGTERM or by SIGHUP. Prints the script's id, and what the
// store announced after the event loop had ended.
int quitInChild(const QString& how, int quitAfterMs)
{
    QCoreApplication::setOrganizationName(QStringLiteral("QX"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    Startup::useTestData();
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    QuitSignals::install(*QCoreApplication::instance());
    int code = 0;
    {
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QStringLiteral("math"), new MathImageProvider);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Main.qml")));
        LibraryCatalog::attach(engine);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (!window)
            return 3;
        Startup::readStoresAfterFirstFrame(window);
        if (!QTest::qWaitForWindowExposed(window)
            || !QTest::qWaitFor([window] { return window->property("storesRead").toBool(); }, 20000))
            return 4;
        // The way to a new script leads through the methods menu, which
        // lists every method from then on.
        QObject* menu = window->findChild<QObject*>(QStringLiteral("methods"));
        if (!menu)
            return 6;
        QMetaObject::invokeMethod(menu, "open");
        QTest::qWait(200);
        QMetaObject::invokeMethod(menu, "close");
        auto* store = engine.singletonInstance<ScriptStore*>(qmlTypeId("Velmora", 1, 0, "ScriptStore"));
        const QString id = store->create();
        QMetaObject::invokeMethod(window, "openScript", Q_ARG(QVariant, id));
        QQuickItem* editor = itemNamed(window->contentItem(), QStringLiteral("editor"));
        if (!editor)
            return 5;
        QTest::qWait(300); // the opened script settles
        editor->forceActiveFocus();
        editor->setProperty("cursorPosition", int(store->text(id).size()));
        std::printf("script %s\n", qPrintable(id));
        std::fflush(stdout);
        for (const QChar c : typed)
            QTest::keyClick(window, c.toLatin1());
        QTimer::singleShot(quitAfterMs, window, [how, window] {
            if (how == QLatin1String("close"))
                window->close();
            else
                std::raise(how == QLatin1String("hup") ? SIGHUP : SIGTERM);
        });
        code = QGuiApplication::exec();
        QuitWait::begin();
        // Heard while the window is torn down, a change rebuilds lists whose
        // new rows are left to the application, to go after the GUI has.
        const auto late = [] {
            std::printf("announced after the event loop\n");
            std::fflush(stdout);
        };
        QObject::connect(store, &ScriptStore::changed, late);
        QObject::connect(store, &ScriptStore::scriptChecked, late);
    }
    for (QObject* child : QCoreApplication::instance()->children())
        if (qobject_cast<QQuickItem*>(child))
            std::printf("item left to the application: %s\n", child->metaObject()->className());
    return QuitWait::end(code);
}

} // namespace

// Keys typed into the script editor, then the program quit at once, by its
// window, by SIGTERM or by SIGHUP (a logout), before the edit's pause is over: it ends cleanly,
// having written the edit.
class QuitWithEditTest : public QObject
{
    Q_OBJECT

private slots:
    void editIsWrittenAndTheEndIsClean_data();
    void editIsWrittenAndTheEndIsClean();
};

void QuitWithEditTest::editIsWrittenAndTheEndIsClean_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("quitAfterMs");
    QTest::newRow("window closed at once") << "close" << 0;
    QTest::newRow("window closed after 100 ms") << "close" << 100;
    QTest::newRow("SIGTERM at once") << "term" << 0;
    QTest::newRow("SIGTERM after 100 ms") << "term" << 100;
    QTest::newRow("SIGHUP at once") << "hup" << 0;
    QTest::newRow("SIGHUP after 100 ms") << "hup" << 100;
}

void QuitWithEditTest::editIsWrittenAndTheEndIsClean()
{
    QFETCH(QString, how);
    QFETCH(int, quitAfterMs);
    const QByteArray child = qgetenv(childVariable);
    if (!child.isEmpty()) {
        // The child runs its own row alone: a program quits once.
        if (child != QTest::currentDataTag())
            QSKIP("another row");
        const int code = quitInChild(how, quitAfterMs);
        std::printf("ended %d\n", code);
        std::fflush(stdout);
        return;
    }
    TempHome home;
    home.setEnv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
    QProcess process;
    QVERIFY(ChildTest::start(process, __FILE__, childVariable, QString::fromUtf8(QTest::currentDataTag())));
    QVERIFY(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit, errors.constData());
    QVERIFY2(!errors.contains("QFontDatabase"), errors.constData());
    QVERIFY2(out.contains(QStringLiteral("ended 0")), qPrintable(out + QString::fromUtf8(errors)));
    QVERIFY2(!out.contains(QStringLiteral("announced after the event loop")), qPrintable(out));
    QVERIFY2(!out.contains(QStringLiteral("item left to the application")), qPrintable(out));
    const QString id = out.section(QStringLiteral("script "), 1).section(u'\n', 0, 0);
    QVERIFY(!id.isEmpty());

    Script::ScriptLibrary written(home.filePath(QStringLiteral(".qttest/share/QX/Velmora/scripts.json")));
    QVERIFY(written.load());
    QVERIFY2(written.text(id).endsWith(typed), qPrintable(written.text(id)));
}

QTEST_MAIN(QuitWithEditTest)
#include "tst_quitwithedit.moc"
