/*
 * Turns the scenario JSON into a Scenario and builds the demo session from it. loadScenario reads
 * one object: nodes, edges and steps become lists, while details and answers stay JSON.
 * makeDemoSession then copies the texts, start step and parameter defaults, so it needs a loaded
 * scenario to give a filled session.
 */
#include "app/sessions/Scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace Sessions {

namespace {

// Part of the program, not of the resource.
const QString demoTitleText = QStringLiteral("ПСОВ – закъснения в строителния график");
const QString demoGoalText = QStringLiteral(
    "Как да намалим закъснението при изграждане на ПСОВ с поне 15% без промяна на проекта и бюджета?");

} // namespace

Scenario loadScenario(const QString& path)
{
    Scenario scenario;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("scenario.json не може да се отвори");
        return scenario;
    }
    // Text that is not valid JSON ends here as an empty object without a warning: the demo texts
    // are still set, but the lists stay empty.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    scenario.demoTitle = demoTitleText;
    scenario.demoGoal = demoGoalText;
    for (const QJsonValue& value : root["nodes"].toArray()) {
        const QVariantMap node = value.toObject().toVariantMap();
        scenario.nodes.append(node);
        // A repeated id replaces the earlier node in the index, while the list keeps both.
        scenario.nodeIndex.insert(node.value("id").toString(), node);
    }
    scenario.edges = root["edges"].toArray().toVariantList();
    for (const QJsonValue& value : root["steps"].toArray()) {
        const QJsonObject o = value.toObject();
        LiveEntry step;
        step.node = o["node"].toString();
        step.text = o["text"].toString();
        step.badge = o["badge"].toString();
        step.user = o["user"].toBool(false);
        scenario.steps.append(step);
    }
    scenario.details = root["details"].toObject();
    scenario.answers = root["answers"].toObject();
    scenario.defaults = root["defaults"].toObject().toVariantMap();
    // With 5 steps a saved 9 becomes 4; with none, max keeps the upper bound at 0, since clamp
    // needs ordered bounds.
    const int last = std::max(0, int(scenario.steps.size()) - 1);
    scenario.startStep = std::clamp(root["startStep"].toInt(0), 0, last);
    return scenario;
}

Session makeDemoSession(const Scenario& scenario, const QDateTime& now)
{
    Session s;
    s.id = demoId;
    s.title = scenario.demoTitle;
    s.goal = scenario.demoGoal;
    s.created = now;
    s.demo = true;
    s.loop = true;
    s.step = scenario.startStep;
    s.playing = true;
    s.params = scenario.defaults;
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    return s;
}

} // namespace Sessions
