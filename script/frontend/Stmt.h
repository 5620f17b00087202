#pragma once

#include "script/frontend/Expr.h"
#include "script/frontend/Node.h"

#include <QString>
#include <QStringList>

namespace Script {

enum class StmtKind : int {
    Assign,
    Expr,
    If,
    ForEach,
    ForRange,
    While,
    Break,
    Continue,
    Switch,
    Global,
    Return,
    Try,
    Stop,
    Log,
    Progress,
    Metric,
    Table,
    Section,
    Item,
    Say,
    Work,
    Report,
    Update,
    Ranking,
    Document,
    Round,
    View,
    Role,
};

enum class AssignOp : int { Set, Add, Subtract };
enum class CaseKind : int { Values, Compare, Between };
enum class ViewKind : int { Chat, Schema };

struct Stmt : Node {
    StmtKind kind;

    explicit Stmt(StmtKind k) : kind(k) {}
    virtual ~Stmt();
};

using StmtPtr = std::unique_ptr<Stmt>;

struct AssignStmt : Stmt {
    AssignStmt() : Stmt(StmtKind::Assign) {}
    ExprPtr target;
    AssignOp op = AssignOp::Set;
    ExprPtr value;
};

struct ExprStmt : Stmt {
    ExprStmt() : Stmt(StmtKind::Expr) {}
    ExprPtr expr;
};

struct IfStmt : Stmt {
    IfStmt() : Stmt(StmtKind::If) {}
    ExprList conditions;
    std::vector<Block> branches;
    bool hasElse = false;
    Block elseBody;
};

struct ForEachStmt : Stmt {
    ForEachStmt() : Stmt(StmtKind::ForEach) {}
    QString variable;
    int site = -1; // of the variable
    ExprPtr items;
    Block body;
};

struct ForRangeStmt : Stmt {
    ForRangeStmt() : Stmt(StmtKind::ForRange) {}
    QString variable;
    int site = -1; // of the variable
    ExprPtr from;
    ExprPtr to;
    ExprPtr step;
    Block body;
};

struct WhileStmt : Stmt {
    WhileStmt() : Stmt(StmtKind::While) {}
    ExprPtr condition;
    Block body;
};

struct BreakStmt : Stmt {
    BreakStmt() : Stmt(StmtKind::Break) {}
};

struct ContinueStmt : Stmt {
    ContinueStmt() : Stmt(StmtKind::Continue) {}
};

struct CaseClause : Node {
    CaseKind kind = CaseKind::Values;
    ExprList values;
    BinaryOp op = BinaryOp::Equal;
    ExprPtr low;
    ExprPtr high;
    Block body;
};

struct SwitchStmt : Stmt {
    SwitchStmt() : Stmt(StmtKind::Switch) {}
    ExprPtr subject;
    std::vector<CaseClause> cases;
    bool hasElse = false;
    Block elseBody;
};

struct GlobalStmt : Stmt {
    GlobalStmt() : Stmt(StmtKind::Global) {}
    QStringList names;
};

struct ReturnStmt : Stmt {
    ReturnStmt() : Stmt(StmtKind::Return) {}
    ExprPtr value;
};

struct TryStmt : Stmt {
    TryStmt() : Stmt(StmtKind::Try) {}
    Block body;
    QString errorName;
    int site = -1; // of the error variable
    Block handler;
};

struct StopStmt : Stmt {
    StopStmt() : Stmt(StmtKind::Stop) {}
    ExprPtr message;
};

struct LogStmt : Stmt {
    LogStmt() : Stmt(StmtKind::Log) {}
    ExprList values;
};

struct ProgressStmt : Stmt {
    ProgressStmt() : Stmt(StmtKind::Progress) {}
    ExprPtr percent;
    ExprPtr text;
};

struct MetricStmt : Stmt {
    MetricStmt() : Stmt(StmtKind::Metric) {}
    ExprPtr label;
    ExprPtr value;
    ExprPtr unit;
};

struct TableStmt : Stmt {
    TableStmt() : Stmt(StmtKind::Table) {}
    ExprPtr value;
};

struct SectionStmt : Stmt {
    SectionStmt() : Stmt(StmtKind::Section) {}
    ExprPtr title;
    ExprPtr subtitle;
    Block body;
};

struct ItemStmt : Stmt {
    ItemStmt() : Stmt(StmtKind::Item) {}
    ExprPtr text;
    ExprPtr details;
};

struct SayStmt : Stmt {
    SayStmt() : Stmt(StmtKind::Say) {}
    ExprPtr text;
};

struct WorkStmt : Stmt {
    WorkStmt() : Stmt(StmtKind::Work) {}
    QString node;
    Node nodePosition;
    ExprPtr text;
    Block body;
};

struct ReportStmt : Stmt {
    ReportStmt() : Stmt(StmtKind::Report) {}
    ExprPtr text;
    ExprPtr summary;
};

struct UpdateStmt : Stmt {
    UpdateStmt() : Stmt(StmtKind::Update) {}
    QString node;
    Node nodePosition;
    ExprPtr value;
    ExprPtr badge;
};

struct RankingStmt : Stmt {
    RankingStmt() : Stmt(StmtKind::Ranking) {}
    ExprPtr items;
    ExprPtr field;
    ExprPtr measure;
};

struct DocumentStmt : Stmt {
    DocumentStmt() : Stmt(StmtKind::Document) {}
    ExprPtr title;
    ExprPtr text;
};

struct RoundStmt : Stmt {
    RoundStmt() : Stmt(StmtKind::Round) {}
    ExprPtr number;
    ExprPtr total;
};

struct ViewStmt : Stmt {
    ViewStmt() : Stmt(StmtKind::View) {}
    ViewKind view = ViewKind::Chat;
};

struct RoleStmt : Stmt {
    RoleStmt() : Stmt(StmtKind::Role) {}
    ExprPtr text;
};

// A ФУНКЦИЯ … КРАЙ definition.
struct FunctionDecl : Node {
    struct Param {
        QString name;
        ExprPtr defaultValue;
    };
    QString name;
    std::vector<Param> params;
    Block body;
};

} // namespace Script
