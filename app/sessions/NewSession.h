#pragma once

#include "app/sessions/Session.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

class ScriptCatalog;

// A new research session from what the new-research dialog gives: the goal
// and its set-up, the method, its parameters and their cards.
namespace NewSession {

struct Request {
    QString title;
    QString goal;
    QString constraints; // one per line
    QVariantList fileUrls;
    bool loop = true;
    QString scriptId; // empty: the built-in method
    QString taskId;
    QUrl dataUrl;
};

struct Context {
    QString provider; // resolved by the settings; empty without them
    QString model;
    QVariantMap defaults;                   // the built-in parameters
    const ScriptCatalog* scripts = nullptr; // null: scripted methods refused
    QDateTime now;
};

struct Outcome {
    Sessions::Session session;
    QString refusal; // empty when the session was made
};

// The session, or the reason none was made. A scripted session's parameters
// and cards are left to the method's own description.
Outcome make(const Request& request, const Context& context);

// A title made from a goal (or "method: task"), shortened at a blank.
QString madeTitle(const QString& text);
QStringList splitConstraints(const QString& text);

} // namespace NewSession
