#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"
#include "services/strings/TextCut.h"

#include <algorithm>
#include <cmath>

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

constexpr int maxTitleLength = 80;
constexpr int shownTopics = 8;

// Sub-tasks of each candidate plan: enough directions for the hypotheses at
// the chosen breadth, two to six.
int subTasks(const RunParams& params)
{
    if (!params.t4)
        return 1;
    const int breadth = params.b > 1 ? params.b : 1;
    return std::max(2, std::min(6, int(std::ceil(double(params.hyps) / breadth))));
}

} // namespace

void Supervisor::phaseConfig()
{
    checkpoint();
    const int n = subTasks(m_params);
    emitStep(QStringLiteral("config"), m_params.t4 ? Text::configTot : Text::configPlain, true, QString(),
             {});

    Agents::Configuration config;
    try {
        config = m_agents->configure(context(), n);
    } catch (const LlmError& error) {
        if (!error.fatal)
            throw;
        {
            QMutexLocker lock(&m_mutex);
            m_fatalText = error.message().isEmpty() ? Text::fatalWithoutText : error.message();
        }
        throw FatalStop();
    }

    m_memory.preferences = config.preferences;
    m_memory.anchors = config.anchors;
    m_memory.topics = config.topics;
    m_memory.directions = config.directions;
    if (m_memory.directions.isEmpty()) {
        Direction fallback;
        fallback.title = TextCut::left(m_memory.goal, maxTitleLength);
        fallback.value = 1.0;
        fallback.source = QStringLiteral("config");
        m_memory.directions.append(fallback);
    }

    QVariantList directionRows{resultItem(Text::goalRow + m_memory.goal, {{QStringLiteral("bold"), true}})};
    for (const Direction& direction : std::as_const(m_memory.directions)) {
        directionRows.append(resultItem(
            direction.title,
            {{QStringLiteral("lvl"), 1},
             {QStringLiteral("sub"),
              direction.topic.isEmpty() ? direction.rationale : Text::topicPrefix + direction.topic},
             {QStringLiteral("tag"), Text::directionTag},
             {QStringLiteral("tone"), QStringLiteral("tot")}}));
    }
    QVariantList sections{
        resultSection(m_params.t4 ? Text::directionsTotSection : Text::directionsPlainSection, directionRows,
                      Text::directionsNote)};

    if (!config.plans.isEmpty()) {
        QVariantList planRows;
        for (int i = 0; i < config.plans.size(); ++i) {
            const QVariantMap& plan = config.plans.at(i);
            const bool chosen = plan.value(QStringLiteral("chosen")).toBool();
            planRows.append(resultItem(
                Text::planRow.arg(QString::number(i + 1), plan.value(QStringLiteral("summary")).toString()),
                {{QStringLiteral("sub"), plan.value(QStringLiteral("reason")).toString()},
                 {QStringLiteral("val"),
                  QString::number(plan.value(QStringLiteral("score")).toDouble(), 'f', 2)},
                 {QStringLiteral("bold"), chosen},
                 {QStringLiteral("cut"), !chosen}}));
        }
        sections.append(resultSection(Text::plansSection, planRows, Text::plansNote.arg(m_params.k)));
    }

    if (!m_memory.topics.isEmpty()) {
        QVariantList topicRows;
        for (const Topic& topic : m_memory.topics.mid(0, shownTopics)) {
            topicRows.append(
                resultItem(topic.name,
                           {{QStringLiteral("sub"),
                             QStringList{topic.domain, topic.field, topic.subfield}.join(Text::topicArrow)},
                            {QStringLiteral("val"), QString::number(topic.works)}}));
        }
        sections.append(resultSection(Text::topicsSection, topicRows));
    }

    QVariantList criteriaRows;
    for (const QString& preference : std::as_const(m_memory.preferences))
        criteriaRows.append(resultItem(preference));
    const auto weightRow = [](const QString& name, int weight) {
        return resultItem(name, {{QStringLiteral("val"), Text::percent.arg(weight)}});
    };
    criteriaRows.append(weightRow(Text::novelty, m_params.wNov));
    criteriaRows.append(weightRow(Text::testability, m_params.wTest));
    criteriaRows.append(weightRow(Text::applicability, m_params.wApp));
    criteriaRows.append(weightRow(Text::cost, m_params.wCost));
    sections.append(resultSection(Text::criteriaSection, criteriaRows));

    const qsizetype directions = m_memory.directions.size();
    const QVariantList metrics{
        metricItem(Text::directionsMetric, int(directions)),
        metricItem(Text::topicsMetric, int(m_memory.topics.size())),
        metricItem(Text::plansMetric, int(config.plans.size())),
    };
    emitDetail(QStringLiteral("config"), metrics, sections);

    const QString directionsText = countText(directions, Text::directionOne, Text::directionMany);
    QString text;
    if (m_params.t4) {
        const QString topicsText = m_memory.topics.isEmpty()
            ? Text::noTopics
            : Text::topicsPart.arg(countText(m_memory.topics.size(), Text::topicOne, Text::topicMany));
        text = Text::configTotDone.arg(config.plans.size()).arg(directionsText, topicsText);
    } else {
        text = Text::configPlainDone.arg(m_memory.directions.first().title);
    }
    emitStep(QStringLiteral("config"), text, false, directionsText, metrics);
    for (const Direction& direction : std::as_const(m_memory.directions))
        emitAnswer(QStringLiteral("config"), Text::directionAnswer.arg(direction.title, direction.rationale));
    savePhase();
}
