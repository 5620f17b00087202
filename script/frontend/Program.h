#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/frontend/Expr.h"
#include "script/frontend/Schema.h"
#include "script/frontend/Source.h"
#include "script/frontend/Stmt.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Script {

// Kind, name and metadata of a script, read from its first lines.
struct Header {
    QString name;
    bool isFunctions = false;
    bool isTask = false;
    QStringList evolves;
    qint64 stepLimit = 5000000;
    QString version;
    QString author;
    QString paper;
    QString paperUrl;
    QString description;
    QString library;
    QStringList requirements;
    QStringList includes;
    int requestCap = 300;
    bool bodyMissing = false;

    // Required capabilities this program cannot provide.
    QStringList unavailable() const;
    // A method that can only be shown as its diagram, not run.
    bool isSchemaOnly() const;
    QString schemaOnlyReason() const;
};

struct ParamField : Node {
    QString name;
    ExprPtr expr;
};

// One ПАРАМЕТРИ card.
struct ParamsBlock : Node {
    QString title;
    std::vector<ParamField> fields;
};

// A parsed script; made only by the parser and read-only afterwards.
struct Program {
    Source source;
    Header header;
    Schema schema;
    std::vector<ParamsBlock> params;
    std::vector<std::unique_ptr<FunctionDecl>> functions;
    Block statements;
    QList<Diagnostic> diagnostics;
    // Name sites are numbered from 0 up to this count.
    int siteCount = 0;

    bool hasErrors() const;
};

} // namespace Script
