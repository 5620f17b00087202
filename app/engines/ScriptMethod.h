#pragma once

#include "app/views/ViewContext.h"
#include "script/library/ScriptSnapshot.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// What the controller knows of a scripted session's method before and during
// a run, read once from the session's frozen script: name, first error,
// requirements, diagram records and parameter cards.
namespace ScriptMethod {

struct Info {
    QString name;
    QString error; // the first error, as line:column text; empty when sound
    QList<QVariantMap> nodes;
    QList<QVariantMap> edges;
    QHash<QString, QVariantMap> nodeById;
    QVariantList stages;
    double width = 0;
    double height = 0;
    QVariantList groups; // {"key", "title", "fields"} per card with fields, in card order
    QHash<QString, QVariant> initialValues;
    QStringList requirements;
    QString schemaReason;        // why the method is only a schema; empty when it runs
    bool readsScientist = false; // takes guidance, hypotheses and files (ОТ_УЧЕНИЯ)
    bool finishesEarly = false;  // asks whether to finish early (ПРИКЛЮЧВАНЕ)
};

// The smallest diagram the views lay out.
constexpr double minWidth = 320;
constexpr double minHeight = 200;

// Never throws: a broken script gives its error and whatever could be read.
Info describe(const Script::ScriptSnapshot& snapshot);

// The views' reading of the description.
Views::MethodInfo forViews(const Info& info);

// The schema's node of that id, or a stand-in named after the method.
QVariantMap nodeInfo(const Info& info, const QString& id);

} // namespace ScriptMethod
