#include "text/math/MathParser.h"

#include "text/math/MathLetters.h"
#include "text/math/MathSpacing.h"

#include <algorithm>

namespace MathTeX {

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isGreek(char32_t c)
{
    return c >= 0x0370 && c <= 0x03FF;
}

// Counts the nesting of tokens for as long as one is being read.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

void addGap(HList& list, double gap)
{
    list.width += gap;
    if (gap != 0)
        list.italic = 0;
}

} // namespace

Parser::Parser(const QString& source, int depth) : src(source), depth_(depth) {}

// --- Reading -----------------------------------------------------------------

void Parser::skipSpace()
{
    while (pos < src.size() && src.at(pos).isSpace())
        ++pos;
}

QString Parser::peekCommand() const
{
    if (pos + 1 >= src.size() || src.at(pos) != u'\\')
        return {};
    qsizetype end = pos + 1;
    if (!isAsciiLetter(src.at(end)))
        return src.mid(end, 1);
    while (end < src.size() && isAsciiLetter(src.at(end)))
        ++end;
    return src.mid(pos + 1, end - pos - 1);
}

QString Parser::readCommand()
{
    const QString name = peekCommand();
    pos = std::min(pos + name.size() + 1, src.size());
    return name;
}

QString Parser::readRaw()
{
    skipSpace();
    if (atEnd())
        return {};
    const QChar c = src.at(pos);
    if (c == u'\\')
        return QStringLiteral("\\") + readCommand();
    if (c != u'{') {
        ++pos;
        return QString(c);
    }
    const qsizetype start = ++pos;
    const qsizetype end = skipGroup(u'}');
    return src.mid(start, end - start);
}

bool Parser::readOptional(QString* out)
{
    skipSpace();
    if (atEnd() || src.at(pos) != u'[')
        return false;
    const qsizetype start = ++pos;
    const qsizetype end = skipGroup(u']');
    if (out)
        *out = src.mid(start, end - start);
    return true;
}

// Moves past `close` at brace depth zero (escaped characters skipped) and
// returns where it stood; an unclosed group runs to the end of the source.
qsizetype Parser::skipGroup(QChar close)
{
    int level = 0;
    while (pos < src.size()) {
        const QChar d = src.at(pos);
        if (d == u'\\') {
            pos += 2;
            continue;
        }
        if (d == u'{')
            ++level;
        else if (d == close && level == 0)
            return pos++;
        else if (d == u'}')
            --level;
        ++pos;
    }
    pos = src.size();
    return pos;
}

char32_t Parser::readDelim()
{
    skipSpace();
    if (atEnd())
        return 0;
    if (src.at(pos) != u'\\') {
        char32_t cp = src.at(pos).unicode();
        if (QChar::isHighSurrogate(cp) && pos + 1 < src.size() && src.at(pos + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(src.at(pos), src.at(pos + 1));
            ++pos;
        }
        ++pos;
        switch (cp) {
        case '.':
            return 0;
        case '<':
            return 0x27E8;
        case '>':
            return 0x27E9;
        default:
            return cp;
        }
    }
    const QString name = readCommand();
    if (name == u"|" || name == u"Vert" || name == u"lVert" || name == u"rVert")
        return 0x2016;
    if (name == u"vert" || name == u"lvert" || name == u"rvert" || name == u"mid")
        return 0x007C;
    const auto it = symbols().constFind(name);
    return it == symbols().constEnd() ? 0 : it->code;
}

bool Parser::atStop() const
{
    if (atEnd())
        return true;
    const QChar c = src.at(pos);
    if (c == u'&' || c == u'}')
        return true;
    if (c != u'\\')
        return false;
    if (pos + 1 < src.size() && src.at(pos + 1) == u'\\')
        return true;
    const QString name = peekCommand();
    return name == u"right" || name == u"middle" || name == u"end" || name == u"cr";
}

void Parser::skipStop()
{
    if (atEnd())
        return;
    if (src.at(pos) != u'\\') {
        ++pos;
        return;
    }
    if (pos + 1 < src.size() && src.at(pos + 1) == u'\\') {
        pos += 2;
        return;
    }
    const QString name = readCommand();
    if (name == u"end")
        readRaw();
    else if (name == u"middle" || name == u"right")
        readDelim();
}

bool Parser::hasTopLevelRows() const
{
    int braces = 0;
    int environments = 0;
    for (qsizetype i = 0; i < src.size(); ++i) {
        const QChar c = src.at(i);
        if (c == u'\\') {
            if (i + 1 < src.size() && src.at(i + 1) == u'\\' && braces == 0 && environments == 0)
                return true;
            const QStringView rest = QStringView(src).mid(i + 1);
            if (rest.startsWith(u"begin"))
                ++environments;
            else if (rest.startsWith(u"end"))
                --environments;
            ++i;
        } else if (c == u'{') {
            ++braces;
        } else if (c == u'}') {
            --braces;
        } else if (c == u'&' && braces == 0 && environments == 0) {
            return true;
        }
    }
    return false;
}

// Past the nesting limit a group or a command is not read as TeX, which
// would nest further: it is shown flat, as its source without braces in the
// upright text face, so deep input still shows what it holds. Characters
// nest no further and are read as usual.
bool Parser::pushFlat(Atoms& atoms, Ctx& ctx)
{
    const QChar c = src.at(pos);
    if (c != u'{' && c != u'\\' && c != u'^' && c != u'_')
        return false;
    const auto flatBox = [this](const Ctx& at) -> BoxPtr {
        QString flat = readRaw();
        flat.remove(u'{');
        flat.remove(u'}');
        flat = flat.simplified();
        if (flat.isEmpty())
            return std::make_shared<HList>();
        return std::make_shared<Glyph>(flat, font(at.styleSize(), Face::Text));
    };
    if (c == u'^' || c == u'_') {
        ++pos;
        if (atoms.empty() || atoms.back().isSpace)
            push(atoms, ctx, std::make_shared<Box>(), Cls::Ord, false);
        Ctx script = ctx;
        script.style = scriptStyle(ctx.style);
        (c == u'^' ? atoms.back().sup : atoms.back().sub) = flatBox(script);
        return true;
    }
    const BoxPtr box = flatBox(ctx);
    if (box->width != 0)
        push(atoms, ctx, box, Cls::Ord, false);
    return true;
}

// --- Building ----------------------------------------------------------------

BoxPtr Parser::parse(const Ctx& ctx)
{
    if (hasTopLevelRows())
        return environment(src.contains(u'&') ? QStringLiteral("aligned") : QStringLiteral("gathered"), ctx);
    Ctx c = ctx;
    Atoms atoms;
    for (;;) {
        while (token(atoms, c)) {
        }
        if (atEnd())
            break;
        skipStop();
    }
    return finish(atoms);
}

BoxPtr Parser::subParse(const QString& text, const Ctx& ctx)
{
    Parser sub(text, depth_ + 1);
    BoxPtr box = sub.parse(ctx);
    hadUnknown = hadUnknown || sub.hadUnknown;
    return box;
}

bool Parser::token(Atoms& atoms, Ctx& ctx)
{
    skipSpace();
    if (atStop())
        return false;
    DepthGuard guard(depth_);
    if (depth_ > maxDepth && pushFlat(atoms, ctx))
        return true;
    const double a = ctx.styleSize();
    const QChar c = src.at(pos);

    if (c == u'\'') {
        int n = 0;
        while (pos < src.size() && src.at(pos) == u'\'') {
            ++n;
            ++pos;
        }
        if (atoms.empty() || atoms.back().isSpace)
            push(atoms, ctx, std::make_shared<Box>(), Cls::Ord, false);
        Atom& last = atoms.back();
        auto list = std::make_shared<HList>();
        list->add(withScripts(last));
        addGap(*list, 0.05 * a);
        list->add(glyph(n == 1 ? 0x2032 : (n == 2 ? 0x2033 : 0x2034), ctx));
        last.nucleus = list;
        last.sup.reset();
        last.sub.reset();
        return true;
    }
    if (c == u'\\') {
        command(atoms, ctx);
        return true;
    }
    if (c == u'^' || c == u'_') {
        ++pos;
        if (atoms.empty() || atoms.back().isSpace)
            push(atoms, ctx, std::make_shared<Box>(), Cls::Ord, false);
        Ctx scriptCtx = ctx;
        scriptCtx.style = scriptStyle(ctx.style);
        scriptCtx.cramped = ctx.cramped || c == u'_';
        Atoms script = argAtoms(scriptCtx);
        BoxPtr box = finish(script);
        if (c == u'^')
            atoms.back().sup = box;
        else
            atoms.back().sub = box;
        return true;
    }
    if (c == u'{') {
        ++pos;
        Atoms inner = groupAtoms(ctx);
        push(atoms, ctx, finish(inner), Cls::Ord, false);
        return true;
    }
    if (c == u'~') {
        ++pos;
        pushSpace(atoms, a / 3);
        return true;
    }

    auto codeAt = [this](qsizetype at, int* units) -> char32_t {
        const QChar u = src.at(at);
        if (u.isHighSurrogate() && at + 1 < src.size() && src.at(at + 1).isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(u, src.at(at + 1));
        }
        *units = 1;
        return u.unicode();
    };
    auto isTextLetter = [](char32_t cp) { return cp >= 0x80 && QChar::isLetter(cp) && !isGreek(cp); };

    int units = 1;
    char32_t cp = codeAt(pos, &units);
    if (isTextLetter(cp)) {
        // Words in other scripts (Cyrillic) are set upright as words.
        const qsizetype start = pos;
        while (pos < src.size()) {
            const char32_t next = codeAt(pos, &units);
            if (!isTextLetter(next))
                break;
            pos += units;
        }
        push(atoms, ctx, std::make_shared<Glyph>(src.mid(start, pos - start), font(a, Face::Text)), Cls::Ord,
             false);
        return true;
    }
    pos += units;
    if (cp == '-')
        cp = 0x2212;
    else if (cp == '*')
        cp = 0x2217;
    else if (cp == 0x00B7)
        cp = 0x22C5;
    const Cls cls = classOf(cp);
    if (cls == Cls::Op) {
        const bool integral = cp >= 0x222B && cp <= 0x222E;
        Atom& atom = push(atoms, ctx, bigOp(cp, ctx, integral), Cls::Op, false);
        atom.isOperator = true;
        atom.displayLimits = !integral;
        return true;
    }
    push(atoms, ctx, glyph(mapLetter(cp, ctx.variant), ctx), cls, true);
    return true;
}

Atoms Parser::argAtoms(const Ctx& ctx)
{
    Ctx c = ctx;
    Atoms atoms;
    skipSpace();
    if (atStop())
        return atoms;
    if (src.at(pos) == u'{') {
        ++pos;
        return groupAtoms(c);
    }
    token(atoms, c);
    return atoms;
}

BoxPtr Parser::argBox(const Ctx& ctx)
{
    Atoms atoms = argAtoms(ctx);
    return finish(atoms);
}

Atoms Parser::groupAtoms(Ctx ctx)
{
    Atoms atoms;
    for (;;) {
        while (token(atoms, ctx)) {
        }
        if (atEnd())
            break;
        if (src.at(pos) == u'}') {
            ++pos;
            break;
        }
        skipStop();
    }
    return atoms;
}

BoxPtr Parser::finish(Atoms& atoms)
{
    Atom* previous = nullptr;
    for (Atom& atom : atoms) {
        if (atom.isSpace)
            continue;
        if (atom.cls == Cls::Bin) {
            if (!previous || previous->cls == Cls::Op || previous->cls == Cls::Bin
                || previous->cls == Cls::Rel || previous->cls == Cls::Open || previous->cls == Cls::Punct)
                atom.cls = Cls::Ord;
        } else if (previous && previous->cls == Cls::Bin
                   && (atom.cls == Cls::Rel || atom.cls == Cls::Close || atom.cls == Cls::Punct)) {
            previous->cls = Cls::Ord;
        }
        previous = &atom;
    }
    if (previous && previous->cls == Cls::Bin)
        previous->cls = Cls::Ord;

    auto list = std::make_shared<HList>();
    const Atom* left = nullptr;
    for (const Atom& atom : atoms) {
        if (!atom.isSpace) {
            if (left)
                addGap(*list, spacing(left->cls, atom.cls, atom.style) * atom.size / 18);
            left = &atom;
        }
        list->add(withScripts(atom));
    }
    return list;
}

Atom& Parser::push(Atoms& atoms, const Ctx& ctx, BoxPtr box, Cls cls, bool isChar)
{
    Atom atom;
    atom.nucleus =
        ctx.color.isValid() ? std::make_shared<Colored>(std::move(box), ctx.color) : std::move(box);
    atom.cls = cls;
    atom.isChar = isChar;
    atom.style = ctx.style;
    atom.size = ctx.styleSize();
    atom.cramped = ctx.cramped;
    atoms.push_back(std::move(atom));
    return atoms.back();
}

void Parser::pushSpace(Atoms& atoms, double width)
{
    Atom atom;
    atom.nucleus = std::make_shared<Kern>(width);
    atom.isSpace = true;
    atoms.push_back(std::move(atom));
}

BoxPtr Parser::glyph(char32_t c, const Ctx& ctx)
{
    return std::make_shared<Glyph>(str(c), font(ctx.styleSize(), Face::Math));
}

BoxPtr Parser::withScripts(const Atom& atom)
{
    if (!atom.sup && !atom.sub)
        return atom.nucleus;
    const double a = atom.size;
    const Style s = atom.style;
    const Box& n = *atom.nucleus;
    const Box* p = atom.sup.get();
    const Box* b = atom.sub.get();

    const bool limits = atom.isOperator
        && (atom.limitsMode == 1 || (atom.limitsMode == 0 && atom.displayLimits && s == Style::Display));
    if (limits) {
        auto box = std::make_shared<Limits>();
        box->base = atom.nucleus;
        box->upper = atom.sup;
        box->lower = atom.sub;
        box->width = std::max({n.width, p ? p->width : 0.0, b ? b->width : 0.0});
        box->height = n.height;
        box->depth = n.depth;
        if (p) {
            const double gap = std::max(0.111 * a, 0.2 * a - p->depth);
            box->upperShift = n.height + p->depth + gap;
            box->height = box->upperShift + p->height + 0.1 * a;
        }
        if (b) {
            const double gap = std::max(0.167 * a, 0.6 * a - b->height);
            box->lowerShift = n.depth + b->height + gap;
            box->depth = box->lowerShift + b->depth + 0.1 * a;
        }
        return box;
    }

    const double t = a * (s <= Style::Text ? 0.7 : (s == Style::Script ? 0.714 : 1.0));
    double u = atom.isChar ? 0 : n.height - 0.386 * t;
    double v = atom.isChar ? 0 : n.depth + 0.05 * t;
    const double x = 0.431 * a;
    if (p) {
        const double q = atom.cramped ? 0.289 : (s == Style::Display ? 0.413 : 0.363);
        u = std::max({u, a * q, p->depth + x / 4});
    }
    if (p && b) {
        v = std::max(v, 0.247 * a);
        const double gap = (u - p->depth) - (b->height - v);
        if (gap < 0.16 * a)
            v += 0.16 * a - gap;
        const double psi = 0.8 * x - (u - p->depth);
        if (psi > 0) {
            u += psi;
            v -= psi;
        }
    } else if (b) {
        v = std::max({v, 0.15 * a, b->height - 0.8 * x});
    }
    auto box = std::make_shared<Scripts>();
    box->base = atom.nucleus;
    box->sup = atom.sup;
    box->sub = atom.sub;
    box->supShift = u;
    box->subShift = v;
    box->supX = (atom.isChar || atom.isOperator) ? n.width + n.italic : n.width;
    box->subX = atom.isOperator ? n.width - n.italic : n.width;
    box->width = std::max(p ? box->supX + p->width : 0.0, b ? box->subX + b->width : 0.0) + 0.05 * a;
    box->height = std::max(n.height, p ? u + p->height : 0.0);
    box->depth = std::max(n.depth, b ? v + b->depth : 0.0);
    return box;
}

BoxPtr Parser::unknown(const QString& name, const Ctx& ctx)
{
    hadUnknown = true;
    auto text = std::make_shared<Glyph>(QStringLiteral("\\") + name, font(ctx.styleSize(), Face::Text));
    return std::make_shared<Colored>(text, QColor(179, 38, 30));
}

} // namespace MathTeX
