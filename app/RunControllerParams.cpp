/*
 * Edits the current session's values and group confirmations, and starts work once no group is
 * left open. A built-in or scripted session then starts through startEngine if its status is still
 * Idle, while the demo begins playing from step 0. Choosing "next" starts a built-in session again
 * whatever its status. Changed values are announced with paramsChanged before the rebuild.
 */
#include "app/RunController.h"

#include "app/sessions/Parameters.h"
#include "app/views/Estimates.h"

void RunController::setParam(const QString& key, const QVariant& value)
{
    if (!Parameters::set(current(), key, value))
        return;
    emit paramsChanged();
    rebuild();
}

void RunController::stepParam(const QString& key, int delta, int min, int max)
{
    setParam(key, Parameters::stepped(current(), key, delta, min, max));
}

void RunController::confirm(const QString& group)
{
    Session& session = current();
    // A weight sum of 90 or 110 returns here, before the group is marked, so this confirmation
    // cannot start a run.
    if (group == u"crit" && Estimates::weightSum(session.params) != 100)
        return; // the card shows the sum
    session.confirmed.insert(group, true);
    if (session.demo) {
        if (Sessions::allConfirmed(session) && session.step == 0)
            session.playing = true;
        rebuild();
        return;
    }
    rebuild();
    // A session that has run before takes the values at its next start.
    if (Sessions::allConfirmed(current()) && current().runStatus == RunStatus::Idle)
        startEngine(0);
}

void RunController::edit(const QString& group)
{
    Session& session = current();
    if (group == u"all")
        Parameters::confirmAll(session, false);
    else
        session.confirmed.insert(group, false);
    rebuild();
}

void RunController::resetGroup(const QString& group)
{
    Session& session = current();
    if (session.scripted)
        resetScriptGroup(session, group);
    else
        Parameters::resetBuiltin(session, group, m_scenario.defaults);
    emit paramsChanged();
    rebuild();
}

void RunController::setScientistLoop(bool value)
{
    Session& session = current();
    if (session.loop == value)
        return;
    session.loop = value;
    // Turning the loop off confirms the open groups, since an idle session would otherwise keep
    // waiting for them. A session past Idle, or a demo past step 0, keeps its open groups.
    if (!value && !Sessions::allConfirmed(session)) {
        if (!session.demo && session.runStatus == RunStatus::Idle) {
            Parameters::confirmAll(session, true);
            rebuild();
            startEngine(0);
            return;
        }
        if (session.demo && session.step == 0) {
            Parameters::confirmAll(session, true);
            session.playing = true;
        }
    }
    rebuild();
}

void RunController::chooseNext(const QString& choice)
{
    Session& session = current();
    // Only a built-in session acts on "next"; the demo and scripted sessions just record it.
    if (session.demo || session.scripted || choice != u"next") {
        session.nextPick = choice;
        if (choice == u"edit")
            edit(QStringLiteral("all"));
        else
            rebuild();
        return;
    }
    Parameters::confirmAll(session, true);
    startEngine(1); // clears nextPick once the engine starts
}
