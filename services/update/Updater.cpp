/*
 * Runs a self-update as a small state machine: the service checks and downloads, and its signals
 * come back to the handlers here, which move m_state on. A check that finds an update stores its
 * info, which install() hands to the download. A finished download goes to launch(), which opens
 * the file and then quits, or only keeps its path where there is no launcher. State and progress
 * change through setState and setProgress, so that bound properties are told.
 */
#include "services/update/Updater.h"

#include "services/update/UpdateMessages.h"
#include "services/update/UpdateService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// Installers are opened where the system has them (a disk image, a setup
// program); elsewhere a downloaded file is never run for the user.
Updater::Launcher systemLauncher()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
#else
    return {};
#endif
}

} // namespace

Updater::Updater(QObject* parent)
    : QObject(parent), m_service(new Update::Service(this)), m_autoCheck(new QTimer(this)),
      m_launcher(systemLauncher()), m_quit([] { QCoreApplication::quit(); })
{
    connect(m_service, &Update::Service::checked, this, &Updater::onChecked);
    connect(m_service, &Update::Service::progress, this, &Updater::onProgress);
    connect(m_service, &Update::Service::downloaded, this, &Updater::onDownloaded);
    // Quitting ends a check or download at once and leaves no partial file.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, m_service, &Update::Service::cancel);

    m_autoCheck->setSingleShot(true);
    connect(m_autoCheck, &QTimer::timeout, this, [this] { check(false); });
    m_autoCheck->start(autoCheckDelayMs);
}

Updater* Updater::instance()
{
    // Built on the first call, which also starts the timer of the automatic check. It has no
    // parent and is not deleted here, so its destructor does not run at exit.
    static Updater* const updater = new Updater(nullptr);
    return updater;
}

QString Updater::downloadFolder()
{
    // The user's own cache, not the shared temporary folder.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
        + QStringLiteral("/Velmora-update");
}

QString Updater::currentVersion() const
{
    return QCoreApplication::applicationVersion();
}

void Updater::setAutoCheckDelay(int msec)
{
    // Once the timer has fired it is inactive, so a late call cannot start a second automatic
    // check. A pending one starts over with the full new delay.
    if (m_autoCheck->isActive())
        m_autoCheck->start(msec);
}

void Updater::setLauncher(Launcher launcher)
{
    m_launcher = std::move(launcher);
    emit stateChanged();
}

void Updater::check(bool manual)
{
    if (m_state == State::Checking || m_state == State::Downloading)
        return;
    m_manualCheck = manual;
    setState(State::Checking, QString());
    m_service->check(currentVersion());
}

void Updater::onChecked(bool hasUpdate, const Update::Info& info, const QString& errorText)
{
    // An answer that arrives after later() has left Checking is dropped here.
    if (m_state != State::Checking)
        return;
    if (hasUpdate) {
        // Stored before the state changes, because newVersion and notes are announced by
        // stateChanged.
        m_info = info;
        setState(State::Available, QString());
        emit updateAvailable();
        return;
    }
    setState(State::Idle, QString());
    if (m_manualCheck)
        emit checkFinished(errorText.isEmpty() ? UpdateMessages::upToDate.arg(currentVersion()) : errorText);
}

void Updater::install()
{
    if (!m_info.isValid() || m_state == State::Downloading)
        return;
    setProgress(0, UpdateMessages::connecting);
    setState(State::Downloading, QString());
    m_service->download(m_info, downloadFolder());
}

void Updater::onProgress(qint64 received, qint64 total)
{
    if (total <= 0) {
        setProgress(0, UpdateMessages::downloading);
        return;
    }
    // For example, 5242880 of 20971520 bytes give a share of 0.25 and the values 25, 5.0 and 20.0.
    // The percentage is cut, not rounded, so 100 appears only when all bytes are in.
    const double share = double(received) / double(total);
    const auto megabytes = [](qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); };
    setProgress(share,
                UpdateMessages::downloadingOf.arg(QString::number(int(share * 100)), megabytes(received),
                                                  megabytes(total)));
}

void Updater::onDownloaded(bool ok, const QString& path, const QString& errorText)
{
    if (!ok) {
        setState(State::Error, errorText);
        return;
    }
    launch(path);
}

void Updater::launch(const QString& path)
{
    if (!m_launcher) {
        m_savedPath = path;
        setState(State::Saved, QString());
        return;
    }
    // Only the text changes. The state stays Downloading through the pause before quitting, so
    // check() and install() do nothing meanwhile.
    setProgress(m_progress, UpdateMessages::starting);
    if (!m_launcher(path)) {
        setState(State::Error, UpdateMessages::launchFailed + path);
        return;
    }
    QTimer::singleShot(m_quitDelay, QCoreApplication::instance(), m_quit);
}

void Updater::later()
{
    // A check the user asked for always ends with an answer, also when the
    // user stops it.
    const bool endsManualCheck = m_state == State::Checking && m_manualCheck;
    m_service->cancel();
    // An update already found stays on offer, so install() can be called again.
    setState(m_info.isValid() ? State::Available : State::Idle, QString());
    if (endsManualCheck)
        emit checkFinished(UpdateMessages::noConnection);
}

void Updater::setState(State state, const QString& message)
{
    m_state = state;
    m_message = message;
    emit stateChanged();
}

void Updater::setProgress(double progress, const QString& text)
{
    m_progress = progress;
    m_progressText = text;
    emit progressChanged();
}
