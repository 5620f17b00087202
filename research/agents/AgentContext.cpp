#include "research/agents/AgentContext.h"

#include "research/agents/KeptCalls.h"
#include "research/agents/StopWords.h"
#include "research/agents/prompts/SharedPrompts.h"
#include "services/strings/TextCut.h"

#include <QHash>
#include <QRegularExpression>

namespace {

namespace Text = Agents::SharedPrompts;

constexpr int pageLimit = 50;

const QRegularExpression& separators()
{
    static const QRegularExpression pattern(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Terms that mark the research domain: the anchors' terms, or else the terms
// that the queries of two or more directions share.
QSet<QString> contextTerms(const ContextMemory& memory)
{
    if (!memory.anchors.isEmpty())
        return AgentContext::terms(memory.anchors.join(u' '));
    QHash<QString, int> counts;
    for (const Direction& d : memory.directions) {
        for (const QString& term : AgentContext::terms(d.query))
            ++counts[term];
    }
    QSet<QString> shared;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() >= 2)
            shared.insert(it.key());
    }
    return shared;
}

} // namespace

QSet<QString> AgentContext::terms(const QString& text)
{
    QSet<QString> result;
    const QStringList pieces = text.toLower().split(separators(), Qt::SkipEmptyParts);
    for (QString piece : pieces) {
        if (piece.size() < 3 || Agents::stopWords().contains(piece))
            continue;
        bool number = false;
        piece.toInt(&number, 10);
        if (number)
            continue;
        if (piece.size() > 4) {
            if (piece.endsWith(u's'))
                piece.chop(1);
            if (piece.size() > 6)
                piece = TextCut::left(piece, 6);
        }
        result.insert(piece);
    }
    return result;
}

bool AgentContext::relevant(const QString& query, const Work& work) const
{
    const QSet<QString> q = terms(query);
    if (q.isEmpty())
        return true;
    const QSet<QString> w = terms(work.title + u' ' + work.abstract + u' ' + work.topic);
    const qsizetype b = q.size();
    qsizetype c = 0;
    for (const QString& term : q) {
        if (w.contains(term))
            ++c;
    }
    const bool enough = c >= qMin<qsizetype>(b, 2);

    const QSet<QString> context = memory ? contextTerms(*memory) : QSet<QString>();
    if (context.intersects(w))
        return enough;
    return enough && 5 * c >= 3 * b;
}

AgentContext::FoundWorks AgentContext::findWorks(const QString& query, int n) const
{
    const int count = 2 * qint64(n) < pageLimit ? 2 * n : pageLimit;
    const OpenAlex::WorksPage page = Agents::searchWorks(*openAlex, query, count, worksFilter());

    FoundWorks found;
    found.total = page.total;
    const bool leaveOutRetracted = params ? params->noRetr : true;
    for (const Work& work : page.works) {
        if (leaveOutRetracted && work.retracted)
            ++found.retracted;
        else if (relevant(query, work)) {
            if (found.works.size() < n)
                found.works.append(work);
        } else
            ++found.irrelevant;
    }
    return found;
}

QString AgentContext::goalBlock() const
{
    static const ContextMemory empty;
    const ContextMemory& m = memory ? *memory : empty;
    const RunParams p = params ? *params : RunParams();

    QString block = Text::goalLabel + m.goal + u'\n';
    if (!m.constraints.isEmpty())
        block += Text::constraintsLabel + m.constraints.join(Text::listSeparator) + u'\n';
    if (!m.preferences.isEmpty())
        block += Text::preferencesLabel + m.preferences.join(Text::listSeparator) + u'\n';
    block += Text::criteriaLabel + p.weightsText() + u'\n';
    if (!m.guidance.isEmpty())
        block += Text::guidanceLabel + m.guidance.join(Text::listSeparator) + u'\n';
    if (!m.metaFeedback.isEmpty())
        block += Text::metaFeedbackLabel + m.metaFeedback + u'\n';
    return block;
}

QString AgentContext::worksFilter() const
{
    const int year = params ? params->year : RunParams().year;
    return QStringLiteral("from_publication_date:%1-01-01").arg(year);
}

namespace Agents {

QString worksText(const QList<Work>& works, int abstractLimit)
{
    if (works.isEmpty())
        return Text::noWorks;
    QString text;
    for (const Work& w : works)
        text += w.brief(abstractLimit) + u'\n';
    return text;
}

} // namespace Agents
