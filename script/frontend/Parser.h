#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/frontend/Dialect.h"
#include "script/frontend/Expr.h"
#include "script/frontend/Program.h"
#include "script/frontend/Source.h"
#include "script/frontend/Stmt.h"
#include "script/frontend/Token.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <initializer_list>
#include <memory>

namespace Script {

// The recursive-descent parser of "DE Diruve". A failing statement throws
// ParseError with one diagnostic; the nearest statement loop records it and
// goes on at the next line, so parsing never fails as a whole.
class Parser
{
public:
    class ParseError
    {
    public:
        Diagnostic diagnostic;
        // A nesting or length limit: no fallback reading may swallow it.
        bool limit = false;
    };

    struct CallOutsideWork {
        QString name;
        Node position;
    };

    struct Context {
        QHash<QString, Node> requirementUses;
        QList<CallOutsideWork> callsOutsideWork;
        int workDepth = 0;
        bool inFunction = false;
        bool inParams = false;
    };

    // Deepest nesting of brackets, prefix operators, blocks and text
    // interpolations; the parser and every walker of the tree recurse, so
    // untrusted text must not be able to exhaust the stack.
    static constexpr int MaxDepth = 200;
    // Longest chain of binary operators and postfix steps on one path from an
    // expression down to a value (the height of the tree they make): each link
    // deepens the tree by a level, and nested chains add up. Prefix operators and powers nest and count against
    // MaxDepth instead. Lists, records and texts of any size stay within it.
    static constexpr int MaxChain = 2000;

    static std::unique_ptr<Program> parse(const QString& text, const Dialect& dialect);
    static std::unique_ptr<Expr> parseExpression(const QString& text, QList<Diagnostic>* diagnostics,
                                                 const Dialect& dialect);
    static QList<Token> prepare(const QList<Token>& tokens);

    Parser(const Source& source, QList<Token> tokens, QList<Diagnostic>& diagnostics, const Dialect& dialect);
    void parseProgram(Program& program);

    const Source& source;
    QList<Token> tokens;
    QList<Diagnostic>& diagnostics;
    const Dialect& dialect;
    int pos = 0;
    bool widgetsAllowed = false;
    int parallelDepth = 0;
    bool functionsOnly = false;
    bool pure = false;
    bool allowRandom = false;
    Context* context = nullptr;

private:
    friend class DepthGuard;

    // Token operations.
    const Token& current() const { return tokens.at(pos); }
    const Token& peek(int ahead = 1) const;
    const Token& next();
    bool accept(TokenKind kind);
    bool acceptWord(QStringView word);
    const Token& expect(TokenKind kind, const QString& what);
    const Token& expectWord(QStringView word);
    QString expectName(const QString& what);
    QString expectConstantText(const QString& what);
    void skipNewLines();
    void skipToNextLine();
    bool atEndOfLine() const;
    void expectEndOfStatement();
    void expectBlockHeaderEnd(const QString& what);
    bool isWord(const Token& token, QStringView word) const;
    bool atWord(QStringView word) const { return isWord(current(), word); }
    void finish(Node& node, int start, int line, int column) const;
    template <typename T>
    void finishFrom(T& node, const Token& first) const
    {
        finish(node, first.offset, first.line, first.column);
    }

    static QString describe(const Token& token);
    ParseError expected(const QString& what) const;
    bool specialTokenError(const Token& token, ParseError* error) const;
    static QString unexpectedBlockWord(const Token& token);
    ParseError errorAt(const Token& token, const QString& message) const;
    ParseError errorAt(const Node& node, const QString& message) const;
    void addError(const Node& node, const QString& message, Diagnostic::Severity severity);
    void addError(const Token& token, const QString& message);
    void enter(const Token& at);
    void countOperator(const Token& at);
    ParseError limitError(const Token& at, const QString& message) const;
    int closingParen(int open);
    bool fromMayEndValueAt(int index);

    // Header, diagram and parameter cards.
    void parseHeader(Header& header);
    bool lineEndsAfter(const Token& separator) const;
    void addLineEndError(const Token& separator, const QString& what);
    void parseSchema(Schema& schema);
    void parseSchemaItems(Schema& schema, const QString& stage, const Token& opener);
    void parseSchemaNode(Schema& schema, const QString& stage);
    void parseSchemaEdge(Schema& schema);
    void checkSchema(Schema& schema);
    ParamsBlock parseParams();

    // Statements.
    StmtPtr parseStatement();
    Block parseBlock(const QString& name, const Token& opener, std::initializer_list<QStringView> endWords);
    StmtPtr parseIf();
    StmtPtr parseFor();
    StmtPtr parseWhile();
    StmtPtr parseSwitch();
    CaseClause parseCaseClause(const Token& caseWord);
    StmtPtr parseTry();
    StmtPtr parseReturn();
    StmtPtr parseGlobal();
    StmtPtr parseLog();
    StmtPtr parseMetric();
    StmtPtr parseAssignmentOrCall();
    void parseOneOrTwo(ExprPtr& first, ExprPtr& second);
    StmtPtr parseMethodCommand(const Token& word);

    // Method sections.
    StmtPtr parseSection();
    StmtPtr parseWork();
    StmtPtr parseUpdate();
    StmtPtr parseView();
    ExprPtr parseWait();
    ExprPtr parseParallel();
    void notInPure(const Token& token);

    // Functions.
    std::unique_ptr<FunctionDecl> parseFunction();
    void checkFunctions(Program& program);

    // Operators.
    ExprPtr parseExpression(ExprOptions options);
    ExprPtr parseUnary(ExprOptions options);
    ExprPtr parsePower(ExprOptions options);
    ExprPtr parsePostfix(ExprOptions options);
    ExprPtr parseArithmetic(ExprOptions options);
    void parseBetweenInto(ExprList& operands, std::vector<BinaryOp>& ops, std::vector<Token>& opTokens,
                          ExprOptions options);
    ExprPtr parseShortcutAggregate(ExprPtr head);
    bool peekBinaryOperator(BinaryOp& op, int& count) const;
    static bool comparisonOf(const Token& token, BinaryOp& op);
    static int precedence(BinaryOp op);
    static bool isArithmetic(BinaryOp op);
    ExprPtr build(ExprList& operands, const std::vector<BinaryOp>& ops, const std::vector<Token>& opTokens,
                  int first, int last) const;
    static void replace(ExprList& operands, std::vector<BinaryOp>& ops, std::vector<Token>& opTokens,
                        int from, ExprPtr expr);
    static int headStart(const ExprList& operands, const std::vector<BinaryOp>& ops);
    static int chainHeight(const std::vector<BinaryOp>& ops, int first, int last);
    ExprPtr buildChain(ExprList& operands, std::vector<BinaryOp>& ops, std::vector<Token>& opTokens,
                       int first, int last);
    static bool containsQuery(const Expr* expr);

    // Primaries.
    ExprPtr parsePrimary(ExprOptions options);
    ExprPtr parseNameOrCall(ExprOptions options);
    ExprPtr parseUpperWord(ExprOptions options);
    void parseArguments(ExprList& args, ExprOptions options);
    ExprPtr parseTextToken(const Token& token);
    ExprPtr parseListOrColumn();
    ExprPtr parseList();
    ExprPtr parseRecord();
    QString parseBracketName();
    int findClosingBracket(int from) const;
    static ExprOptions innerOptions(ExprOptions options);

    // Queries.
    ExprPtr parseAggregate(AggregateKind kind, ExprOptions options);
    ExprPtr parseAggregateBody(AggregateKind kind, ExprOptions options);
    ExprPtr parseCount(ExprOptions options);
    ExprPtr parseSelect();
    ExprPtr parseDistinct();
    std::unique_ptr<QuerySource> parseSource();
    static void markRowContext(Expr* expr);
    QString expectAlias();
    ExprPtr parseCondition();

    // Widgets of ПАРАМЕТРИ cards.
    ExprPtr parseWidget(WidgetKind kind);
    ExprPtr parseLabel(const QString& widgetName);
    void parseWidgetOptions(WidgetExpr& widget, bool numeric);

    // Static checks: the call check while parsing, the program checks after.
    void noteCall(const Token& name);
    void checkNodes(Program& program);
    void checkBlock(const Block& block, const Program& program, QSet<QString>& worked);
    void checkExpr(const Expr* expr, const Program& program, QSet<QString>& worked);
    void checkNodeUse(const QString& name, const Node& at, const QString& command, const Program& program);
    void checkUses(Program& program);
    void checkTask(Program& program);
    void addProgramError(const QString& message);

    Context m_ownContext;
    int m_depth = 0;
    // Links of the chain being read and the heaviest chain finished inside it.
    int m_links = 0;
    int m_weight = 0;
    // Index of the ) that closes each ( (built on first use), -1 where none does.
    std::vector<int> m_closingParens;
    // Source offsets where СУМА( or СРЕДНО( was tried as an aggregate and
    // failed; a retry reads a call there at once, so nested tries stay
    // linear. Shared with the parsers of {…} in texts.
    QSet<int> m_ownFailedAggregates;
    QSet<int>* m_failedAggregates = &m_ownFailedAggregates;
    // The name-site counter, shared with the parsers of {…} in texts.
    int m_ownSites = 0;
    int* m_sites = &m_ownSites;
    int nextSite() { return (*m_sites)++; }
    // One copy of each name the script writes, shared with the parsers of
    // {…}: names written alike share their characters, so a record finds a
    // field by comparing pointers before comparing text.
    QSet<QString> m_ownNames;
    QSet<QString>* m_names = &m_ownNames;
    QString intern(const QString& name);
};

} // namespace Script
