/*
 * Parses operator expressions in two stages. A chain is first gathered into flat lists of operands
 * and operators, and only at its end is a tree built by splitting those lists at the loosest
 * operator. МЕЖДУ and ОТ do not wait for the end: they fold the tail of the lists into one node
 * and put it back as a single operand. Signs, powers and postfix access are parsed below the
 * chain, as parts of one operand. m_links and m_weight carry the height of what is already built,
 * so that MaxChain is checked before build() recurses.
 */
#include "script/frontend/Parser.h"

#include "script/frontend/ParserDepth.h"
#include "script/frontend/ParserHelpers.h"
#include "script/frontend/ParserMessages.h"

#include <climits>

namespace Script {

using namespace ParserMessages;

namespace {

// A node made of operands takes its start from the first one.
void spanFrom(Node& node, const Node& first)
{
    node.offset = first.offset;
    node.line = first.line;
    node.column = first.column;
}

} // namespace

// At the top of each turn of the loop, operands has one entry more than ops, and opTokens[i] is
// the token of ops[i]. Every branch must keep this, since the other methods index the lists by it.
ExprPtr Parser::parseExpression(ExprOptions options)
{
    const Token& first = current();
    DepthGuard guard(*this, first);
    // This chain's links count from 0; what the chains inside it weigh is
    // handed up when it is done.
    const int outerLinks = m_links;
    const int outerWeight = m_weight;
    m_links = 0;
    m_weight = 0;
    ExprList operands;
    std::vector<BinaryOp> ops;
    std::vector<Token> opTokens;
    operands.push_back(parseUnary(options));
    for (;;) {
        BinaryOp op;
        int count = 1;
        if (atWord(u"МЕЖДУ")) {
            parseBetweenInto(operands, ops, opTokens, options);
        } else if (peekBinaryOperator(op, count)) {
            // For a two-word operator only the first token is kept; it is there to place error
            // messages.
            opTokens.push_back(current());
            for (int i = 0; i < count; ++i)
                next();
            ops.push_back(op);
            operands.push_back(parseUnary(options));
        } else if (options.allowFrom && atWord(u"ОТ")) {
            // Operands before h stay in the list, and the finished aggregate joins them through
            // the operator in front of it.
            const int h = headStart(operands, ops);
            ExprPtr head = buildChain(operands, ops, opTokens, h, int(operands.size()) - 1);
            ExprPtr aggregate = parseShortcutAggregate(std::move(head));
            replace(operands, ops, opTokens, h, std::move(aggregate));
        } else {
            break;
        }
    }
    const int last = int(operands.size()) - 1;
    // Height of this tree, plus links already folded by buildChain(), plus the heaviest chain
    // nested inside: a * (b + c) gives 1 + 0 + 1 = 2.
    const int weight = chainHeight(ops, 0, last) + m_links + m_weight;
    if (weight > MaxChain)
        throw limitError(first, tooLong.arg(MaxChain));
    ExprPtr expr = build(operands, ops, opTokens, 0, last);
    m_links = outerLinks;
    // To the caller this chain is one nested item, so only the heaviest of its nested chains
    // counts, not their sum.
    m_weight = qMax(outerWeight, weight);
    return expr;
}

// For a + b * c > d the levels are 4, 5 and 3. At the comparison both pending levels are higher,
// so * reduces to height 1 and + to 2; the last reduction gives 3. A single operand gives 0.
int Parser::chainHeight(const std::vector<BinaryOp>& ops, int first, int last)
{
    // The height build() will give operands first..last, found without
    // recursion: a left-associative operator-precedence reduction.
    std::vector<int> heights{0};
    // Pending operators, one fewer than heights. Their levels rise strictly towards the back,
    // because equal or higher ones are reduced before a push.
    std::vector<int> levels;
    const auto reduce = [&] {
        const int right = heights.back();
        heights.pop_back();
        heights.back() = qMax(heights.back(), right) + 1;
        levels.pop_back();
    };
    for (int i = first; i < last; ++i) {
        const int level = precedence(ops[i]);
        // Reducing equal levels too groups a - b - c to the left, as build() does. The two must
        // agree, or the limit would be checked against a different tree.
        while (!levels.empty() && levels.back() >= level)
            reduce();
        levels.push_back(level);
        heights.push_back(0);
    }
    while (!levels.empty())
        reduce();
    return heights.back();
}

// Builds part of a chain before its end is known: the head of ОТ, the value of МЕЖДУ and its
// bounds. The operands are moved out, so the range must not be built again; callers drop the
// emptied entries with replace() or with the whole list.
ExprPtr Parser::buildChain(ExprList& operands, std::vector<BinaryOp>& ops, std::vector<Token>& opTokens,
                           int first, int last)
{
    const int height = chainHeight(ops, first, last);
    // A range of one operand has no operator of its own, so the error then points at the first
    // operator in the list, or at the current token if there is none. Such a range can still be
    // too heavy through m_links and m_weight.
    if (height + m_links + m_weight > MaxChain)
        throw limitError(opTokens.empty() ? current() : opTokens[first < last ? first : 0],
                         tooLong.arg(MaxChain));
    // What is built here becomes one operand of the chain that goes on.
    m_links += height;
    return build(operands, ops, opTokens, first, last);
}

// Only looks ahead: the caller must consume count tokens itself. Word operators are recognised in
// capitals alone, so the same word in another case ends the chain.
bool Parser::peekBinaryOperator(BinaryOp& op, int& count) const
{
    count = 1;
    const Token& t = current();
    switch (t.kind) {
    case TokenKind::Plus:
        op = BinaryOp::Add;
        return true;
    case TokenKind::Minus:
        op = BinaryOp::Subtract;
        return true;
    case TokenKind::Star:
        op = BinaryOp::Multiply;
        return true;
    case TokenKind::Slash:
        op = BinaryOp::Divide;
        return true;
    case TokenKind::Percent:
        op = BinaryOp::Modulo;
        return true;
    case TokenKind::Ampersand:
        op = BinaryOp::Concat;
        return true;
    case TokenKind::Word:
        if (!t.allCaps)
            return false;
        if (t.text == u"И") {
            op = BinaryOp::And;
            return true;
        }
        if (t.text == u"ИЛИ") {
            op = BinaryOp::Or;
            return true;
        }
        if (t.text == u"В") {
            op = BinaryOp::In;
            return true;
        }
        if (t.text == u"СЪДЪРЖА") {
            op = BinaryOp::Contains;
            return true;
        }
        // Without С after it, ЗАПОЧВА is no operator and the chain stops in front of it.
        if (t.text == u"ЗАПОЧВА" && isWord(peek(1), u"С")) {
            op = BinaryOp::StartsWith;
            count = 2;
            return true;
        }
        return false;
    default:
        return comparisonOf(t, op);
    }
}

// On false op is left as it was, possibly uninitialised, so callers may read it only after true.
bool Parser::comparisonOf(const Token& token, BinaryOp& op)
{
    switch (token.kind) {
    case TokenKind::Equal:
        op = BinaryOp::Equal;
        return true;
    case TokenKind::NotEqual:
        op = BinaryOp::NotEqual;
        return true;
    case TokenKind::Less:
        op = BinaryOp::Less;
        return true;
    case TokenKind::LessEqual:
        op = BinaryOp::LessEqual;
        return true;
    case TokenKind::Greater:
        op = BinaryOp::Greater;
        return true;
    case TokenKind::GreaterEqual:
        op = BinaryOp::GreaterEqual;
        return true;
    default:
        return false;
    }
}

// A higher level binds tighter. The default, 3, covers the comparisons as well as В, СЪДЪРЖА and
// ЗАПОЧВА С. build() tests for that number to reject chained comparisons, so the two must change
// together.
int Parser::precedence(BinaryOp op)
{
    switch (op) {
    case BinaryOp::Power:
        return 6;
    case BinaryOp::Multiply:
    case BinaryOp::Divide:
    case BinaryOp::Modulo:
        return 5;
    case BinaryOp::Add:
    case BinaryOp::Subtract:
    case BinaryOp::Concat:
        return 4;
    case BinaryOp::And:
        return 2;
    case BinaryOp::Or:
        return 1;
    default:
        return 3;
    }
}

// Decides how far МЕЖДУ reaches to its left and where its bounds end. Power needs no case here,
// because parsePower() has already made it part of an operand.
bool Parser::isArithmetic(BinaryOp op)
{
    switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Subtract:
    case BinaryOp::Multiply:
    case BinaryOp::Divide:
    case BinaryOp::Modulo:
    case BinaryOp::Concat:
        return true;
    default:
        return false;
    }
}

// Splits at one operator and recurses into both sides until a single operand is left, which is
// moved into the tree. For a + b * c the split is at +, and b * c becomes its right side.
ExprPtr Parser::build(ExprList& operands, const std::vector<BinaryOp>& ops,
                      const std::vector<Token>& opTokens, int first, int last) const
{
    if (first == last)
        return std::move(operands[first]);
    int lowest = INT_MAX;
    int split = first;
    int comparisons = 0;
    for (int i = first; i < last; ++i) {
        const int level = precedence(ops[i]);
        if (level == 3)
            ++comparisons;
        // On a tie the later operator wins. With < instead, a - b - c would become a - (b - c).
        if (level <= lowest) {
            lowest = level;
            split = i;
        }
    }
    // Under И or ИЛИ the lowest level is 2 or 1, and each side is counted in its own call. So a <
    // b И c < d passes, while a < b < c fails at the second <.
    if (lowest == 3 && comparisons > 1)
        throw errorAt(opTokens[split], chainedComparison);
    auto node = std::make_unique<BinaryExpr>();
    node->op = ops[split];
    node->left = build(operands, ops, opTokens, first, split);
    node->right = build(operands, ops, opTokens, split + 1, last);
    spanFrom(*node, *node->left);
    // Runs to the end of the right side: a start of 4 and a right side at 10 with length 3 give 9.
    node->length = qMax(0, node->right->offset + node->right->length - node->offset);
    markNumeric(*node);
    return node;
}

// Puts expr in place of all operands from index from onwards. With three operands, two operators
// and from 1, two operands and one operator remain. When only the last operand is replaced, the
// operators already fit.
void Parser::replace(ExprList& operands, std::vector<BinaryOp>& ops, std::vector<Token>& opTokens, int from,
                     ExprPtr expr)
{
    operands.resize(from);
    operands.push_back(std::move(expr));
    if (from < int(ops.size())) {
        ops.resize(from);
        opTokens.resize(from);
    }
}

// Finds the operand at which the head of ОТ begins: just after the last non-multiplicative
// operator that has a query somewhere to its left, or 0 for the whole chain. Before any query, a +
// b is taken whole; with an aggregate and b joined by a minus, the result is 1 and only b is
// taken.
int Parser::headStart(const ExprList& operands, const std::vector<BinaryOp>& ops)
{
    const int k = int(operands.size());
    // anyQuery[j]: some operand among 0..j holds a query.
    std::vector<bool> anyQuery(k, false);
    for (int j = 0; j < k; ++j)
        anyQuery[j] = (j > 0 && anyQuery[j - 1]) || containsQuery(operands[j].get());
    // ops[i - 2] stands between operands i - 2 and i - 1, so i - 1 is the operand right after it.
    for (int i = k; i >= 2; --i) {
        const BinaryOp op = ops[i - 2];
        const bool multiplicative = op == BinaryOp::Multiply || op == BinaryOp::Divide
            || op == BinaryOp::Modulo || op == BinaryOp::Power;
        if (!multiplicative && anyQuery[i - 2])
            return i - 1;
    }
    return 0;
}

// An aggregate counts only if it has its own source; otherwise the search goes on through its
// children. A null expression holds no query.
bool Parser::containsQuery(const Expr* expr)
{
    if (!expr)
        return false;
    if (expr->kind == ExprKind::Select || expr->kind == ExprKind::Distinct)
        return true;
    if (expr->kind == ExprKind::Aggregate && static_cast<const AggregateExpr*>(expr)->source)
        return true;
    std::vector<const Expr*> children;
    expr->collectChildren(children);
    for (const Expr* child : children) {
        if (containsQuery(child))
            return true;
    }
    return false;
}

// The head was parsed before ОТ was met, so it is handed in and becomes the summed value, while
// the source and the optional condition are read from here.
ExprPtr Parser::parseShortcutAggregate(ExprPtr head)
{
    countOperator(current());
    next();
    markRowContext(head.get());
    auto aggregate = std::make_unique<AggregateExpr>();
    aggregate->aggregate = AggregateKind::Sum;
    aggregate->shortcut = true;
    aggregate->source = parseSource();
    if (acceptWord(u"КЪДЕТО")) {
        aggregate->condition = parseExpression(ExprOptions());
        markRowContext(aggregate->condition.get());
    }
    // Copied now, because head is null once it has been moved into the aggregate.
    const Node start = *head;
    aggregate->value = std::move(head);
    finish(*aggregate, start.offset, start.line, start.column);
    return aggregate;
}

// The tested value is the arithmetic tail of what has been read. In x И a + b МЕЖДУ 1 И 5 the
// operators are And and Add, so tail is 1 and the value is a + b; afterwards the lists hold x, the
// new node and And.
void Parser::parseBetweenInto(ExprList& operands, std::vector<BinaryOp>& ops, std::vector<Token>& opTokens,
                              ExprOptions options)
{
    countOperator(current());
    next();
    int tail = 0;
    for (int i = int(ops.size()) - 1; i >= 0; --i) {
        if (!isArithmetic(ops[i])) {
            tail = i + 1;
            break;
        }
    }
    auto between = std::make_unique<BetweenExpr>();
    between->value = buildChain(operands, ops, opTokens, tail, int(operands.size()) - 1);
    // A bound stops at the first operator that is not arithmetic. parseExpression() would take the
    // И between the bounds as a logical operator.
    between->low = parseArithmetic(options);
    expectWord(u"И");
    between->high = parseArithmetic(options);
    spanFrom(*between, *between->value);
    between->length = qMax(0, between->high->offset + between->high->length - between->offset);
    replace(operands, ops, opTokens, tail, std::move(between));
}

ExprPtr Parser::parseArithmetic(ExprOptions options)
{
    ExprList operands;
    std::vector<BinaryOp> ops;
    std::vector<Token> opTokens;
    operands.push_back(parseUnary(options));
    BinaryOp op;
    int count = 1;
    while (peekBinaryOperator(op, count) && isArithmetic(op)) {
        opTokens.push_back(current());
        // One step is enough, as each arithmetic operator is a single token.
        next();
        ops.push_back(op);
        operands.push_back(parseUnary(options));
    }
    return buildChain(operands, ops, opTokens, 0, int(operands.size()) - 1);
}

// Both prefixes bind tighter than the operators of a chain, so НЕ a = b groups as (НЕ a) = b. A
// power binds tighter still: -a ^ b is -(a ^ b).
ExprPtr Parser::parseUnary(ExprOptions options)
{
    const Token& t = current();
    if (t.kind != TokenKind::Minus && !atWord(u"НЕ"))
        return parsePower(options);
    DepthGuard guard(*this, t);
    next();
    auto unary = std::make_unique<UnaryExpr>();
    unary->logicalNot = t.kind != TokenKind::Minus;
    unary->operand = parseUnary(options);
    finishFrom(*unary, t);
    markNumeric(*unary);
    return unary;
}

// The exponent goes through parseUnary(), which allows a sign in 2 ^ -1 and groups a ^ b ^ c as a
// ^ (b ^ c).
ExprPtr Parser::parsePower(ExprOptions options)
{
    ExprPtr base = parsePostfix(options);
    if (current().kind != TokenKind::Caret)
        return base;
    DepthGuard guard(*this, current());
    next();
    auto power = std::make_unique<BinaryExpr>();
    power->op = BinaryOp::Power;
    power->right = parseUnary(options);
    spanFrom(*power, *base);
    power->length = qMax(0, power->right->offset + power->right->length - power->offset);
    // Moved last, since spanFrom() above still reads the position of base.
    power->left = std::move(base);
    markNumeric(*power);
    return power;
}

// Each turn wraps what has been read so far, so a.b[1] becomes an index into the member b of a.
ExprPtr Parser::parsePostfix(ExprOptions options)
{
    ExprPtr object = parsePrimary(options);
    for (;;) {
        const Token& t = current();
        if (t.kind == TokenKind::LeftBracket) {
            countOperator(t);
            next();
            auto index = std::make_unique<IndexExpr>();
            index->index = parseExpression(fromOnly());
            expect(TokenKind::RightBracket, QStringLiteral("„]“"));
            // The position is taken from object before the next line moves it away.
            finish(*index, object->offset, object->line, object->column);
            index->object = std::move(object);
            markNumeric(*index);
            object = std::move(index);
        } else if (t.kind == TokenKind::Dot) {
            countOperator(t);
            next();
            auto member = std::make_unique<MemberExpr>();
            if (current().kind == TokenKind::LeftBracket) {
                member->name = parseBracketName();
                member->bracketed = true;
            } else if (current().kind == TokenKind::Word) {
                member->name = intern(next().text);
            } else {
                throw expected(whatFieldAfterDot);
            }
            finish(*member, object->offset, object->line, object->column);
            member->object = std::move(object);
            markNumeric(*member);
            object = std::move(member);
        } else {
            return object;
        }
    }
}

} // namespace Script
