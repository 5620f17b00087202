#include "app/views/RunState.h"

// The session views fill these in; until then each answers as for a session
// that has shown nothing yet.
namespace RunState {

QList<Sessions::LiveEntry> stepsOf(const Views::Context&)
{
    return {};
}

bool isFinished(const Views::Context&)
{
    return false;
}

QString timeAt(const Views::Context&, int)
{
    return {};
}

bool isWaiting(const Views::Context&)
{
    return false;
}

QString runState(const Views::Context&)
{
    return {};
}

QString runLabel(const Views::Context&)
{
    return {};
}

int step(const Views::Context&)
{
    return 0;
}

int stepCount(const Views::Context&)
{
    return 0;
}

bool playing(const Views::Context&)
{
    return false;
}

bool canPlay(const Views::Context&)
{
    return false;
}

QString activeNode(const Views::Context&)
{
    return {};
}

QString detailNode(const Views::Context&)
{
    return {};
}

QVariantMap nodeInfo(const Views::Context&, const QString&)
{
    return {};
}

QHash<QString, int> visits(const Views::Context&)
{
    return {};
}

QHash<QString, QString> badges(const Views::Context&)
{
    return {};
}

} // namespace RunState
