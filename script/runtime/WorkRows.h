#pragma once

#include "script/interpreter/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Script::Bridge {

// A literature work as scripts see it.
struct WorkFields {
    QString id;
    QString doi;
    QString title;
    QString abstract;
    QString topic;
    QString link;
    int year = 0;
    int cited = 0;
    QStringList authors;
    QStringList referenced;
    QStringList related;
    bool retracted = false;
    bool oaPdf = false;
};

// The 13 columns of a works table, ИД to ВРЪЗКА.
const QStringList& workColumns();
// A read-only row with the 13 fields; ГОДИНА is nothing below year 1.
Value workRow(const WorkFields& work);
Value fileRow(const WorkFields& work, const QString& fileName, const QString& text);
Value worksTable(const QList<WorkFields>& works);

} // namespace Script::Bridge
