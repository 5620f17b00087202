#include "research/supervisor/Supervisor.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// "H12" after "H9": hash order must not decide what the scientist sees.
bool idBefore(const QString& a, const QString& b)
{
    const int na = a.mid(1).toInt(), nb = b.mid(1).toInt();
    return na != nb ? na < nb : a < b;
}

} // namespace

void Supervisor::emitStatus(RunStatus state)
{
    emit event(statusEvent(state));
}

void Supervisor::emitError(const QString& text)
{
    emit event(
        QVariantMap{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("text"), text}});
}

void Supervisor::emitStep(const QString& node, const QString& text, bool working, const QString& badge,
                          const QVariantList& metrics)
{
    emit event(QVariantMap{
        {QStringLiteral("type"), QStringLiteral("step")},
        {QStringLiteral("node"), node},
        {QStringLiteral("text"), text},
        {QStringLiteral("working"), working},
        {QStringLiteral("badge"), badge},
        {QStringLiteral("metrics"), metrics},
        {QStringLiteral("cycle"), m_memory.cycle},
    });
}

void Supervisor::emitAnswer(const QString& node, const QString& text)
{
    emit event(QVariantMap{{QStringLiteral("type"), QStringLiteral("answer")},
                           {QStringLiteral("node"), node},
                           {QStringLiteral("text"), text}});
}

void Supervisor::emitDetail(const QString& node, const QVariantList& metrics, const QVariantList& sections)
{
    emit event(QVariantMap{{QStringLiteral("type"), QStringLiteral("detail")},
                           {QStringLiteral("node"), node},
                           {QStringLiteral("metrics"), metrics},
                           {QStringLiteral("sections"), sections}});
}

QVariantMap Supervisor::usageCounters() const
{
    return {
        {QStringLiteral("calls"), qint64(m_usage.calls.load())},
        {QStringLiteral("inputTokens"), qint64(m_usage.inputTokens.load())},
        {QStringLiteral("outputTokens"), qint64(m_usage.outputTokens.load())},
        {QStringLiteral("openAlexSearches"), m_openAlexUsage.searches.load()},
        {QStringLiteral("openAlexLimited"), m_openAlexUsage.limited.load()},
        {QStringLiteral("queriesLimit"), queryLimit()},
        // The next start of the session counts on from these.
        {QStringLiteral("exemptCalls"), m_exemptCalls},
    };
}

void Supervisor::takeUsage(const QVariantMap& counters)
{
    m_usage.calls = counters.value(QStringLiteral("calls")).toLongLong();
    m_usage.inputTokens = counters.value(QStringLiteral("inputTokens")).toLongLong();
    m_usage.outputTokens = counters.value(QStringLiteral("outputTokens")).toLongLong();
    m_openAlexUsage.searches = counters.value(QStringLiteral("openAlexSearches")).toInt();
    m_exemptCalls = counters.value(QStringLiteral("exemptCalls")).toLongLong();
}

void Supervisor::emitUsage()
{
    QVariantMap usage = usageCounters();
    usage.insert(QStringLiteral("type"), QStringLiteral("usage"));
    emit event(usage);
}

void Supervisor::emitLive()
{
    QStringList ids = m_live.keys();
    std::sort(ids.begin(), ids.end(), idBefore);
    QVariantList hyps;
    hyps.reserve(ids.size());
    for (const QString& id : std::as_const(ids))
        hyps.append(m_live.value(id).toJson().toVariantMap());
    emit event(QVariantMap{{QStringLiteral("type"), QStringLiteral("live")},
                           {QStringLiteral("hyps"), hyps},
                           {QStringLiteral("cycle"), m_memory.cycle}});
}

void Supervisor::emitFinished(const QList<Hypothesis>& top, const QString& overviewPath)
{
    const QString leader = top.isEmpty() ? QString() : top.first().id;
    const double leaderElo = top.isEmpty() ? Hypothesis().elo : top.first().elo;
    emit event(QVariantMap{
        {QStringLiteral("type"), QStringLiteral("finished")},
        {QStringLiteral("cycle"), m_memory.cycle},
        {QStringLiteral("calls"), qint64(m_usage.calls.load())},
        {QStringLiteral("hyps"), int(m_memory.active().size())},
        {QStringLiteral("leader"), leader},
        {QStringLiteral("leaderElo"), int(std::lround(leaderElo))},
        {QStringLiteral("openAlexSearches"), m_openAlexUsage.searches.load()},
        {QStringLiteral("overviewPath"), overviewPath},
    });
}

void Supervisor::emitNotice(const QString& text, const QString& keptAs)
{
    emit event(QVariantMap{{QStringLiteral("type"), QStringLiteral("notice")},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("keptAs"), keptAs}});
}

void Supervisor::emitFresh()
{
    emit event(QVariantMap{{QStringLiteral("type"), QStringLiteral("fresh")}});
}
