#pragma once

#include <QString>
#include <QStringList>

// Where a message of the scientist goes in a scripted session, and the
// method's short reply. Pure: the controller hands things to the runner.
namespace ScriptChat {

// What the message meets.
struct Facts {
    bool live = false;   // a runner takes input now (a paused run too)
    bool asking = false; // the method waits for an answer
    QString methodName;
    QString runLabel;
    bool hasLastStep = false;
    QString lastStepTitle;
    QString lastStepText;
    int ranked = 0; // rows of the method's ranking
};

struct Route {
    bool answer = false; // the text answers the method's question; nothing else happens
    QStringList files;
    QString hypothesis;
    bool finish = false;
    QString guidance;
    QString reply; // empty: no reply entry
};

// `text` as the caller trimmed it; `paths` the attached files.
Route route(const QString& text, const QStringList& paths, const Facts& facts);

} // namespace ScriptChat
