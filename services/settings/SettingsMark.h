#pragma once

#include "services/settings/SettingsFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What ties a keys.dat to the settings file it goes with: a short digest of
// the provider and models of the settings save that wrote it, kept in
// keys.dat as a member of its own beside the records. A save cut short
// leaves two key files; the one whose mark the settings file matches is the
// one that goes with it, whatever became of the save's note.
namespace SettingsMark {

// keys.dat's member for it: no key name, nor one byte from one.
inline const QString member = QStringLiteral("settings");

// The settings keys a settings save writes, in a fixed order: the provider,
// then the model and the fast model of each provider.
inline const QString providerKey = QStringLiteral("ai/provider");
inline const QString modelKey = QStringLiteral("ai/model/");         // followed by a provider id
inline const QString fastModelKey = QStringLiteral("ai/fastModel/"); // followed by a provider id
const QStringList& savedKeys();

// The mark of these settings (of savedKeys(); one missing counts as missing).
QString of(const SettingsFile::Values& values);
// The mark of the settings file as it is now.
QString ofFile();
// The mark keys.dat's bytes hold; empty when none (an earlier version's
// file, or one that is no JSON object).
QString in(const QByteArray& keyFile);

} // namespace SettingsMark
