#include "script/frontend/Parser.h"

#include "script/frontend/Keywords.h"
#include "script/frontend/Lexer.h"
#include "script/frontend/ParserHelpers.h"
#include "script/frontend/ParserMessages.h"

namespace Script {

using namespace ParserMessages;

std::unique_ptr<Program> Parser::parse(const QString& text, const Dialect& dialect)
{
    auto program = std::make_unique<Program>();
    program->source = Source(text);
    const QList<Token> raw = Lexer::tokenize(program->source, &program->diagnostics);
    Parser parser(program->source, prepare(raw), program->diagnostics, dialect);
    parser.parseProgram(*program);
    return program;
}

std::unique_ptr<Expr> Parser::parseExpression(const QString& text, QList<Diagnostic>* diagnostics,
                                              const Dialect& dialect)
{
    QList<Diagnostic> dropped;
    QList<Diagnostic>& list = diagnostics ? *diagnostics : dropped;
    const Source source(text);
    const QList<Token> raw = Lexer::tokenize(source, &list);
    Parser parser(source, prepare(raw), list, dialect);
    try {
        parser.skipNewLines();
        ExprOptions options;
        options.allowFrom = true;
        ExprPtr expr = parser.parseExpression(options);
        parser.skipNewLines();
        if (parser.current().kind != TokenKind::End)
            throw parser.errorAt(parser.current(), unexpectedInExpression.arg(describe(parser.current())));
        return expr;
    } catch (const ParseError& error) {
        list.append(error.diagnostic);
        return nullptr;
    }
}

QList<Token> Parser::prepare(const QList<Token>& input)
{
    // Indices of the tokens that are not comments; only kept tokens are copied.
    std::vector<int> real;
    real.reserve(input.size());
    for (int i = 0; i < input.size(); ++i) {
        if (input.at(i).kind != TokenKind::Comment)
            real.push_back(i);
    }
    const int n = int(real.size());

    auto isWordIn = [](const Token& t, std::initializer_list<QStringView> words) {
        if (t.kind != TokenKind::Word || !t.allCaps)
            return false;
        for (QStringView w : words) {
            if (t.text == w)
                return true;
        }
        return false;
    };

    // For every position, the next token that is no line break.
    std::vector<int> nextReal(n + 1, n);
    for (int i = n - 1; i >= 0; --i)
        nextReal[i] = input.at(real[i]).kind == TokenKind::NewLine ? nextReal[i + 1] : i;

    QList<Token> kept;
    kept.reserve(n + 1);
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const Token& token = input.at(real[i]);
        depth = qMax(0, depth + bracketStep(token.kind));
        if (token.kind == TokenKind::NewLine) {
            bool drop = depth > 0 || kept.isEmpty();
            if (!drop) {
                const Token& last = kept.last();
                const int k = int(last.kind);
                drop = (k >= int(TokenKind::Plus) && k <= int(TokenKind::LeftParen))
                    || last.kind == TokenKind::LeftBracket || last.kind == TokenKind::LeftBrace
                    || last.kind == TokenKind::Colon || last.kind == TokenKind::Separator
                    || last.kind == TokenKind::NewLine || isWordIn(last, {u"И", u"ИЛИ"});
            }
            if (!drop) {
                const int j = nextReal[i + 1];
                drop = j < n
                    && isWordIn(input.at(real[j]),
                                {u"И", u"ИЛИ", u"ОТ", u"КЪДЕТО", u"ГРУПИРАЙ", u"ПОДРЕДИ", u"ПЪРВИТЕ"});
            }
            if (drop)
                continue;
        }
        kept.append(token);
    }
    if (kept.isEmpty() || kept.last().kind != TokenKind::End) {
        Token end;
        end.kind = TokenKind::End;
        if (!kept.isEmpty()) {
            end.offset = kept.last().offset + kept.last().length;
            end.line = kept.last().line;
            end.column = kept.last().column + kept.last().length;
        } else {
            end.line = 1;
            end.column = 1;
        }
        kept.append(end);
    }
    return kept;
}

Parser::Parser(const Source& src, QList<Token> list, QList<Diagnostic>& diags, const Dialect& d)
    : source(src), tokens(std::move(list)), diagnostics(diags), dialect(d), context(&m_ownContext)
{
    if (tokens.isEmpty() || tokens.last().kind != TokenKind::End) {
        Token end;
        end.kind = TokenKind::End;
        end.offset = int(source.text.size());
        source.position(end.offset, &end.line, &end.column);
        tokens.append(end);
    }
}

void Parser::parseProgram(Program& program)
{
    skipNewLines();
    parseHeader(program.header);

    const Header& header = program.header;
    pure = header.isTask || dialect.pure;
    allowRandom = dialect.allowRandom && !header.isTask;
    functionsOnly = header.isFunctions || (pure && !allowRandom);
    const QString prefix = header.isTask ? taskPrefix : dialect.pure ? candidatePrefix : libraryPrefix;

    bool commandsSeen = false;
    bool schemaRead = false;
    for (;;) {
        skipNewLines();
        if (current().kind == TokenKind::End)
            break;
        const Token& t = current();
        try {
            if (isWord(t, u"ФУНКЦИЯ")) {
                program.functions.push_back(parseFunction());
                expectEndOfStatement();
            } else if (isWord(t, u"СХЕМА")) {
                if (functionsOnly)
                    addError(t, prefix + schemaInMethod);
                else if (schemaRead)
                    addError(t, schemaTwice);
                else if (commandsSeen || !program.params.empty())
                    addError(t, schemaFirst);
                if (!schemaRead) {
                    schemaRead = true;
                    parseSchema(program.schema);
                } else {
                    Schema scratch;
                    parseSchema(scratch);
                }
                expectEndOfStatement();
            } else if (isWord(t, u"ПАРАМЕТРИ")) {
                if (functionsOnly)
                    addError(t, prefix + paramsInMethod);
                else if (commandsSeen)
                    addError(t, paramsFirst);
                program.params.push_back(parseParams());
                expectEndOfStatement();
            } else if (t.kind == TokenKind::Word && t.allCaps && Keywords::blockWords().contains(t.text)) {
                throw errorAt(t, unexpectedBlockWord(t));
            } else {
                StmtPtr statement = parseStatement();
                if (functionsOnly)
                    addError(*statement, prefix + (pure ? noCommandsOutsideFunction : commandsInMethod),
                             Diagnostic::Error);
                program.statements.statements.push_back(std::move(statement));
                commandsSeen = true;
                expectEndOfStatement();
            }
        } catch (const ParseError& error) {
            diagnostics.append(error.diagnostic);
            skipToNextLine();
        }
    }

    program.header.bodyMissing = !header.name.isEmpty() && !header.isFunctions && !header.isTask
        && program.schema.present && program.statements.statements.empty() && program.functions.empty();

    program.siteCount = *m_sites;
    checkFunctions(program);
    checkNodes(program);
    checkUses(program);
    checkTask(program);
}

const Token& Parser::peek(int ahead) const
{
    return tokens.at(qMin(pos + ahead, int(tokens.size()) - 1));
}

const Token& Parser::next()
{
    const Token& token = tokens.at(pos);
    if (pos < tokens.size() - 1)
        ++pos;
    return token;
}

bool Parser::accept(TokenKind kind)
{
    if (current().kind != kind)
        return false;
    next();
    return true;
}

bool Parser::isWord(const Token& token, QStringView word) const
{
    return token.kind == TokenKind::Word && token.allCaps && token.text == word;
}

bool Parser::acceptWord(QStringView word)
{
    if (!atWord(word))
        return false;
    next();
    return true;
}

const Token& Parser::expect(TokenKind kind, const QString& what)
{
    if (current().kind != kind)
        throw expected(what);
    return next();
}

const Token& Parser::expectWord(QStringView word)
{
    if (!atWord(word))
        throw expected(word.toString());
    return next();
}

QString Parser::expectName(const QString& what)
{
    const Token& t = current();
    if (t.kind != TokenKind::Word)
        throw expected(what);
    if (t.allCaps)
        throw errorAt(t, capitalName.arg(t.text, what));
    return intern(next().text);
}

QString Parser::intern(const QString& name)
{
    const auto it = m_names->constFind(name);
    if (it != m_names->constEnd())
        return *it;
    m_names->insert(name);
    return name;
}

QString Parser::expectConstantText(const QString& what)
{
    const Token& t = current();
    if (t.kind != TokenKind::Text || t.block)
        throw expected(what + inQuotes);
    next();
    if (t.parts.isEmpty())
        return QString();
    if (t.parts.size() == 1 && !t.parts.first().expression)
        return t.parts.first().text;
    throw errorAt(t, what + noInterpolation);
}

void Parser::skipNewLines()
{
    while (current().kind == TokenKind::NewLine && pos < tokens.size() - 1)
        ++pos;
}

void Parser::skipToNextLine()
{
    while (current().kind != TokenKind::NewLine && current().kind != TokenKind::End)
        next();
    if (current().kind == TokenKind::NewLine)
        next();
}

bool Parser::atEndOfLine() const
{
    return current().kind == TokenKind::NewLine || current().kind == TokenKind::End;
}

void Parser::expectEndOfStatement()
{
    const Token& t = current();
    if (t.kind == TokenKind::End)
        return;
    if (t.kind == TokenKind::NewLine) {
        next();
        return;
    }
    ParseError special;
    if (specialTokenError(t, &special))
        throw special;
    throw errorAt(t, statementEnded.arg(describe(t)));
}

void Parser::expectBlockHeaderEnd(const QString& what)
{
    const Token& t = current();
    if (t.kind == TokenKind::End)
        return;
    if (t.kind == TokenKind::NewLine) {
        next();
        return;
    }
    throw errorAt(t, blockHeaderEnded.arg(describe(t), what));
}

void Parser::finish(Node& node, int start, int line, int column) const
{
    node.offset = start;
    node.line = line;
    node.column = column;
    int end = start;
    if (pos > 0) {
        const Token& last = tokens.at(pos - 1);
        end = last.offset + last.length;
    }
    node.length = qMax(0, end - start);
}

QString Parser::describe(const Token& token)
{
    switch (token.kind) {
    case TokenKind::Text:
        return token.block ? textBlockToken : textToken + token.text;
    case TokenKind::Separator:
        return QStringLiteral("„%1“").arg(token.text.trimmed());
    case TokenKind::NewLine:
        return endOfLine;
    case TokenKind::End:
        return endOfScript;
    default:
        return QStringLiteral("„%1“").arg(token.text);
    }
}

Parser::ParseError Parser::expected(const QString& what) const
{
    ParseError special;
    if (specialTokenError(current(), &special))
        return special;
    const Token& t = current();
    const bool atEnd = t.kind == TokenKind::NewLine || t.kind == TokenKind::End;
    const QString found = atEnd ? QStringLiteral(" (%1)").arg(describe(t)) : foundInstead.arg(describe(t));
    return errorAt(t, expectedPrefix + what + found);
}

bool Parser::specialTokenError(const Token& token, ParseError* error) const
{
    if (token.kind == TokenKind::BareComma) {
        *error = errorAt(token, bareComma);
        return true;
    }
    if (token.kind == TokenKind::Invalid) {
        *error = errorAt(token, unknownCharacter.arg(token.text));
        return true;
    }
    return false;
}

QString Parser::unexpectedBlockWord(const Token& token)
{
    if (token.text == u"КРАЙ")
        return endWithoutBlock;
    if (token.text == u"ИНАЧЕ")
        return elseWithoutIf;
    if (token.text == u"СЛУЧАЙ")
        return caseOutsideSwitch;
    if (token.text == u"ПРИ")
        return catchOutsideTry;
    return unexpectedPrefix + token.text;
}

Parser::ParseError Parser::errorAt(const Token& token, const QString& message) const
{
    return errorAt(positionOf(token), message);
}

Parser::ParseError Parser::errorAt(const Node& node, const QString& message) const
{
    ParseError error;
    error.diagnostic.message = message;
    error.diagnostic.line = node.line;
    error.diagnostic.column = node.column;
    error.diagnostic.offset = node.offset;
    error.diagnostic.length = qMax(1, node.length);
    return error;
}

void Parser::addError(const Node& node, const QString& message, Diagnostic::Severity severity)
{
    Diagnostic d = errorAt(node, message).diagnostic;
    d.severity = severity;
    diagnostics.append(d);
}

void Parser::addError(const Token& token, const QString& message)
{
    diagnostics.append(errorAt(token, message).diagnostic);
}

Parser::ParseError Parser::limitError(const Token& at, const QString& message) const
{
    ParseError error = errorAt(at, message);
    error.limit = true;
    return error;
}

void Parser::enter(const Token& at)
{
    if (m_depth >= MaxDepth)
        throw limitError(at, tooDeep.arg(MaxDepth));
    ++m_depth;
}

void Parser::countOperator(const Token& at)
{
    if (++m_links + m_weight > MaxChain)
        throw limitError(at, tooLong.arg(MaxChain));
}

int Parser::closingParen(int open)
{
    if (m_closingParens.empty()) {
        m_closingParens.assign(tokens.size(), -1);
        std::vector<int> opened;
        for (int i = 0; i < tokens.size(); ++i) {
            const TokenKind kind = tokens.at(i).kind;
            if (kind == TokenKind::LeftParen) {
                opened.push_back(i);
            } else if (kind == TokenKind::RightParen && !opened.empty()) {
                m_closingParens[opened.back()] = i;
                opened.pop_back();
            }
        }
    }
    return open >= 0 && open < int(m_closingParens.size()) ? m_closingParens[open] : -1;
}

// Whether a value that reaches the token at `index` may still end at an ОТ of
// its own: only an ОТ outside brackets before the line ends can close it.
bool Parser::fromMayEndValueAt(int index)
{
    const auto wordAt = [this](int i, QStringView word) { return isWord(tokens.at(i), word); };
    if (wordAt(index, u"ОТ"))
        return true;
    const Token& t = tokens.at(index);
    BinaryOp op;
    int count = 1;
    const int saved = pos;
    pos = index;
    const bool continues = peekBinaryOperator(op, count) || wordAt(index, u"МЕЖДУ")
        || t.kind == TokenKind::Dot || t.kind == TokenKind::LeftBracket || t.kind == TokenKind::Caret;
    pos = saved;
    if (!continues)
        return false;
    int depth = 0;
    for (int i = index; i < tokens.size(); ++i) {
        const TokenKind kind = tokens.at(i).kind;
        if (kind == TokenKind::NewLine || kind == TokenKind::End)
            return false;
        depth += bracketStep(kind);
        if (depth < 0)
            return false;
        if (depth == 0 && wordAt(i, u"ОТ"))
            return true;
    }
    return false;
}

} // namespace Script
