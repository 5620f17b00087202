#pragma once

#include "engine/RunStatus.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// One research session as the controller keeps it and writes it into
// sessions.json, with its element records. Plain values: copied and moved
// freely, touched only on the GUI thread.
namespace Sessions {

// A file attached to the goal or to a chat message.
struct Attachment {
    QString name; // without folder
    QString path; // absolute
    qint64 size = 0;
};

// A chat message that is not an engine step: the scientist's messages and
// the conversation's replies.
struct ChatEntry {
    bool user = false;
    QString node; // the replying agent; empty for the scientist
    QString text;
    QString time; // "HH:mm"
    QList<Attachment> files;
    int pending = 0; // request number while a reply is awaited; never saved
    int at = -1;     // live steps when added: shown before the step of that index
    // The scientist's question whose reply has not come yet. Saved (only
    // when set), so that after a quit or a crash the question is known as
    // left without an answer and can be asked again.
    bool unanswered = false;
    int asking = 0; // request number of the reply this program awaits for it; never saved
};

// One step of a run as the chat and the diagram show it.
struct LiveEntry {
    QString node;
    QString text;
    QString badge;
    QString time; // "HH:mm"
    bool user = false;
    bool working = false; // replaced by the node's next step
    QVariantList metrics; // {"k", "v"} maps
};

struct Session {
    QString id; // a UUID without braces, or "demo"
    QString title;
    QString goal;
    QString provider;
    QString model;
    QStringList constraints;
    QList<Attachment> goalFiles;
    QDateTime created;
    bool demo = false;
    bool loop = true;
    int step = 0;         // demo only
    bool playing = false; // demo only
    QString selectedNode; // not saved
    QVariantMap params;
    QVariantMap confirmed; // group key -> bool
    QString nextPick;      // "next", "edit", "stop" or empty
    QList<ChatEntry> extra;
    QList<LiveEntry> live;
    QHash<QString, QVariantMap> details; // node -> {"metrics", "sections"}
    // node -> [{"text", "time"}]. A scripted method's answers outside its
    // work blocks, under the node "", also hold where they stand in the chat:
    // the live steps ("at") and chat entries ("after") there were before them.
    QHash<QString, QVariantList> answers;
    RunStatus runStatus = RunStatus::Idle;
    QString error;
    // Where and when the last run ended: {"after": the chat entries there
    // were before its end, "time": "HH:mm", empty when not known}. Empty
    // while a run goes, before the first, and in files that never kept it.
    QVariantMap ended;
    QVariantMap usage;   // the last usage event, whole
    QVariantMap summary; // the finished event, whole
    QStringList pendingGuidance;
    QStringList pendingHypotheses;
    QStringList pendingFiles;
    QVariantList liveHyps; // not saved
    int liveCycle = 0;     // not saved
    QDateTime liveAt;      // not saved
    // Not saved: what the run before a restart showed, for its replay to
    // meet again (EarlierRun).
    QList<LiveEntry> earlierSteps;
    QHash<QString, QVariantList> earlierAnswers;

    // Scripted sessions only.
    bool scripted = false;
    QString scriptId;
    QJsonObject script; // the script snapshot in its own JSON form
    QString task;
    QString dataName;
    QString dataText;
    bool goalEmpty = false;
    QVariantMap ask;   // not saved
    QVariantMap limit; // not saved
    QHash<QString, QString> nodeBadges;
    QHash<QString, QString> progressTexts; // not saved
    QVariantList documents;                // {"name", "text"}
    QVariantMap ranking;
    int round = 0;
    int rounds = 0;
    QVariantList logs; // not saved; at most 300

    // Only what the session list shows is held (with the members above
    // that are never saved); the rest lies in sessions.json as last written,
    // and the store reads it back before the session is shown or changed.
    bool shelved = false;
};

// The id of the demo session.
inline const QString demoId = QStringLiteral("demo");

// True for an id that can name the session's files (its research memory,
// journal and output folder) as one name inside their folder: not empty, not
// "." or "..", no slash, backslash or control character, whole UTF-16, and
// short enough for the longest name made from it. The program makes UUIDs
// without braces, and "demo"; ids of any other safe form are kept as read.
bool isValidId(const QString& id);

// True while a reply of the research conversation is awaited: the chat
// entry that waits for it is never saved.
bool awaitsReply(const Session& session);

// A question a previous run of the program asked and never got the reply
// to: nothing awaits it now.
bool leftUnanswered(const ChatEntry& entry);

// A fresh session id.
QString newId();

// True when every value of the session's "confirmed" map is true (an empty
// map counts as all confirmed).
bool allConfirmed(const Session& session);

} // namespace Sessions
