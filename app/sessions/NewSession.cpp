/*
 * Turns a request into a new session or a reason for refusing it. make() checks the script with
 * its data and task, then the goal, then the attached files, and takes the script's snapshot last.
 * The first step that fails returns at once with an empty session, so a caller must look at the
 * refusal before using the session.
 */
#include "app/sessions/NewSession.h"

#include "app/sessions/Attachments.h"
#include "app/sessions/Parameters.h"
#include "app/sessions/ScriptCatalog.h"
#include "app/sessions/SessionMessages.h"

#include <QFileInfo>

namespace NewSession {

namespace {

constexpr int titleLimit = 60;
constexpr int shortestCut = 20;

Outcome refused(const QString& reason)
{
    return {{}, reason};
}

} // namespace

QString madeTitle(const QString& text)
{
    if (text.size() <= titleLimit)
        return text;
    // The search starts at index 60, so a blank right after 60 full characters counts. A last
    // blank at 45 keeps 45 characters; one at 12, or none at all (-1), cuts at 60 instead. The
    // ellipsis comes on top of that.
    const qsizetype blank = text.lastIndexOf(u' ', titleLimit);
    return text.left(blank > shortestCut ? blank : titleLimit) + QStringLiteral("…");
}

QStringList splitConstraints(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

Outcome make(const Request& request, const Context& context)
{
    Sessions::Session s;
    const QString goal = request.goal.trimmed();
    QString methodName;

    if (!request.scriptId.isEmpty()) {
        if (!context.scripts)
            return refused(SessionMessages::noScriptLibrary);
        const ScriptCatalog& scripts = *context.scripts;
        const ScriptCatalog::Info info = scripts.info(request.scriptId);
        if (info.wantsData) {
            QString error;
            s.dataText = scripts.readDataFile(request.dataUrl, &s.dataName, &error);
            // A failed read may leave the name empty; the refusal then names the file by its URL.
            const QString shownName = s.dataName.isEmpty() ? request.dataUrl.fileName() : s.dataName;
            if (!error.isEmpty())
                return refused(SessionMessages::dataUnreadable.arg(shownName, error));
            const QString tableError = scripts.tableError(s.dataText);
            if (!tableError.isEmpty())
                return refused(SessionMessages::dataNotTable.arg(shownName, tableError));
        }
        if (info.wantsTask) {
            methodName = info.name.isEmpty() ? SessionMessages::unnamedMethod : info.name;
            // The script's own task goes before the one picked in the request, and of a picked one
            // the name is stored, not the id.
            s.task = scripts.ownTask(request.scriptId);
            if (s.task.isEmpty() && !request.taskId.isEmpty())
                s.task = scripts.info(request.taskId).name;
            if (s.task.isEmpty())
                return refused(SessionMessages::needsTask.arg(methodName));
        }
    }

    // Records that the goal stored below is made from the task rather than typed by the user.
    s.goalEmpty = goal.isEmpty();
    if (goal.isEmpty() && s.task.isEmpty())
        return refused(SessionMessages::noGoal);
    s.goal = goal.isEmpty() ? SessionMessages::taskGoal.arg(s.task) : goal;

    s.id = Sessions::newId();
    s.title = request.title.trimmed();
    // An empty goal gets this far only with a task, and a task is set only where methodName is
    // too, so both halves of the title are there. simplified() turns the line breaks of a typed
    // goal into single blanks.
    if (s.title.isEmpty())
        s.title =
            madeTitle(goal.isEmpty() ? QStringLiteral("%1: %2").arg(methodName, s.task) : goal.simplified());
    s.constraints = splitConstraints(request.constraints);
    QList<Attachments::Refused> notAttached;
    s.goalFiles = Attachments::fromUrls(request.fileUrls, &notAttached);
    if (!notAttached.isEmpty())
        return refused(Attachments::refusal(notAttached));
    s.created = context.now;
    s.provider = context.provider;
    s.model = context.model;
    s.loop = request.loop;

    if (!request.scriptId.isEmpty()) {
        QString error;
        // context.scripts was checked for null at the top under this same condition.
        if (!context.scripts->snapshot(request.scriptId, request.taskId, &s.script, &error))
            return refused(error.isEmpty() ? SessionMessages::snapshotFailed : error);
        s.scripted = true;
        s.scriptId = request.scriptId;
    } else {
        s.params = context.defaults;
        // With a loop the cards start unconfirmed, without one they start confirmed.
        for (const QString& group : Parameters::builtinGroups())
            s.confirmed.insert(group, !request.loop);
    }
    return {s, {}};
}

} // namespace NewSession
