#include "script/frontend/Parser.h"

#include "script/frontend/Keywords.h"
#include "script/frontend/ParserDepth.h"
#include "script/frontend/ParserMessages.h"

namespace Script {

using namespace ParserMessages;

StmtPtr Parser::parseStatement()
{
    const int outerOperators = operatorCount;
    operatorCount = 0;
    struct Restore {
        int& count;
        int value;
        ~Restore() { count = value; }
    } restore{operatorCount, outerOperators};
    return parseAssignmentOrCall();
}

Block Parser::parseBlock(const QString& name, const Token& opener, std::initializer_list<QStringView> endWords)
{
    DepthGuard guard(*this, opener);
    Block block;
    for (;;) {
        skipNewLines();
        const Token& t = current();
        if (t.kind == TokenKind::End)
            throw errorAt(t, blockNotClosed.arg(name, QString::number(opener.line)));
        for (QStringView word : endWords) {
            if (isWord(t, word))
                return block;
        }
        try {
            if (isWord(t, u"ФУНКЦИЯ"))
                throw errorAt(t, QStringLiteral("ФУНКЦИЯ се дефинира само на най-горно ниво, не вътре в блок"));
            if (t.kind == TokenKind::Word && t.allCaps && Keywords::blockWords().contains(t.text))
                throw errorAt(t, unexpectedBlockWord(t));
            block.statements.push_back(parseStatement());
            expectEndOfStatement();
        } catch (const ParseError& error) {
            diagnostics.append(error.diagnostic);
            skipToNextLine();
        }
    }
}

StmtPtr Parser::parseAssignmentOrCall()
{
    const Token& first = current();
    if (first.kind != TokenKind::Word)
        throw errorAt(first, QStringLiteral("очаква се команда, а е ") + describe(first));
    ExprPtr target = parsePostfix(ExprOptions{true, false, false, false});
    const TokenKind k = current().kind;
    if (k != TokenKind::Equal && k != TokenKind::PlusAssign && k != TokenKind::MinusAssign) {
        if (target->kind != ExprKind::Call)
            throw errorAt(*target, QStringLiteral("очаква се команда - самостоятелен израз е позволен само като извикване на функция"));
        auto statement = std::make_unique<ExprStmt>();
        statement->expr = std::move(target);
        finishFrom(*statement, first);
        return statement;
    }
    next();
    auto statement = std::make_unique<AssignStmt>();
    statement->op = k == TokenKind::Equal ? AssignOp::Set : k == TokenKind::PlusAssign ? AssignOp::Add : AssignOp::Subtract;
    statement->target = std::move(target);
    statement->value = parseExpression(ExprOptions{true, false, false, false});
    finishFrom(*statement, first);
    return statement;
}

} // namespace Script
