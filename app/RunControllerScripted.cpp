#include "app/RunController.h"

#include "app/engines/EngineMessages.h"

// Sessions whose method is a script. Their method description (parameter
// cards, defaults, diagram), their runner threads and their own events land
// here with the script runtime; until then a scripted session is kept and
// shown, and refuses to start with a reason.

void RunController::initScripted(Session&)
{
    // No cards are known yet: the session counts as confirmed.
}

void RunController::resetScriptGroup(Session&, const QString&) {}

void RunController::startScript(Session& session)
{
    session.runStatus = QStringLiteral("error");
    session.error = EngineMessages::scriptsCannotRun;
    rebuild();
}

bool RunController::scriptEvent(Session&, const QString&, const QVariantMap&)
{
    return false; // every event goes to the common intake
}

void RunController::answerAsk(const QString&) {}

void RunController::raiseLimit(int) {}

QString RunController::document(const QString&) const
{
    return {};
}

void RunController::scriptMessage(Session&, const QString&, const QStringList&, const QString&)
{
    // The scientist's entry is kept; a scripted run that could take it does
    // not start yet.
}
