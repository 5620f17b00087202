#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace Script {

// A method's text frozen with the texts of everything it includes, taken when
// a session is created, so later edits in the library never change a run.
struct ScriptSnapshot {
    QString name;
    QString text;
    QList<QPair<QString, QString>> includes; // include name, text; a chosen task last

    QJsonObject toJson() const;
    static ScriptSnapshot fromJson(const QJsonObject& object);
};

} // namespace Script
