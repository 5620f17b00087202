#pragma once

#include "AppShellKit.h"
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
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

// The main window loaded as main() loads it (with the initial view of
// QX_VIEW), driven by the hooks of the given variables; the final capture is
// far off, so a test reads the window as it stands.
struct ShellWindow {
    using Variables = QList<QPair<QByteArray, QByteArray>>;

    TempHome home;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    explicit ShellWindow(const Variables& variables)
    {
        home.setEnv("QX_SCREENSHOT", home.filePath("unused.png").toUtf8());
        home.setEnv("QX_SCREENSHOT_DELAY", "600000");
        for (const auto& [name, value] : variables)
            home.setEnv(name.constData(), value);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QStringLiteral("math"), new MathImageProvider);
        engine.setInitialProperties(Startup::initialProperties());
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Main.qml")));
        MaskedFields::install();
        LibraryCatalog::attach(engine);
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (window) {
            WindowFit::keepOnScreen(window);
            Startup::readStoresAfterFirstFrame(window);
            AutomationHooks::run(window, engine);
        }
    }

    RunController* controller()
    {
        return engine.singletonInstance<RunController*>(qmlTypeId("Velmora", 1, 0, "RunController"));
    }

    QQuickItem* item(const char* name, QQuickItem* from = nullptr) const
    {
        const QList<QQuickItem*> found = AppShellKit::itemsNamed(name, from ? from : window->contentItem(), true);
        return found.isEmpty() ? nullptr : found.constFirst();
    }

    QList<QQuickItem*> items(const char* name, QQuickItem* from = nullptr) const
    {
        return AppShellKit::itemsNamed(name, from ? from : window->contentItem());
    }

    QObject* root(const char* name) const { return window->findChild<QObject*>(name); }

    // Every text item shown, popups included (they live in the overlay).
    QList<QQuickItem*> shownTexts(QQuickItem* from = nullptr) const
    {
        return AppShellKit::shownTexts(from ? from : window->contentItem());
    }

    QStringList shownStrings(QQuickItem* from = nullptr) const
    {
        return AppShellKit::shownStrings(from ? from : window->contentItem());
    }

    QImage grab() { return window->grabWindow(); }

    // Pictures for people to look at, under the build folder.
    static QString capturesDir() { return AppShellKit::capturesDir(); }
};
