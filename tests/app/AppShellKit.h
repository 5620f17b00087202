#pragma once

#include "app/AutomationHooks.h"
#include "app/MaskedFields.h"
#include "app/MathImageProvider.h"
#include "app/RunController.h"
#include "app/Startup.h"
#include "app/WindowFit.h"
#include "app/scripts/LibraryCatalog.h"
#include "app/scripts/ScriptStore.h"
#include "support/TempHome.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqml.h>

#include <functional>

// The main window driven by the automation hooks, two ways: the app itself
// run in a child process that writes its capture (kept under the build
// folder's "captures" for people to look at), and the window loaded in the
// test's own process, where the items shown can be read.
namespace AppShellKit {

using Variables = QList<QPair<QByteArray, QByteArray>>;

inline QString capturesDir()
{
    const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/captures");
    QDir().mkpath(dir);
    return dir;
}

inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// What the app left of one run: its exit, what it wrote to stderr and its
// capture (a null image when it wrote none).
struct AppRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray errors;
    QImage image;
};

// The app's data folder under a home, with test data.
inline QString dataDirOf(const QString& home)
{
    return home + QStringLiteral("/.qttest/share/QX/Velmora");
}

// The environment of the app as a child: `home` as its home, test data,
// offscreen, a capture at home/window.png far off unless replaced; no
// outside QX_ or XDG_ variable, and no API key, reaches it.
inline QProcessEnvironment childEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList names = env.keys();
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("QX_")) || name.startsWith(QLatin1String("XDG_"))
            || name.endsWith(QLatin1String("_API_KEY")))
            env.remove(name);
    }
    env.insert("HOME", home);
    env.insert("QX_TEST_DATA", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QX_SCREENSHOT", home + QStringLiteral("/window.png"));
    env.insert("QX_SCREENSHOT_DELAY", "600000");
    return env;
}

// Every outside service of the app at `base` (the loopback server of a
// test), answering as the provider "claude" with a test key.
inline void servicesAt(QProcessEnvironment& env, const QString& base)
{
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK", "QX_BASE_KIMI",
                             "QX_BASE_OPENALEX", "QX_BASE_BRAVE", "QX_UPDATE_ROOT"})
        env.insert(QString::fromLatin1(name), base);
    env.insert("ANTHROPIC_API_KEY", "sk-test");
    env.insert("QX_PROVIDER", "claude");
}

// Runs the app with the hooks in `variables` in a fresh home with test data
// and its capture at captures/<name>.png; no outside QX_ variable or key
// reaches it. `prepare` may put files in its data folder first; `binary`
// and `workDir` start another copy of the app, from another folder.
inline AppRun runApp(const QString& name, const Variables& variables,
                     const std::function<void(const QString& dataDir)>& prepare = {},
                     const QString& binary = QStringLiteral(VELMORA_BINARY_DIR "/velmora"),
                     const QString& workDir = QString())
{
    TempHome home;
    if (prepare)
        prepare(dataDirOf(home.path()));
    const QString shot = capturesDir() + u'/' + name + QStringLiteral(".png");
    QFile::remove(shot);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    for (const QString& key : keys) {
        if (key.startsWith(QLatin1String("QX_")) || key.endsWith(QLatin1String("_API_KEY")))
            env.remove(key);
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("HOME", home.path());
    env.insert("QX_TEST_DATA", "");
    env.insert("QX_SCREENSHOT", shot);
    env.insert("QX_SCREENSHOT_DELAY", "1200");
    for (const auto& [key, value] : variables)
        env.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    QProcess process;
    process.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(binary, {});
    AppRun run;
    run.finished = process.waitForFinished(60000);
    if (!run.finished)
        process.kill();
    run.status = process.exitStatus();
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError();
    run.image = QImage(shot);
    return run;
}

// Found along the visual tree from `root`: delegates of repeaters are no
// QObject children.
inline QList<QQuickItem*> itemsNamed(const char* name, QQuickItem* root, bool firstOnly = false)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == QLatin1String(name)) {
            found << item;
            if (firstOnly)
                break;
        }
        pending << item->childItems();
    }
    return found;
}

// Every visible item under `root` that has the property.
inline QList<QQuickItem*> shownWith(const char* property, QQuickItem* root)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeLast();
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        if (item->metaObject()->indexOfProperty(property) >= 0)
            found << item;
        pending << item->childItems();
    }
    return found;
}

// Every text item shown under `root`, with its text.
inline QList<QQuickItem*> shownTexts(QQuickItem* root)
{
    QList<QQuickItem*> found;
    for (QQuickItem* item : shownWith("truncated", root)) {
        if (!item->property("text").toString().isEmpty())
            found << item;
    }
    return found;
}

inline QStringList shownStrings(QQuickItem* root)
{
    QStringList strings;
    for (QQuickItem* text : shownTexts(root))
        strings << text->property("text").toString();
    return strings;
}

// The main window as the hooks leave it in this process; the final capture
// is far off, so the test reads the window as it stands. As in main(), the
// hooks run after the first frame, on a laid-out window.
struct Shell {
    TempHome home;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    bool hooksRan = false;

    // `prepare` may put files in the data folder before the window loads.
    explicit Shell(const Variables& variables, const std::function<void()>& prepare = {})
    {
        home.setEnv("QX_SCREENSHOT", home.filePath("unused.png").toUtf8());
        home.setEnv("QX_SCREENSHOT_DELAY", "600000");
        for (const auto& [name, value] : variables)
            home.setEnv(name.constData(), value);
        if (prepare)
            prepare();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QStringLiteral("math"), new MathImageProvider);
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Main.qml")));
        MaskedFields::install();
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        // As in main(): new research with a script method reads the library,
        // which is read after the first frame.
        LibraryCatalog::attach(engine);
        if (window) {
            WindowFit::keepOnScreen(window);
            Startup::readStoresAfterFirstFrame(window);
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [this] {
                    AutomationHooks::run(window, engine);
                    hooksRan = true;
                },
                Qt::SingleShotConnection);
        }
    }

    // Shown, with the hooks run and the stores read.
    bool ready()
    {
        return window && QTest::qWaitForWindowExposed(window) && QTest::qWaitFor([this] {
                   return hooksRan && window->property("storesRead").toBool();
               });
    }

    template<typename T>
    T* singleton(const char* name)
    {
        return engine.singletonInstance<T*>(qmlTypeId("Velmora", 1, 0, name));
    }

    RunController* controller() { return singleton<RunController>("RunController"); }

    QQuickItem* item(const char* name, QQuickItem* under = nullptr) const
    {
        const QList<QQuickItem*> found = itemsNamed(name, under ? under : window->contentItem(), true);
        return found.isEmpty() ? nullptr : found.constFirst();
    }

    QList<QQuickItem*> shownWith(const char* property, QQuickItem* under = nullptr) const
    {
        return AppShellKit::shownWith(property, under ? under : window->contentItem());
    }

    QObject* root(const char* name) const { return window->findChild<QObject*>(name); }

    // Every text item shown, popups included (they live in the overlay).
    QList<QQuickItem*> shownTexts(QQuickItem* under = nullptr) const
    {
        return AppShellKit::shownTexts(under ? under : window->contentItem());
    }

    QStringList shownStrings(QQuickItem* under = nullptr) const
    {
        return AppShellKit::shownStrings(under ? under : window->contentItem());
    }

    QImage grab() { return window->grabWindow(); }
};

} // namespace AppShellKit
