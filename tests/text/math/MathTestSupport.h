#pragma once

#include "text/math/MathBox.h"

#include <QFontDatabase>
#include <QString>

// Shared by the math tests: the math font loaded from the source tree, and a
// readable dump of a box tree (kind, width, height, depth; glyph texts).


namespace MathTest {

inline bool loadMathFont()
{
    static const int id = QFontDatabase::addApplicationFont(
        QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/LatinModernMath.otf"));
    return id >= 0;
}

using namespace MathTeX;
QString kindName(const Box& box);
namespace detail {

inline QString number(double v)
{
    const QString s = QString::number(v, 'f', 2);
    return s == u"-0.00" ? QStringLiteral("0.00") : s;
}

inline void dumpInto(QString& out, const Box* box, int indent, const QString& role)
{
    out += QString(indent * 2, u' ');
    if (!role.isEmpty())
        out += role + QStringLiteral(": ");
    if (!box) {
        out += QStringLiteral("null\n");
        return;
    }
    out += kindName(*box) + u' ' + number(box->width) + u' ' + number(box->height) + u' '
        + number(box->depth);
    if (auto g = dynamic_cast<const Glyph*>(box)) {
        out += QStringLiteral(" \"") + g->text + u'"';
    } else if (auto c = dynamic_cast<const Colored*>(box)) {
        out += u' ' + c->color.name();
    }
    out += u'\n';
    auto child = [&](const BoxPtr& b, const QString& r) { dumpInto(out, b.get(), indent + 1, r); };
    auto optional = [&](const BoxPtr& b, const QString& r) {
        if (b)
            child(b, r);
    };
    if (auto c = dynamic_cast<const Colored*>(box)) {
        child(c->child, {});
    } else if (auto l = dynamic_cast<const HList*>(box)) {
        for (const auto& item : l->items)
            child(item.box, u'@' + number(item.x));
    } else if (auto s = dynamic_cast<const Shift*>(box)) {
        child(s->child, {});
    } else if (auto f = dynamic_cast<const Frac*>(box)) {
        child(f->num, QStringLiteral("num"));
        child(f->den, QStringLiteral("den"));
    } else if (auto r = dynamic_cast<const Radical*>(box)) {
        optional(r->index, QStringLiteral("index"));
        child(r->body, QStringLiteral("body"));
    } else if (auto a = dynamic_cast<const Accent*>(box)) {
        child(a->base, QStringLiteral("base"));
    } else if (auto a = dynamic_cast<const Arrow*>(box)) {
        optional(a->label, QStringLiteral("label"));
    } else if (auto l = dynamic_cast<const Limits*>(box)) {
        child(l->base, QStringLiteral("base"));
        optional(l->upper, QStringLiteral("upper"));
        optional(l->lower, QStringLiteral("lower"));
    } else if (auto l = dynamic_cast<const Line*>(box)) {
        child(l->child, {});
    } else if (auto b = dynamic_cast<const Brace*>(box)) {
        child(b->child, {});
    } else if (auto o = dynamic_cast<const Overlay*>(box)) {
        child(o->base, QStringLiteral("base"));
        child(o->overlay, QStringLiteral("overlay"));
    } else if (auto f = dynamic_cast<const Frame*>(box)) {
        child(f->child, {});
    } else if (auto g = dynamic_cast<const Grid*>(box)) {
        for (std::size_t i = 0; i < g->rows.size(); ++i)
            for (std::size_t j = 0; j < g->rows[i].size(); ++j)
                child(g->rows[i][j], QStringLiteral("%1,%2").arg(i).arg(j));
    } else if (auto s = dynamic_cast<const Scripts*>(box)) {
        child(s->base, QStringLiteral("base"));
        optional(s->sup, QStringLiteral("sup"));
        optional(s->sub, QStringLiteral("sub"));
    }
}

} // namespace detail

inline QString kindName(const Box& box)
{
    const Box* b = &box;
    if (dynamic_cast<const Colored*>(b)) return QStringLiteral("Colored");
    if (dynamic_cast<const Kern*>(b)) return QStringLiteral("Kern");
    if (dynamic_cast<const Glyph*>(b)) return QStringLiteral("Glyph");
    if (dynamic_cast<const HList*>(b)) return QStringLiteral("HList");
    if (dynamic_cast<const Shift*>(b)) return QStringLiteral("Shift");
    if (dynamic_cast<const Stretched*>(b)) return QStringLiteral("Stretched");
    if (dynamic_cast<const Frac*>(b)) return QStringLiteral("Frac");
    if (dynamic_cast<const Radical*>(b)) return QStringLiteral("Radical");
    if (dynamic_cast<const Accent*>(b)) return QStringLiteral("Accent");
    if (dynamic_cast<const Arrow*>(b)) return QStringLiteral("Arrow");
    if (dynamic_cast<const Limits*>(b)) return QStringLiteral("Limits");
    if (dynamic_cast<const Line*>(b)) return QStringLiteral("Line");
    if (dynamic_cast<const Brace*>(b)) return QStringLiteral("Brace");
    if (dynamic_cast<const Overlay*>(b)) return QStringLiteral("Overlay");
    if (dynamic_cast<const Frame*>(b)) return QStringLiteral("Frame");
    if (dynamic_cast<const Phantom*>(b)) return QStringLiteral("Phantom");
    if (dynamic_cast<const Grid*>(b)) return QStringLiteral("Grid");
    if (dynamic_cast<const Scripts*>(b)) return QStringLiteral("Scripts");
    return QStringLiteral("Box");
}

inline QString dump(const Box& box)
{
    QString out;
    detail::dumpInto(out, &box, 0, {});
    return out;
}

} // namespace MathTest
