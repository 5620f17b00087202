#pragma once

#include "script/frontend/Schema.h"
#include "script/library/ScriptSnapshot.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace Script {

// What a session needs to know of a method without running it: its name,
// its first error, what it requires, its diagram and its parameter cards.
// Plain values read from a snapshot, so that the session side needs neither
// the syntax tree nor the interpreter.
struct MethodOutline {
    // One field of a parameter card, with its first value.
    struct Field {
        QString name;
        QString kind; // "choice", "number", "text", "slider" or "check"
        QString label;
        QVariantList options;
        bool hasMin = false;
        bool hasMax = false;
        double min = 0;
        double max = 0;
        double step = 1;
        QVariant initial;
    };
    // One ПАРАМЕТРИ card; its place among the cards is its number, also
    // when it has no fields.
    struct Card {
        QString title;
        QList<Field> fields;
    };

    QString name;  // the header's, else the snapshot's
    QString error; // the first error, as line:column text; empty when sound
    QStringList requirements;
    QString schemaReason; // why the method is only a schema; empty when it runs
    Schema schema;
    QList<Card> cards; // read only from a sound script
    // The language's function words the method or a library it includes
    // calls anywhere, reached or not (ОТ_УЧЕНИЯ: it reads what the scientist
    // sends; ПРИКЛЮЧВАНЕ: it can finish early).
    QSet<QString> calls;
};

// Never throws: a broken script gives its error and whatever could be read.
// The cards come from a dry run of the ПАРАМЕТРИ blocks with a host that
// reaches nothing.
MethodOutline outline(const ScriptSnapshot& snapshot);

// The diagram of a method's own text, which needs nothing it includes: what
// an editor previews. Never throws.
Schema schemaOf(const QString& text);

} // namespace Script
