/*
 * Parses the parameter block and the input widgets that its fields consist of. Each field is a
 * name, an equals sign and an expression that must turn out to be a widget. The widget words are
 * reached through the ordinary expression parser, and the flag widgetsAllowed, raised for one
 * field at a time, is what admits them. A faulty field is reported and dropped, and parsing goes
 * on at the next line.
 */
#include "script/frontend/Parser.h"

#include "script/frontend/ParserMessages.h"

#include <QScopedValueRollback>

namespace Script {

using namespace ParserMessages;

ParamsBlock Parser::parseParams()
{
    const Token& opener = next();
    ParamsBlock block;
    block.title = expectConstantText(whatCardTitle);
    expectBlockHeaderEnd(QStringLiteral("ПАРАМЕТРИ"));
    for (;;) {
        skipNewLines();
        const Token& t = current();
        // Thrown outside the try below, so a missing КРАЙ leaves the method instead of being
        // handled as one bad field.
        if (t.kind == TokenKind::End)
            throw errorAt(t, blockNotClosed.arg(QStringLiteral("ПАРАМЕТРИ"), QString::number(opener.line)));
        if (isWord(t, u"КРАЙ")) {
            next();
            finishFrom(block, opener);
            return block;
        }
        try {
            ParamField field;
            field.name = expectName(whatParamFieldName);
            expect(TokenKind::Equal, whatParamFieldEquals);
            {
                // Only for this field, also when it fails.
                const QScopedValueRollback widgets(widgetsAllowed, true);
                const QScopedValueRollback params(context->inParams, true);
                field.expr = parseExpression(ExprOptions());
            }
            // Checked on the finished expression, so a widget used as an operand, as in a sum, is
            // refused too.
            if (field.expr->kind != ExprKind::Widget)
                throw errorAt(*field.expr, onlyFields);
            finishFrom(field, t);
            expectEndOfStatement();
            // Reached only after the whole line has been accepted, so the block holds no half-read
            // fields.
            block.fields.push_back(std::move(field));
        } catch (const ParseError& error) {
            diagnostics.append(error.diagnostic);
            skipToNextLine();
        }
    }
}

// word serves both as the start of the widget and as the place for errors found after its options
// are read.
ExprPtr Parser::parseWidget(WidgetKind kind)
{
    const Token& word = current();
    if (!widgetsAllowed)
        throw errorAt(word, widgetOutside);
    next();
    QString name = word.text;
    if (kind == WidgetKind::NumberField || kind == WidgetKind::TextField) {
        expectWord(u"ПОЛЕ");
        name += QStringLiteral(" ПОЛЕ");
    }
    auto widget = std::make_unique<WidgetExpr>();
    widget->widget = kind;
    widget->label = parseLabel(name);
    if (kind == WidgetKind::Choice) {
        expectWord(u"ОТ");
        widget->choices = parseExpression(ExprOptions());
    }
    parseWidgetOptions(*widget, kind == WidgetKind::NumberField || kind == WidgetKind::Slider);
    // Testing min is enough: parseWidgetOptions() demands ДО after ОТ for a slider, so max is then
    // set as well.
    if (kind == WidgetKind::Slider && !widget->min)
        throw errorAt(word, sliderBounds);
    finishFrom(*widget, word);
    return widget;
}

// Accepts one quoted text or one parenthesized expression. parsePrimary() stops after it, which
// leaves a following ОТ to the widget.
ExprPtr Parser::parseLabel(const QString& widgetName)
{
    const Token& t = current();
    if (t.kind == TokenKind::LeftParen || t.kind == TokenKind::Text)
        return parsePrimary(ExprOptions());
    throw errorAt(t, labelInQuotes.arg(widgetName));
}

// Takes clauses until a token starts none of them; that token is left for the caller. ДО is read
// only right after ОТ, so a maximum never comes without a minimum.
void Parser::parseWidgetOptions(WidgetExpr& widget, bool numeric)
{
    for (;;) {
        const Token& t = current();
        if (isWord(t, u"ПЪРВОНАЧАЛНО")) {
            next();
            widget.initial = parseExpression(ExprOptions());
        } else if (numeric && isWord(t, u"ОТ")) {
            if (widget.min)
                throw errorAt(t, fromTwice);
            next();
            widget.min = parseExpression(ExprOptions());
            // A number field may have a minimum alone; a slider needs both ends.
            if (widget.widget == WidgetKind::Slider || atWord(u"ДО")) {
                expectWord(u"ДО");
                widget.max = parseExpression(ExprOptions());
            }
        } else if (numeric && isWord(t, u"СТЪПКА")) {
            next();
            widget.step = parseExpression(ExprOptions());
        } else {
            return;
        }
    }
}

} // namespace Script
