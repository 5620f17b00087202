#pragma once

#include "app/sessions/ScriptCatalog.h"

#include <QPointer>

#include <functional>

class QQmlEngine;
class ScriptStore;

// The script library as new scripted sessions see it. Edits the editor has
// not written yet are written first, so a session freezes what the scientist
// sees.
class LibraryCatalog : public ScriptCatalog
{
public:
    // Finds the store (or null) when the catalogue is first read.
    using FindStore = std::function<ScriptStore*()>;

    // Over the process's library, which may still be loading: it and the
    // store are looked up on first use, so giving the catalogue costs nothing
    // at start.
    explicit LibraryCatalog(FindStore findStore);

    // Gives the engine's RunController a catalogue over the process's library
    // and the engine's ScriptStore, once the Velmora module is loaded; false
    // when it is not. Neither is made here.
    static bool attach(QQmlEngine& engine);

    Info info(const QString& id) const override;
    QString ownTask(const QString& id) const override;
    bool snapshot(const QString& id, const QString& taskId, QJsonObject* out, QString* error) const override;
    QString readDataFile(const QUrl& url, QString* name, QString* error) const override;
    QString tableError(const QString& text) const override;

private:
    void flushEdits() const;

    FindStore m_findStore;
    mutable QPointer<ScriptStore> m_store;
    mutable bool m_storeFound = false;
};
