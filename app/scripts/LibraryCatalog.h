#pragma once

#include "app/sessions/ScriptCatalog.h"

#include <QPointer>

class QQmlEngine;
class ScriptStore;

namespace Script {
class ScriptLibrary;
}

// The script library as new scripted sessions see it. Edits the editor has
// not written yet are written first, so a session freezes what the scientist
// sees.
class LibraryCatalog : public ScriptCatalog
{
public:
    // The library outlives the catalogue; the store may be null.
    LibraryCatalog(Script::ScriptLibrary& library, ScriptStore* store);

    // Gives the engine's RunController a catalogue over the library and the
    // engine's ScriptStore, once the Velmora module is loaded; false when it
    // is not.
    static bool attach(QQmlEngine& engine);

    Info info(const QString& id) const override;
    QString ownTask(const QString& id) const override;
    bool snapshot(const QString& id, const QString& taskId, QJsonObject* out, QString* error) const override;
    QString readDataFile(const QUrl& url, QString* name, QString* error) const override;
    QString tableError(const QString& text) const override;

private:
    void flushEdits() const;

    Script::ScriptLibrary& m_library;
    QPointer<ScriptStore> m_store;
};
