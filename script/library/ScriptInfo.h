#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Script {

// What the library tells about one script for lists and menus.
struct ScriptInfo {
    QString id;
    QString name;
    bool isFunctions = false;
    bool isTask = false;
    bool builtin = false;
    bool replacesBuiltin = false;
    QString library;
    QString version;
    QString description;
    QString paper;
    QString paperUrl;
    QStringList requirements;
    QStringList unavailable;
    bool schemaOnly = false;
    QString schemaReason;
    bool wantsTask = false;
    bool wantsData = false;
    QStringList includes;
    int errors = 0;
    int warnings = 0;
    QDateTime modified;
    int versions = 0;
};

} // namespace Script
