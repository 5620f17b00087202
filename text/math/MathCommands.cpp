#include "text/math/MathCommandTables.h"
#include "text/math/MathLetters.h"
#include "text/math/MathParser.h"
#include "text/math/MathSpacing.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace MathTeX {

namespace {

void addGap(HList& list, double gap)
{
    list.width += gap;
    if (gap != 0)
        list.italic = 0;
}

void appendAtoms(Atoms& to, Atoms&& from)
{
    for (Atom& atom : from)
        to.push_back(std::move(atom));
}

} // namespace

void Parser::command(Atoms& atoms, Ctx& ctx)
{
    const QString name = readCommand();
    if (name.isEmpty())
        return;
    const double a = ctx.styleSize();

    if (const auto it = Commands::spaces().constFind(name); it != Commands::spaces().constEnd()) {
        pushSpace(atoms, a * *it / 18);
        return;
    }
    if (const auto it = symbols().constFind(name); it != symbols().constEnd()) {
        push(atoms, ctx, glyph(mapLetter(it->code, ctx.variant), ctx), it->cls, true);
        return;
    }
    if (const auto it = bigOps().constFind(name); it != bigOps().constEnd()) {
        Atom& atom = push(atoms, ctx, bigOp(it->code, ctx, !it->limits), Cls::Op, false);
        atom.isOperator = true;
        atom.displayLimits = it->limits;
        return;
    }
    if (const auto it = functions().constFind(name); it != functions().constEnd()) {
        Atom& atom = push(atoms, ctx, std::make_shared<Glyph>(it->text, font(a, Face::Math)), Cls::Op, false);
        atom.isOperator = true;
        atom.displayLimits = it->limits;
        return;
    }
    if (const auto it = Commands::alphabets().constFind(name); it != Commands::alphabets().constEnd()) {
        Ctx c = ctx;
        c.variant = *it;
        appendAtoms(atoms, argAtoms(c));
        return;
    }
    if (const auto it = Commands::alphabetSwitches().constFind(name);
        it != Commands::alphabetSwitches().constEnd()) {
        ctx.variant = *it;
        return;
    }
    if (const auto it = Commands::textCommands().constFind(name); it != Commands::textCommands().constEnd()) {
        push(atoms, ctx, text(readRaw(), ctx, *it), Cls::Ord, false);
        return;
    }
    if (const auto it = namedCommands().constFind(name); it != namedCommands().constEnd()) {
        (this->**it)(name, atoms, ctx);
        return;
    }
    if (const auto it = Commands::classCommands().constFind(name);
        it != Commands::classCommands().constEnd()) {
        Atom& atom = push(atoms, ctx, argBox(ctx), *it, false);
        if (*it == Cls::Op) {
            atom.isOperator = true;
            atom.displayLimits = true;
        }
        return;
    }
    if (const auto it = Commands::bigDelimiters().constFind(name);
        it != Commands::bigDelimiters().constEnd()) {
        const char32_t cp = readDelim();
        push(atoms, ctx, delim(cp, a * it->factor, ctx), it->cls, false);
        return;
    }
    if (accents().contains(name)) {
        accentCommand(name, atoms, ctx);
        return;
    }
    if (const auto it = Commands::styles().constFind(name); it != Commands::styles().constEnd()) {
        ctx.style = *it;
        return;
    }
    if (Commands::ignored().contains(name))
        return;
    push(atoms, ctx, unknown(name, ctx), Cls::Ord, false);
}

// The commands that read their own arguments, each with its handler; a
// handler serves every name of its family and tells them apart by the name.
const QHash<QString, Parser::Handler>& Parser::namedCommands()
{
    // clang-format off
    static const QHash<QString, Handler> table = {
        {QStringLiteral("operatorname"),       &Parser::operatorName},
        {QStringLiteral("frac"),               &Parser::fraction},
        {QStringLiteral("dfrac"),              &Parser::fraction},
        {QStringLiteral("tfrac"),              &Parser::fraction},
        {QStringLiteral("cfrac"),              &Parser::fraction},
        {QStringLiteral("binom"),              &Parser::fraction},
        {QStringLiteral("dbinom"),             &Parser::fraction},
        {QStringLiteral("tbinom"),             &Parser::fraction},
        {QStringLiteral("sqrt"),               &Parser::root},
        {QStringLiteral("left"),               &Parser::leftRight},
        {QStringLiteral("vec"),                &Parser::overArrow},
        {QStringLiteral("overleftarrow"),      &Parser::overArrow},
        {QStringLiteral("overrightarrow"),     &Parser::overArrow},
        {QStringLiteral("overleftrightarrow"), &Parser::overArrow},
        {QStringLiteral("not"),                &Parser::negation},
        {QStringLiteral("fbox"),               &Parser::framed},
        {QStringLiteral("boxed"),              &Parser::framed},
        {QStringLiteral("overset"),            &Parser::stacking},
        {QStringLiteral("underset"),           &Parser::stacking},
        {QStringLiteral("stackrel"),           &Parser::stacking},
        {QStringLiteral("phantom"),            &Parser::phantom},
        {QStringLiteral("hphantom"),           &Parser::phantom},
        {QStringLiteral("vphantom"),           &Parser::phantom},
        {QStringLiteral("overline"),           &Parser::ruled},
        {QStringLiteral("underline"),          &Parser::ruled},
        {QStringLiteral("overbrace"),          &Parser::brace},
        {QStringLiteral("underbrace"),         &Parser::brace},
        {QStringLiteral("xrightarrow"),        &Parser::extensibleArrow},
        {QStringLiteral("xleftarrow"),         &Parser::extensibleArrow},
        {QStringLiteral("tag"),                &Parser::skipArgument},
        {QStringLiteral("label"),              &Parser::skipArgument},
        {QStringLiteral("cline"),              &Parser::skipArgument},
        {QStringLiteral("kern"),               &Parser::lengthCommand},
        {QStringLiteral("mkern"),              &Parser::lengthCommand},
        {QStringLiteral("hskip"),              &Parser::lengthCommand},
        {QStringLiteral("mskip"),              &Parser::lengthCommand},
        {QStringLiteral("hspace"),             &Parser::lengthCommand},
        {QStringLiteral("mspace"),             &Parser::lengthCommand},
        {QStringLiteral("color"),              &Parser::colour},
        {QStringLiteral("textcolor"),          &Parser::colour},
        {QStringLiteral("begin"),              &Parser::beginEnvironment},
        {QStringLiteral("limits"),             &Parser::limitsChoice},
        {QStringLiteral("nolimits"),           &Parser::limitsChoice},
    };
    // clang-format on
    return table;
}

void Parser::operatorName(const QString&, Atoms& atoms, Ctx& ctx)
{
    const bool star = pos < src.size() && src.at(pos) == u'*';
    if (star)
        ++pos;
    Ctx c = ctx;
    c.variant = Roman;
    Atom& atom = push(atoms, ctx, argBox(c), Cls::Op, false);
    atom.isOperator = true;
    atom.displayLimits = star;
}

void Parser::overArrow(const QString& name, Atoms& atoms, Ctx& ctx)
{
    const double a = ctx.styleSize();
    Atoms arg = argAtoms(ctx);
    const bool single = arg.size() == 1 && arg.front().isChar;
    BoxPtr label = finish(arg);
    BoxPtr arrow;
    if (name == u"vec")
        arrow = Arrow::vec(label, a, single);
    else
        arrow = Arrow::over(label, a, name != u"overrightarrow", name != u"overleftarrow");
    push(atoms, ctx, arrow, Cls::Ord, false);
}

void Parser::framed(const QString& name, Atoms& atoms, Ctx& ctx)
{
    BoxPtr child;
    if (name == u"fbox") {
        child = text(readRaw(), ctx, Face::Text);
    } else {
        Ctx c = ctx;
        c.style = Style::Display;
        child = argBox(c);
    }
    push(atoms, ctx, std::make_shared<Frame>(child, ctx.styleSize()), Cls::Ord, false);
}

void Parser::phantom(const QString& name, Atoms& atoms, Ctx& ctx)
{
    BoxPtr box = argBox(ctx);
    const Phantom::Keep keep =
        name == u"phantom" ? Phantom::All : (name == u"hphantom" ? Phantom::WidthOnly : Phantom::HeightOnly);
    push(atoms, ctx, std::make_shared<Phantom>(*box, keep), Cls::Ord, false);
}

void Parser::ruled(const QString& name, Atoms& atoms, Ctx& ctx)
{
    Ctx c = ctx;
    c.cramped = true;
    push(atoms, ctx, std::make_shared<Line>(argBox(c), name == u"overline", ctx.styleSize()), Cls::Ord,
         false);
}

void Parser::brace(const QString& name, Atoms& atoms, Ctx& ctx)
{
    Atom& atom = push(atoms, ctx, std::make_shared<Brace>(argBox(ctx), name == u"overbrace", ctx.styleSize()),
                      Cls::Ord, false);
    atom.isOperator = true;
    atom.limitsMode = 1;
}

void Parser::skipArgument(const QString&, Atoms&, Ctx&)
{
    if (pos < src.size() && src.at(pos) == u'*')
        ++pos;
    readRaw();
}

void Parser::beginEnvironment(const QString&, Atoms& atoms, Ctx& ctx)
{
    const QString env = readRaw().trimmed();
    push(atoms, ctx, environment(env, ctx), Cls::Inner, false);
}

void Parser::limitsChoice(const QString& name, Atoms& atoms, Ctx&)
{
    if (!atoms.empty() && atoms.back().isOperator)
        atoms.back().limitsMode = name == u"limits" ? 1 : 2;
}

void Parser::fraction(const QString& name, Atoms& atoms, Ctx& ctx)
{
    Ctx f = ctx;
    Style partStyle;
    if (name.startsWith(u'd') || name == u"cfrac") {
        f.style = Style::Display;
        partStyle = fracStyle(Style::Display);
    } else if (name.startsWith(u't')) {
        f.style = Style::Text;
        partStyle = Style::Script;
    } else {
        partStyle = fracStyle(f.style);
    }
    Ctx part = f;
    part.style = partStyle;
    BoxPtr num = argBox(part);
    Ctx lower = part;
    lower.cramped = true;
    BoxPtr den = argBox(lower);
    if (name.endsWith(u"binom"))
        push(atoms, ctx, delimited('(', ')', frac(num, den, f, false), f), Cls::Ord, false);
    else
        push(atoms, ctx, frac(num, den, f, true), Cls::Inner, false);
}

void Parser::root(const QString&, Atoms& atoms, Ctx& ctx)
{
    QString indexText;
    BoxPtr index;
    if (readOptional(&indexText)) {
        Ctx c = ctx;
        c.style = Style::ScriptScript;
        index = subParse(indexText, c);
    }
    Ctx c = ctx;
    c.cramped = true;
    BoxPtr body = argBox(c);
    push(atoms, ctx, radical(body, index, ctx), Cls::Ord, false);
}

void Parser::leftRight(const QString&, Atoms& atoms, Ctx& ctx)
{
    const char32_t left = readDelim();
    Ctx c = ctx;
    std::vector<Atoms> groups(1);
    std::vector<char32_t> middles;
    char32_t right = 0;
    for (;;) {
        while (token(groups.back(), c)) {
        }
        if (atEnd() || src.at(pos) == u'}')
            break;
        const bool doubleBackslash = pos + 1 < src.size() && src.at(pos + 1) == u'\\';
        const QString name = doubleBackslash ? QString() : peekCommand();
        if (name == u"middle") {
            readCommand();
            middles.push_back(readDelim());
            groups.emplace_back();
            continue;
        }
        if (name == u"right") {
            readCommand();
            right = readDelim();
            break;
        }
        skipStop();
    }

    std::vector<BoxPtr> boxes;
    double h = 0;
    double d = 0;
    for (Atoms& group : groups) {
        boxes.push_back(finish(group));
        h = std::max(h, boxes.back()->height);
        d = std::max(d, boxes.back()->depth);
    }
    const double size = delimHeight(h, d, ctx);
    const double mu3 = ctx.styleSize() * 3 / 18;
    auto list = std::make_shared<HList>();
    list->add(delim(left, size, ctx));
    list->add(boxes.front());
    for (std::size_t i = 0; i < middles.size(); ++i) {
        addGap(*list, mu3);
        list->add(delim(middles[i], size, ctx));
        addGap(*list, mu3);
        list->add(boxes[i + 1]);
    }
    list->add(delim(right, size, ctx));
    push(atoms, ctx, list, Cls::Inner, false);
}

void Parser::accentCommand(const QString& name, Atoms& atoms, const Ctx& ctx)
{
    Atoms arg = argAtoms(ctx);
    const bool skew =
        arg.size() == 1 && arg.front().isChar && !arg.front().sup && !arg.front().sub && ctx.variant == 0;
    BoxPtr base = finish(arg);
    push(atoms, ctx, accent(base, accents().value(name), name.startsWith(u"wide"), skew, ctx), Cls::Ord,
         false);
}

void Parser::negation(const QString&, Atoms& atoms, Ctx& ctx)
{
    skipSpace();
    if (!atEnd()) {
        const QChar c = src.at(pos);
        if (c == u'<' || c == u'=' || c == u'>') {
            ++pos;
            const char32_t cp = c == u'<' ? 0x226E : (c == u'=' ? 0x2260 : 0x226F);
            push(atoms, ctx, glyph(cp, ctx), Cls::Rel, true);
            return;
        }
        const QString name = peekCommand();
        if (const auto it = negations().constFind(name); !name.isEmpty() && it != negations().constEnd()) {
            readCommand();
            push(atoms, ctx, glyph(*it, ctx), Cls::Rel, true);
            return;
        }
    }
    Atoms one;
    Ctx c = ctx;
    token(one, c);
    const Cls cls = one.size() == 1 ? one.front().cls : Cls::Rel;
    BoxPtr base = finish(one);
    push(atoms, ctx, std::make_shared<Overlay>(base, glyph('/', ctx)), cls, false);
}

void Parser::stacking(const QString& name, Atoms& atoms, Ctx& ctx)
{
    Ctx scriptCtx = ctx;
    scriptCtx.style = scriptStyle(ctx.style);
    BoxPtr script = argBox(scriptCtx);
    Atoms base = argAtoms(ctx);
    Cls cls = base.size() == 1 ? base.front().cls : Cls::Ord;
    if (name == u"stackrel")
        cls = Cls::Rel;
    BoxPtr baseBox = finish(base);
    push(atoms, ctx, Limits::stacked(baseBox, script, ctx.styleSize(), name != u"underset"), cls, false);
}

void Parser::extensibleArrow(const QString& name, Atoms& atoms, Ctx& ctx)
{
    QString belowText;
    const bool hasBelow = readOptional(&belowText);
    Ctx labelCtx = ctx;
    labelCtx.style = scriptStyle(ctx.style);
    BoxPtr upper = argBox(labelCtx);
    BoxPtr lower = hasBelow ? subParse(belowText, labelCtx) : nullptr;
    const double a = ctx.styleSize();
    const double w = std::max(upper->width, lower ? lower->width : 0.0);
    auto arrow = Arrow::extensible(w, a, name == u"xleftarrow");
    push(atoms, ctx, Limits::arrowLabels(arrow, upper, lower, a), Cls::Rel, false);
}

void Parser::colour(const QString& name, Atoms& atoms, Ctx& ctx)
{
    QString model;
    readOptional(&model);
    QString spec = readRaw();
    if (const qsizetype bang = spec.indexOf(u'!'); bang >= 0)
        spec.truncate(bang);
    spec = spec.trimmed();
    QColor color = QColor::fromString(spec);
    if (!model.isEmpty() && spec.contains(u',')) {
        const QStringList parts = spec.split(u',');
        const double k = model == u"RGB" ? 255 : 1;
        double c[3] = {0, 0, 0};
        for (int i = 0; i < 3 && i < parts.size(); ++i)
            c[i] = parts.at(i).trimmed().toDouble() / k;
        const bool inRange =
            std::all_of(std::begin(c), std::end(c), [](double v) { return v >= 0 && v <= 1; });
        color = inRange ? QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), 1) : QColor();
    }
    if (name == u"color") {
        if (color.isValid())
            ctx.color = color;
        return;
    }
    Ctx c = ctx;
    if (color.isValid())
        c.color = color;
    appendAtoms(atoms, argAtoms(c));
}

void Parser::lengthCommand(const QString&, Atoms& atoms, Ctx& ctx)
{
    static const QRegularExpression inlineLength(QStringLiteral("[-+]?[0-9]*\\.?[0-9]+\\s*[a-z]{2}"));
    if (pos < src.size() && src.at(pos) == u'*')
        ++pos;
    skipSpace();
    QString spec;
    if (!atEnd() && src.at(pos) == u'{') {
        spec = readRaw();
    } else {
        const QRegularExpressionMatch m = inlineLength.match(src, pos, QRegularExpression::NormalMatch,
                                                             QRegularExpression::AnchorAtOffsetMatchOption);
        if (m.hasMatch()) {
            spec = m.captured(0);
            pos += m.capturedLength(0);
        }
    }
    pushSpace(atoms, length(spec, ctx));
}

double Parser::length(const QString& text, const Ctx& ctx)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*([-+]?[0-9]*\\.?[0-9]+)\\s*([a-z]{2})?"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return 0;
    const double n = m.captured(1).toDouble();
    if (!std::isfinite(n))
        return 0;
    const double a = ctx.styleSize();
    const QString unit = m.captured(2);
    if (unit == u"em")
        return n * a;
    if (unit == u"ex")
        return n * 0.431 * a;
    if (unit == u"mu")
        return n * a / 18;
    if (unit == u"mm")
        return n * 0.2845 * a;
    if (unit == u"cm")
        return n * 2.845 * a;
    if (unit == u"in")
        return n * 7.227 * a;
    if (unit == u"pc")
        return n * 1.2 * a;
    return n * a / 10;
}

// --- Box makers ----------------------------------------------------------------

BoxPtr Parser::bigOp(char32_t cp, const Ctx& ctx, bool integral)
{
    const double a = ctx.styleSize();
    const double f = ctx.style == Style::Display ? (integral ? 1.7 : 1.4) : 1.0;
    auto g = std::make_shared<Glyph>(str(cp), font(a * f, Face::Math));
    return std::make_shared<Shift>(g, a);
}

BoxPtr Parser::text(const QString& s, const Ctx& ctx, Face face)
{
    static const QRegularExpression commandPattern(QStringLiteral("\\\\([a-zA-Z]+)\\s*"));
    auto list = std::make_shared<HList>();
    const QStringList parts = s.split(u'$');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i % 2 == 1) {
            Ctx c = ctx;
            if (c.style <= Style::Text)
                c.style = Style::Text;
            list->add(subParse(parts.at(i), c));
            continue;
        }
        QString t = parts.at(i);
        t.replace(QStringLiteral("\\,"), QString(QChar(0x2009)));
        t.replace(QStringLiteral("\\ "), QStringLiteral(" "));
        for (const char* escaped : {"%", "&", "_", "#", "{", "}"})
            t.replace(QStringLiteral("\\") + QLatin1String(escaped), QLatin1String(escaped));
        t.remove(commandPattern);
        t.remove(u'{');
        t.remove(u'}');
        t.replace(u'~', QChar(0x00A0));
        t.replace(QStringLiteral("---"), QString(QChar(0x2014)));
        t.replace(QStringLiteral("--"), QString(QChar(0x2013)));
        if (!t.isEmpty())
            list->add(std::make_shared<Glyph>(t, font(ctx.styleSize(), face)));
    }
    return list;
}

BoxPtr Parser::delim(char32_t cp, double target, const Ctx& ctx)
{
    const double a = ctx.styleSize();
    if (cp == 0)
        return std::make_shared<Kern>(0.12 * a);
    const QString s = str(cp);
    const QFont f = font(a, Face::Math);
    auto g = std::make_shared<Glyph>(s, f);
    if (target <= 1.02 * (g->height + g->depth))
        return g;
    const bool bar = cp == 0x007C || cp == 0x2016;
    return std::make_shared<Stretched>(s, f, target, 0.25 * a, bar ? 0 : 0.16);
}

double Parser::delimHeight(double height, double depth, const Ctx& ctx)
{
    const double a = ctx.styleSize();
    const double delta = std::max(height - 0.25 * a, depth + 0.25 * a);
    return std::max(2 * delta * 0.901, 2 * delta - 0.5 * a);
}

BoxPtr Parser::delimited(char32_t left, char32_t right, const BoxPtr& box, const Ctx& ctx)
{
    const double size = delimHeight(box->height, box->depth, ctx);
    auto list = std::make_shared<HList>();
    list->add(delim(left, size, ctx));
    list->add(box);
    list->add(delim(right, size, ctx));
    return list;
}

BoxPtr Parser::frac(BoxPtr num, BoxPtr den, const Ctx& ctx, bool rule)
{
    return std::make_shared<Frac>(std::move(num), std::move(den), ctx.styleSize(), ctx.style, rule);
}

BoxPtr Parser::radical(BoxPtr radicand, BoxPtr index, const Ctx& ctx)
{
    return std::make_shared<Radical>(std::move(radicand), std::move(index), ctx.styleSize(), ctx.style);
}

BoxPtr Parser::accent(BoxPtr base, char32_t cp, bool wide, bool skew, const Ctx& ctx)
{
    return std::make_shared<Accent>(std::move(base), cp, wide, skew, ctx.styleSize());
}

} // namespace MathTeX
