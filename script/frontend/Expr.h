#pragma once

#include "script/frontend/Node.h"
#include "script/frontend/WidgetKind.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Script {

enum class ExprKind : int {
    Literal,
    Text,
    List,
    Record,
    Name,
    Field,
    Column,
    Table,
    Member,
    Index,
    Call,
    Keyword,
    Unary,
    Binary,
    Between,
    Aggregate,
    Select,
    Distinct,
    Widget,
    Wait,
    Parallel,
};

enum class LiteralKind : int { Number, BoolTrue, BoolFalse, Nothing };

enum class BinaryOp : int {
    Add,
    Subtract,
    Multiply,
    Divide,
    Modulo,
    Power,
    Concat,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    In,
    Contains,
    StartsWith,
    And,
    Or,
};

enum class AggregateKind : int { Sum, Count, Average, Minimum, Maximum };

// Flags that change how an expression is read in its context.
struct ExprOptions {
    bool allowFrom = false;
    bool inProjection = false;
    bool inAggregate = false;
    bool nested = false;
};

struct Expr : Node {
    ExprKind kind;
    bool parenthesized = false;
    // Arithmetic over number literals, variables, their fields and their
    // list items alone, which changes nothing while it is worked out; set by
    // the parser through markNumeric.
    bool numeric = false;

    explicit Expr(ExprKind k) : kind(k) {}
    virtual ~Expr();
    virtual void collectChildren(std::vector<const Expr*>& out) const;
};

using ExprPtr = std::unique_ptr<Expr>;
using ExprList = std::vector<ExprPtr>;

// Sets e.numeric from its kind and its children, once they are in place.
void markNumeric(Expr& e);

// The rows of a query: one expression, or named tables („А“ И „Б“).
struct QuerySource : Node {
    ExprPtr expr;
    ExprList tables;
};

struct LiteralExpr : Expr {
    LiteralExpr() : Expr(ExprKind::Literal) {}
    LiteralKind literal = LiteralKind::Number;
    double number = 0;
    QString text;
};

struct TextExpr : Expr {
    TextExpr() : Expr(ExprKind::Text) {}
    struct Part {
        QString text;
        ExprPtr expr;
    };
    std::vector<Part> parts;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct ListExpr : Expr {
    ListExpr() : Expr(ExprKind::List) {}
    ExprList items;
    QString column;
    bool rowContext = false;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct RecordExpr : Expr {
    RecordExpr() : Expr(ExprKind::Record) {}
    QStringList keys;
    ExprList values;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

// A name site is a place where a variable or a function is named: each
// gets its own number in the program (below Program::siteCount), so that the
// interpreter keeps what it resolved about the name in a plain array.
struct NameExpr : Expr {
    NameExpr() : Expr(ExprKind::Name) {}
    QString name;
    int site = -1;
};

struct FieldExpr : Expr {
    FieldExpr() : Expr(ExprKind::Field) {}
    QString name;
};

struct ColumnExpr : Expr {
    ColumnExpr() : Expr(ExprKind::Column) {}
    QString name;
};

struct TableExpr : Expr {
    TableExpr() : Expr(ExprKind::Table) {}
    QString name;
};

struct MemberExpr : Expr {
    MemberExpr() : Expr(ExprKind::Member) {}
    ExprPtr object;
    QString name;
    bool bracketed = false;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct IndexExpr : Expr {
    IndexExpr() : Expr(ExprKind::Index) {}
    ExprPtr object;
    ExprPtr index;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct CallExpr : Expr {
    CallExpr() : Expr(ExprKind::Call) {}
    QString name;
    bool builtin = false;
    ExprList args;
    int site = -1;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct KeywordExpr : Expr {
    KeywordExpr() : Expr(ExprKind::Keyword) {}
    QString word;
};

struct UnaryExpr : Expr {
    UnaryExpr() : Expr(ExprKind::Unary) {}
    bool logicalNot = false;
    ExprPtr operand;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct BinaryExpr : Expr {
    BinaryExpr() : Expr(ExprKind::Binary) {}
    BinaryOp op = BinaryOp::Add;
    ExprPtr left;
    ExprPtr right;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct BetweenExpr : Expr {
    BetweenExpr() : Expr(ExprKind::Between) {}
    ExprPtr value;
    ExprPtr low;
    ExprPtr high;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct AggregateExpr : Expr {
    AggregateExpr() : Expr(ExprKind::Aggregate) {}
    AggregateKind aggregate = AggregateKind::Sum;
    ExprPtr value;
    std::unique_ptr<QuerySource> source;
    ExprPtr condition;
    bool shortcut = false;
    bool bareCount = false;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct SelectExpr : Expr {
    SelectExpr() : Expr(ExprKind::Select) {}
    struct Column {
        ExprPtr expr;
        QString alias;
    };
    struct Order {
        ExprPtr expr;
        bool descending = false;
    };
    std::vector<Column> columns;
    std::unique_ptr<QuerySource> source;
    ExprPtr where;
    ExprList groupBy;
    std::vector<Order> orderBy;
    ExprPtr limit;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct DistinctExpr : Expr {
    DistinctExpr() : Expr(ExprKind::Distinct) {}
    ExprPtr value;
    std::unique_ptr<QuerySource> source;
    ExprPtr condition;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct WidgetExpr : Expr {
    WidgetExpr() : Expr(ExprKind::Widget) {}
    WidgetKind widget = WidgetKind::Choice;
    ExprPtr label;
    ExprPtr choices;
    ExprPtr min;
    ExprPtr max;
    ExprPtr step;
    ExprPtr initial;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct WaitExpr : Expr {
    WaitExpr() : Expr(ExprKind::Wait) {}
    QString node;
    Node nodePosition;
    ExprPtr question;
    ExprPtr choices;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

struct ParallelExpr : Expr {
    ParallelExpr() : Expr(ExprKind::Parallel) {}
    QString variable;
    bool counted = false;
    ExprPtr items;
    ExprPtr from;
    ExprPtr to;
    ExprPtr step;
    ExprPtr atOnce;
    Block body;
    void collectChildren(std::vector<const Expr*>& out) const override;
};

} // namespace Script
