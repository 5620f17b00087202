#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class LoopbackFixture;
class QQmlEngine;

// What the tests see of Qt.openUrlExternally: the addresses, in order, and
// nothing handed to the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList urls READ urls NOTIFY urlsChanged)

public:
    QStringList urls() const { return m_urls; }
    Q_INVOKABLE void clear();

public slots:
    void open(const QUrl& url);

signals:
    void urlsChanged();

private:
    QStringList m_urls;
};

// What main() does before the first view, for the Quick Tests: the embedded
// fonts, the module's import path and the math images; and, for the settings,
// a temporary home with every service on a loopback server.
class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup();
    ~QmlTestSetup() override;

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);

private:
    static void giveScriptCatalog(QQmlEngine* engine);
    OpenedUrls m_openedUrls;
    std::unique_ptr<LoopbackFixture> m_loopback;
};
