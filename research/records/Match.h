#pragma once

#include <QJsonObject>
#include <QString>

// One played pairing of the tournament.
struct Match {
    QString a;
    QString b;
    QString winner;
    bool debate = false; // decided by a debate
    QString rationale;
    int cycle = 0;

    QJsonObject toJson() const;
    static Match fromJson(const QJsonObject& object);
};
