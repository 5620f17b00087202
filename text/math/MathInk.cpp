#include "text/math/MathInk.h"

#include "text/math/MathBox.h"

#include <algorithm>

namespace MathTeX {

namespace {

constexpr int maxDepth = 1000;

struct Span : InkSpan {
    void add(double l, double r)
    {
        if (r < l)
            return;
        if (isEmpty()) {
            left = l;
            right = r;
        } else {
            left = std::min(left, l);
            right = std::max(right, r);
        }
    }
    void add(const InkSpan& span, double x)
    {
        if (!span.isEmpty())
            add(x + span.left, x + span.right);
    }
};

InkSpan spanOf(const Box* box, int depth);

void addChild(Span& span, const BoxPtr& child, double x, int depth)
{
    if (child)
        span.add(spanOf(child.get(), depth + 1), x);
}

// Only the items at each end matter; zero-width items (an empty group, a
// negative space) do not hide the ink of the one before them. No item is
// visited twice, so nested groups cost their depth, not a power of it.
void addListEnds(Span& span, const HList& list, int depth)
{
    std::size_t end = list.items.size();
    while (end > 0) {
        const HList::Item& item = list.items[--end];
        addChild(span, item.box, item.x, depth);
        if (item.box->width > 0)
            break;
    }
    for (std::size_t i = 0; i < end; ++i) {
        addChild(span, list.items[i].box, list.items[i].x, depth);
        if (list.items[i].box->width > 0)
            break;
    }
}

InkSpan spanOf(const Box* box, int depth)
{
    Span span;
    if (depth > maxDepth) {
        span.add(0, box->width);
    } else if (auto glyph = dynamic_cast<const Glyph*>(box)) {
        if (glyph->ink.width() > 0 && glyph->ink.height() > 0)
            span.add(glyph->ink.left(), glyph->ink.right());
    } else if (auto list = dynamic_cast<const HList*>(box)) {
        addListEnds(span, *list, depth);
    } else if (auto scripts = dynamic_cast<const Scripts*>(box)) {
        addChild(span, scripts->base, 0, depth);
        addChild(span, scripts->sup, scripts->supX, depth);
        addChild(span, scripts->sub, scripts->subX, depth);
    } else if (auto colored = dynamic_cast<const Colored*>(box)) {
        addChild(span, colored->child, 0, depth);
    } else if (auto shift = dynamic_cast<const Shift*>(box)) {
        addChild(span, shift->child, 0, depth);
    } else if (auto accent = dynamic_cast<const Accent*>(box)) {
        addChild(span, accent->base, 0, depth);
        if (accent->ink.width() > 0)
            span.add(accent->dx + accent->scaleX * accent->ink.left(),
                     accent->dx + accent->scaleX * accent->ink.right());
    } else if (auto arrow = dynamic_cast<const Arrow*>(box)) {
        addChild(span, arrow->label, 0, depth);
        // Round caps reach half the pen past both ends of the shaft.
        span.add(arrow->shaftX - arrow->penWidth / 2, arrow->shaftX + arrow->length + arrow->penWidth / 2);
    } else if (auto limits = dynamic_cast<const Limits*>(box)) {
        for (const BoxPtr& child : {limits->base, limits->upper, limits->lower})
            if (child)
                addChild(span, child, (box->width - child->width) / 2, depth);
    } else if (auto frac = dynamic_cast<const Frac*>(box)) {
        addChild(span, frac->num, (box->width - frac->num->width) / 2, depth);
        addChild(span, frac->den, (box->width - frac->den->width) / 2, depth);
        if (frac->rule > 0)
            span.add(frac->pad, box->width - frac->pad);
    } else if (auto radical = dynamic_cast<const Radical*>(box)) {
        addChild(span, radical->index, radical->indexX, depth);
        addChild(span, radical->body, radical->bodyX, depth);
        span.add(radical->surdX, radical->bodyX + radical->body->width);
    } else if (auto overlay = dynamic_cast<const Overlay*>(box)) {
        addChild(span, overlay->base, 0, depth);
        addChild(span, overlay->overlay, (box->width - overlay->overlay->width) / 2, depth);
    } else if (auto line = dynamic_cast<const Line*>(box)) {
        addChild(span, line->child, 0, depth);
        span.add(0, box->width);
    } else if (auto brace = dynamic_cast<const Brace*>(box)) {
        addChild(span, brace->child, 0, depth);
        span.add(-0.6 * brace->rule, box->width + 0.6 * brace->rule);
    } else if (auto frame = dynamic_cast<const Frame*>(box)) {
        addChild(span, frame->child, frame->pad + frame->rule, depth);
        span.add(0, box->width);
    } else if (auto grid = dynamic_cast<const Grid*>(box)) {
        for (const auto& row : grid->rows)
            for (std::size_t j = 0; j < row.size() && j < grid->columnX.size(); ++j) {
                const char how = j < grid->align.size() ? grid->align[j] : 'c';
                const double room = grid->columnWidth[j] - row[j]->width;
                addChild(span, row[j],
                         grid->columnX[j]
                             + (how == 'l'       ? 0
                                    : how == 'r' ? room
                                                 : room / 2),
                         depth);
            }
    } else if (dynamic_cast<const Stretched*>(box)) {
        span.add(0, box->width);
    }
    // Kerns, phantoms and empty nuclei paint nothing.
    return span;
}

} // namespace

InkSpan inkSpan(const Box& box)
{
    return spanOf(&box, 0);
}

} // namespace MathTeX
