#pragma once

#include "app/areas/ViewArea.h"
#include "app/models/AreaModels.h"

#include <QString>

class SessionStore;

// The sessions panel and what the window's title shows of the current
// session: its name, kind and method. The panel lists every session with its
// state, so a change of any session may change it.
class SessionListArea : public ViewArea
{
    Q_OBJECT

public:
    struct Values {
        QString sessionId;
        QString sessionTitle;
        bool demo = false;
        bool scripted = false;
        QString methodName;
        QString sessionModel;
        QString scriptText;
        QString scriptSource;

        bool operator==(const Values&) const = default;
    };

    explicit SessionListArea(const SessionStore& store, QObject* parent = nullptr);
    const Values& values() const { return m_values; }
    // Every session under its day's heading.
    SessionRowsModel* sessions() const { return m_sessions; }
    bool refresh(const Views::Context& ctx) override;

private:
    const SessionStore& m_store;
    SessionRowsModel* m_sessions;
    Values m_values;
};
