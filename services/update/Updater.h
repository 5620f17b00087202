#pragma once

#include "services/update/Update.h"

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace Update {
class Service;
}

// Self-update for the interface: a silent check soon after start, then, when
// the user agrees, download, verification and the installer. Where the system
// opens no installers (no launcher), a verified download ends in Saved and
// savedPath tells the user where the file is.
class Updater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString newVersion READ newVersion NOTIFY stateChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString savedPath READ savedPath NOTIFY stateChanged)
    Q_PROPERTY(bool opensInstaller READ opensInstaller NOTIFY stateChanged)

public:
    enum class State { Idle, Checking, Available, Downloading, Error, Saved };
    Q_ENUM(State)

    // Opens a downloaded installer; false when the system could not. None:
    // the verified file is kept and shown, never opened.
    using Launcher = std::function<bool(const QString& path)>;

    static constexpr int autoCheckDelayMs = 8000;
    static constexpr int quitDelayMs = 500;

    explicit Updater(QObject* parent = nullptr);

    // The one instance of the process, never owned by a QML engine.
    static Updater* instance();
    // Where installers are downloaded: a folder private to the user.
    static QString downloadFolder();

    QString currentVersion() const;
    State state() const { return m_state; }
    QString newVersion() const { return m_info.version; }
    QString notes() const { return m_info.notes; }
    QString message() const { return m_message; }
    double progress() const { return m_progress; }
    QString progressText() const { return m_progressText; }
    // The verified download, in the state Saved.
    QString savedPath() const { return m_savedPath; }
    bool opensInstaller() const { return bool(m_launcher); }

    Q_INVOKABLE void check(bool manual = true);
    Q_INVOKABLE void install();
    Q_INVOKABLE void later();

    void launch(const QString& path);

    void onChecked(bool hasUpdate, const Update::Info& info, const QString& error);
    void onProgress(qint64 received, qint64 total);
    void onDownloaded(bool ok, const QString& path, const QString& error);

    // Replaceable for tests: the pending automatic check's delay, the pause
    // before quitting, how the installer is opened and how the program quits.
    void setAutoCheckDelay(int msec);
    void setQuitDelay(int msec) { m_quitDelay = msec; }
    void setLauncher(Launcher launcher);
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

signals:
    void stateChanged();
    void progressChanged();
    void updateAvailable();
    void checkFinished(const QString& message);

private:
    void setState(State state, const QString& message);
    void setProgress(double progress, const QString& text);

    Update::Service* m_service = nullptr;
    Update::Info m_info;
    State m_state = State::Idle;
    QString m_message;
    double m_progress = 0;
    QString m_progressText;
    QString m_savedPath;
    bool m_manualCheck = false;

    QTimer* m_autoCheck = nullptr;
    int m_quitDelay = quitDelayMs;
    Launcher m_launcher;
    std::function<void()> m_quit;
};
