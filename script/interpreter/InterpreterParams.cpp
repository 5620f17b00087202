// ПАРАМЕТРИ cards: describing each field and setting its variable.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

#include <algorithm>

namespace Script {

using namespace InterpreterMessages;

void TreeWalker::initParams(std::vector<ParamDescription>* out)
{
    int card = 0;
    for (const ParamsBlock& block : m_program->params) {
        for (const ParamField& field : block.fields) {
            ParamDescription d;
            d.card = card;
            d.cardTitle = block.title;
            d.name = field.name;
            if (!field.expr || field.expr->kind != ExprKind::Widget)
                continue;
            const auto& widget = static_cast<const WidgetExpr&>(*field.expr);
            d.kind = widget.widget;
            if (widget.label)
                d.label = limitedText(eval(*widget.label), *widget.label);

            Value initial;
            switch (widget.widget) {
            case WidgetKind::Choice: {
                const Value choices = widget.choices ? eval(*widget.choices) : Value();
                if (!choices.isList()) {
                    const Node& at = widget.choices ? static_cast<const Node&>(*widget.choices) : widget;
                    throw runtimeError(at, choiceNeedsList.arg(ValueOps::typeName(choices)));
                }
                d.options = choices.list()->items;
                if (!d.options.empty())
                    initial = d.options.front();
                if (widget.initial) {
                    const Value wanted = eval(*widget.initial);
                    const auto match =
                        std::find_if(d.options.begin(), d.options.end(), [&](const Value& option) {
                            return ValueOps::areEqual(option, wanted, false);
                        });
                    if (match != d.options.end())
                        initial = *match;
                }
                break;
            }
            case WidgetKind::NumberField:
            case WidgetKind::Slider: {
                const auto read = [this](const ExprPtr& expr, const QString& word) {
                    return number(eval(*expr), *expr, word);
                };
                double value = 0;
                if (widget.initial)
                    value = read(widget.initial, QStringLiteral("ПЪРВОНАЧАЛНО"));
                else if (widget.min)
                    value = read(widget.min, QStringLiteral("ОТ"));
                if (widget.min) {
                    d.hasMin = true;
                    d.min = read(widget.min, QStringLiteral("ОТ"));
                }
                if (widget.max) {
                    d.hasMax = true;
                    d.max = read(widget.max, QStringLiteral("ДО"));
                }
                if (widget.step)
                    d.step = read(widget.step, QStringLiteral("СТЪПКА"));
                if (d.hasMin && d.hasMax)
                    value = std::clamp(value, d.min, std::max(d.min, d.max));
                initial = value;
                break;
            }
            case WidgetKind::TextField:
                initial = widget.initial ? limitedText(eval(*widget.initial), *widget.initial) : QString();
                break;
            case WidgetKind::CheckBox:
                initial = widget.initial ? ValueOps::isTruthy(eval(*widget.initial)) : false;
                break;
            }
            d.initial = initial;
            const auto preset = m_shared->presets.constFind(field.name);
            d.value = preset != m_shared->presets.constEnd() ? preset.value() : initial;
            writeName(field.name, d.value, field);
            if (out)
                out->push_back(std::move(d));
        }
        ++card;
    }
}

} // namespace Script
