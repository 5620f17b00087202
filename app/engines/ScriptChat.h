#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where a message of the scientist goes in a scripted session, and the
// method's short reply. Pure: the controller hands things to the runner.
namespace ScriptChat {

// A step of the run as a reply names it.
struct Step {
    QString title; // its node's
    QString text;  // with the progress of a step at work
};

// What the message meets.
struct Facts {
    bool live = false;   // a runner takes input now (a paused run too)
    bool paused = false; // the run waits on pause
    bool asking = false; // the method waits for an answer
    QString methodName;
    // What the method's script calls: it reads the scientist's guidance,
    // hypotheses and files (ОТ_УЧЕНИЯ), and it asks whether to finish early
    // (ПРИКЛЮЧВАНЕ).
    bool readsScientist = true;
    bool finishesEarly = true;
    QString runLabel;
    // A resumed run replaying the steps its earlier run showed: met so far,
    // of how many; 0 of 0 when none.
    int replayMet = 0;
    int replayOf = 0;
    std::optional<Step> working;  // the step at work (the innermost)
    std::optional<Step> lastStep; // the last step that finished
    int ranked = 0;               // rows of the method's ranking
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
