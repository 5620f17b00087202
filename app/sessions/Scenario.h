#pragma once

#include "app/sessions/Session.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The built-in method's diagram and parameter defaults, and the recorded
// demo run, read once from the scenario resource and never changed.
namespace Sessions {

struct Scenario {
    QString demoTitle;
    QString demoGoal;
    int startStep = 0;
    QList<QVariantMap> nodes;              // in drawing order
    QHash<QString, QVariantMap> nodeIndex; // by "id"
    QVariantList edges;
    QList<LiveEntry> steps; // node, text, badge, user
    QJsonObject details;    // node -> {"metrics", "sections"}
    QJsonObject answers;    // node -> [text]
    QVariantMap defaults;   // the built-in parameters
};

// The resource the app reads.
inline const QString scenarioResource = QStringLiteral(":/qt/qml/Velmora/resources/scenario.json");

// Reads the scenario; a resource that cannot be opened logs a warning and
// gives an empty scenario (no diagram, no demo steps, empty demo texts).
Scenario loadScenario(const QString& path = scenarioResource);

// The demo session made from the scenario, created `now`.
Session makeDemoSession(const Scenario& scenario, const QDateTime& now);

} // namespace Sessions
