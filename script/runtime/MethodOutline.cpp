/*
 * Turns a script snapshot into a summary of its name, requirements, schema, function calls and
 * parameter cards. outline() loads the bundle, copies the header facts and the first error, then
 * scans the main program and its libraries for calls. Only if no error was found does it create an
 * interpreter and ask it for the parameters, and a failure there becomes the outline's error.
 * schemaOf() takes a shorter way and parses the text alone.
 */
#include "script/runtime/MethodOutline.h"

#include "script/frontend/FunctionTable.h"
#include "script/frontend/Lexer.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/library/Bundle.h"
#include "script/runtime/ValueVariant.h"

#include <iterator>
#include <vector>

namespace Script {

namespace {

// The table is indexed by the enum's value, so its order must follow WidgetKind; a value outside
// it falls back to "text".
QString kindName(WidgetKind kind)
{
    static const char* const names[] = {"choice", "number", "text", "slider", "check"};
    const int index = int(kind);
    return index >= 0 && index < int(std::size(names)) ? QLatin1String(names[index]) : QStringLiteral("text");
}

MethodOutline::Field fieldOf(const ParamDescription& description)
{
    MethodOutline::Field field;
    field.name = description.name;
    field.kind = kindName(description.kind);
    field.label = description.label;
    for (const Value& option : description.options)
        field.options.append(toVariant(option));
    field.hasMin = description.hasMin;
    field.hasMax = description.hasMax;
    field.min = description.min;
    field.max = description.max;
    field.step = description.step;
    field.initial = toVariant(description.initial);
    return field;
}

void readCards(const Bundle& bundle, MethodOutline& outline)
{
    // Declared before the interpreter that is created with it, and so destroyed after it.
    Host host;
    const std::unique_ptr<Interpreter> interpreter = bundle.createInterpreter(host);
    if (!interpreter)
        return;
    std::vector<ParamDescription> fields;
    Diagnostic failure;
    if (!interpreter->describeParams(&fields, &failure)) {
        outline.error = failure.toString();
        return;
    }
    for (const ParamDescription& description : fields) {
        // Cards are made up to the index asked for: a first field on card 2 adds cards 0, 1 and 2.
        // A negative index adds none and is skipped below, before it could index the list.
        while (description.card >= outline.cards.size())
            outline.cards.append(MethodOutline::Card());
        if (description.card < 0)
            continue;
        MethodOutline::Card& card = outline.cards[description.card];
        // Set again by each field of the card, so the last one's title stays.
        card.title = description.cardTitle;
        card.fields.append(fieldOf(description));
    }
}

// Every function word called in `source`, in its text's interpolations too.
void addCalls(const Source& source, QSet<QString>& calls)
{
    struct Range {
        int start;
        int end;
        int depth;
    };
    // A work list in place of recursion; the order of the ranges does not matter, since the calls
    // go into a set.
    QList<Range> pending{{0, int(source.text.size()), 0}};
    while (!pending.isEmpty()) {
        const Range range = pending.takeLast();
        QList<Diagnostic> ignored; // the parse has reported them
        const QList<Token> tokens = Lexer::tokenize(source, range.start, range.end, &ignored);
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const Token& token = tokens.at(i);
            // A word counts only with a parenthesis as the very next token and an entry in
            // FunctionTable, so a bare mention is left out.
            if (token.kind == TokenKind::Word && i + 1 < tokens.size()
                && tokens.at(i + 1).kind == TokenKind::LeftParen && FunctionTable::find(token.text))
                calls.insert(token.text);
            // Caps the nesting followed: a range at MaxDepth is still scanned, but the texts in it
            // are not opened.
            if (token.kind != TokenKind::Text || range.depth >= Parser::MaxDepth)
                continue;
            for (const TextPart& part : token.parts) {
                if (part.expression)
                    pending.append({part.start, part.end, range.depth + 1});
            }
        }
    }
}

} // namespace

MethodOutline outline(const ScriptSnapshot& snapshot)
{
    MethodOutline outline;
    const std::unique_ptr<Bundle> bundle = Bundle::load(snapshot);
    const Header& header = bundle->program->header;
    outline.name = header.name.isEmpty() ? snapshot.name : header.name;
    outline.requirements = header.requirements;
    outline.schemaReason = header.schemaOnlyReason();
    // Only the first error is kept; milder diagnostics do not keep the cards from being read.
    for (const Diagnostic& diagnostic : std::as_const(bundle->diagnostics)) {
        if (diagnostic.severity == Diagnostic::Error) {
            outline.error = diagnostic.toString();
            break;
        }
    }
    outline.schema = bundle->program->schema;
    addCalls(bundle->program->source, outline.calls);
    for (const std::unique_ptr<Program>& library : bundle->libraries)
        addCalls(library->source, outline.calls);
    // After a load error the cards stay empty, and readCards cannot overwrite the message already
    // stored.
    if (outline.error.isEmpty())
        readCards(*bundle, outline);
    return outline;
}

// Returns the schema by value, since the parsed program is a temporary that ends with this
// statement.
Schema schemaOf(const QString& text)
{
    return Parser::parse(text, Dialect::scientist())->schema;
}

} // namespace Script
