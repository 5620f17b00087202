#pragma once

#include "app/AutomationHooks.h"
#include "app/MathImageProvider.h"
#include "app/RunController.h"
#include "app/Startup.h"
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
        LibraryCatalog::attach(engine);
        if (!engine.rootObjects().isEmpty())
            window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (window)
            AutomationHooks::run(window, engine);
    }

    RunController* controller()
    {
        return engine.singletonInstance<RunController*>(qmlTypeId("Velmora", 1, 0, "RunController"));
    }

    // Found along the visual tree: delegates of repeaters are no QObject children.
    QQuickItem* item(const char* name, QQuickItem* from = nullptr) const
    {
        QList<QQuickItem*> pending{from ? from : window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == QLatin1String(name))
                return item;
            pending << item->childItems();
        }
        return nullptr;
    }

    QList<QQuickItem*> items(const char* name, QQuickItem* from = nullptr) const
    {
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{from ? from : window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == QLatin1String(name))
                found << item;
            pending << item->childItems();
        }
        return found;
    }

    QObject* root(const char* name) const { return window->findChild<QObject*>(name); }

    // Every text item shown, popups included (they live in the overlay).
    QList<QQuickItem*> shownTexts(QQuickItem* from = nullptr) const
    {
        QList<QQuickItem*> found;
        QList<QQuickItem*> pending{from ? from : window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeLast();
            if (!item->isVisible() || item->opacity() == 0)
                continue;
            if (item->metaObject()->indexOfProperty("truncated") >= 0 && !item->property("text").toString().isEmpty())
                found << item;
            pending << item->childItems();
        }
        return found;
    }

    QStringList shownStrings(QQuickItem* from = nullptr) const
    {
        QStringList strings;
        for (QQuickItem* text : shownTexts(from))
            strings << text->property("text").toString();
        return strings;
    }

    QImage grab() { return window->grabWindow(); }

    // Pictures for people to look at, under the build folder.
    static QString capturesDir()
    {
        const QString dir = QStringLiteral(VELMORA_BINARY_DIR "/captures");
        QDir().mkpath(dir);
        return dir;
    }
};
