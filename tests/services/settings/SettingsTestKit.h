#pragma once

// Shared fixtures of the settings tests (header only): two states a save
// moves between, and what a fresh start reads of them.

#include "services/settings/SecretStore.h"
#include "services/settings/SettingsController.h"
#include "support/ChildTest.h"
#include "support/FileOperations.h"
#include "support/NameChanges.h"
#include "support/TempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsKit {

inline QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray keyFileBytes()
{
    return bytesOf(SecretStore::filePath());
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QString dataFolder()
{
    return QFileInfo(SecretStore::filePath()).absolutePath();
}

inline QString inData(const QString& name)
{
    return dataFolder() + u'/' + name;
}

inline QString settingsFolder()
{
    return QFileInfo(QSettings().fileName()).absolutePath();
}

inline QString keyStoreMessage(const SettingsController& c)
{
    return c.property("keyStoreMessage").toString();
}

// The links of a file, itself: 0 when there is none.
inline nlink_t linksOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_nlink : 0;
}

// What the saves below change, as a start reads it: the provider, the
// openai model, the claude fast model, the claude and openai keys.
inline QStringList stateOf(const SettingsController& c)
{
    return {c.provider(), c.selectedModels().value("openai").toString(),
            c.fastModels().value("claude").toString(), c.keys().value("claude").toString(),
            c.keys().value("openai").toString()};
}

inline QStringList freshlyRead()
{
    SettingsController c;
    return stateOf(c);
}

inline const QStringList oldState{"OpenAI", "gpt-4.1", "", "sk-old-claude", "sk-old-openai"};
inline const QStringList newState{"Kimi", "o3", "claude-haiku-5-5", "sk-new-claude", "sk-new-openai"};

// `state` as the settings dialog edits it, in a fresh draft of `c`.
inline void editDraft(SettingsController& c, const QStringList& state)
{
    c.beginDraft();
    SettingsController* draft = c.draft();
    draft->setProvider(state[0]);
    draft->selectModel("openai", state[1]);
    draft->selectFastModel("claude", state[2]);
    draft->setKey("claude", state[3]);
    draft->setKey("openai", state[4]);
}

// `state` stored as an earlier start left it.
inline bool store(const QStringList& state)
{
    SettingsController c;
    editDraft(c, state);
    return c.save();
}

// The test's home in the child a test started (ChildTest): the parent's,
// which the child was started in; the child's own goes, lest a kill leave
// it behind.
inline void takeParentsHome(std::unique_ptr<TempHome>& home)
{
    home.reset();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// A save of newState over what is stored, in a child process of the test
// function of `sourceFile`, killed by `variable`'s road there (see
// killedSave); true when the kill cut it short.
inline bool runKilledChild(const char* sourceFile, const char* variable, const QString& value, bool* killed)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!ChildTest::start(process, sourceFile, variable, value) || !process.waitForFinished(60000))
        return false;
    *killed = process.exitStatus() == QProcess::CrashExit;
    if (process.exitCode() != (*killed ? SIGKILL : 0)) {
        qWarning("the save's child failed: %s", process.readAll().constData());
        return false;
    }
    return true;
}

// In the child: the save of newState, killed as `kill` sets up.
template <typename Kill>
void killedSave(std::unique_ptr<TempHome>& home, Kill kill)
{
    takeParentsHome(home);
    SettingsController c;
    editDraft(c, newState);
    kill();
    c.save();
    NameChanges::stop();
    FileOperations::stop();
}

// The key files beside keys.dat, itself left out: what saves and starts
// keep aside or leave behind.
inline QStringList besideKeys()
{
    return QDir(dataFolder())
        .entryList({"keys.dat?*"}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// The key files a start kept aside, because they held keys keys.dat did not.
inline QStringList cutFiles()
{
    return QDir(dataFolder()).entryList({"keys.dat.cut-*"}, QDir::Files | QDir::Hidden, QDir::Name);
}

// The keys a key file holds, as far as this machine reads them, each as
// "name|key".
inline QSet<QString> keysIn(const QString& path)
{
    QMap<QString, QString> keys;
    SecretStore::readAll(path, SettingsController::keyNames(), &keys);
    QSet<QString> held;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (!it.value().isEmpty())
            held.insert(it.key() + u'|' + it.value());
    }
    return held;
}

// Every key any key file of the data folder holds: keys.dat, what a save
// left beside it and what a start kept aside.
inline QSet<QString> keysAnywhere()
{
    QSet<QString> held = keysIn(SecretStore::filePath());
    for (const QString& name : besideKeys())
        held += keysIn(inData(name));
    return held;
}

// Copies the folder `from` into `to`, modes and links as they are.
inline bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    paths.sort(); // a folder before what it holds
    QList<std::pair<QByteArray, mode_t>> modes;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const QString target = to + u'/' + QDir(from).relativeFilePath(path);
        struct stat mode;
        if (::lstat(QFile::encodeName(path).constData(), &mode) != 0)
            return false;
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), target))
                return false;
            continue;
        }
        if (info.isDir() ? !QDir().mkpath(target) : !writeFile(target, bytesOf(path)))
            return false;
        modes.append({QFile::encodeName(target), mode.st_mode & 07777});
    }
    // Last, and a folder after what it holds, lest a mode keep its files out.
    for (auto it = modes.crbegin(); it != modes.crend(); ++it) {
        if (::chmod(it->first.constData(), it->second) != 0)
            return false;
    }
    return true;
}

} // namespace SettingsKit
