#include "script/frontend/Parser.h"

#include "script/frontend/Keywords.h"
#include "script/frontend/ParserDepth.h"

namespace Script {

ExprPtr Parser::parseExpression(ExprOptions options)
{
    DepthGuard guard(*this, current());
    return parsePostfix(options);
}

ExprPtr Parser::parsePostfix(ExprOptions options)
{
    return parsePrimary(options);
}

ExprPtr Parser::parsePrimary(ExprOptions options)
{
    const Token& t = current();
    switch (t.kind) {
    case TokenKind::Number: {
        next();
        auto literal = std::make_unique<LiteralExpr>();
        literal->number = t.number;
        literal->text = t.text;
        finishFrom(*literal, t);
        return literal;
    }
    case TokenKind::Text: {
        next();
        auto text = std::make_unique<TextExpr>();
        for (const TextPart& part : t.parts)
            text->parts.push_back({part.text, nullptr});
        finishFrom(*text, t);
        return text;
    }
    case TokenKind::Word: {
        next();
        if (current().kind == TokenKind::LeftParen) {
            auto call = std::make_unique<CallExpr>();
            call->name = t.text;
            call->builtin = t.allCaps && Keywords::functions().contains(t.text);
            next();
            if (!accept(TokenKind::RightParen)) {
                for (;;) {
                    call->args.push_back(parseExpression(options));
                    if (!accept(TokenKind::Separator))
                        break;
                }
                expect(TokenKind::RightParen, QStringLiteral("„)“ или „;“"));
            }
            finishFrom(*call, t);
            return call;
        }
        auto name = std::make_unique<NameExpr>();
        name->name = t.text;
        finishFrom(*name, t);
        return name;
    }
    default:
        throw expected(QStringLiteral("стойност"));
    }
}

} // namespace Script
