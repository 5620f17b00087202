#pragma once

#include "text/math/MathBox.h"
#include "text/math/MathFonts.h"
#include "text/math/MathTables.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <vector>

namespace MathTeX {

// What a construct typesets with; copied wherever its changes must not leak out.
struct Ctx {
    double size = 13; // base font size in pixels
    Style style = Style::Text;
    bool cramped = false;
    int variant = 0; // math alphabet, see mapLetter
    QColor color;    // invalid: the painter's pen applies

    double styleSize() const { return size * styleFactor(style); }
};

// One element of an atom list: a nucleus with its class and optional scripts.
struct Atom {
    BoxPtr nucleus;
    Cls cls = Cls::Ord;
    Style style = Style::Text;
    double size = 13;
    bool cramped = false;
    bool isChar = false;
    bool isOperator = false;
    bool displayLimits = false;
    int limitsMode = 0; // 0 no choice, 1 \limits, 2 \nolimits
    bool isSpace = false;
    BoxPtr sup;
    BoxPtr sub;
};

using Atoms = std::vector<Atom>;

// Reads the TeX source of one formula into a tree of laid-out boxes. Never
// fails: what it cannot read it skips, unknown commands are drawn in red.
class Parser
{
public:
    // Nesting deeper than this is shown flat, so hostile input cannot exhaust the stack.
    static constexpr int maxDepth = 64;

    explicit Parser(const QString& source, int depth = 0);

    bool hadUnknown = false;
    QString src;
    qsizetype pos = 0;

    // Reading primitives.
    QString peekCommand() const;
    QString readCommand();
    QString readRaw();
    bool readOptional(QString* out);
    qsizetype skipGroup(QChar close);
    char32_t readDelim();
    bool atStop() const;
    void skipStop();
    bool hasTopLevelRows() const;

    // Building.
    BoxPtr parse(const Ctx& ctx);
    bool token(Atoms& atoms, Ctx& ctx);
    Atoms argAtoms(const Ctx& ctx);
    Atoms groupAtoms(Ctx ctx);
    BoxPtr finish(Atoms& atoms);
    Atom& push(Atoms& atoms, const Ctx& ctx, BoxPtr box, Cls cls, bool isChar);
    void pushSpace(Atoms& atoms, double width);
    BoxPtr glyph(char32_t c, const Ctx& ctx);
    BoxPtr withScripts(const Atom& atom);
    BoxPtr unknown(const QString& name, const Ctx& ctx);

    // Commands and the box makers they share with environments.
    void command(Atoms& atoms, Ctx& ctx);
    BoxPtr environment(const QString& name, const Ctx& ctx);
    BoxPtr bigOp(char32_t cp, const Ctx& ctx, bool integral);
    BoxPtr text(const QString& str, const Ctx& ctx, Face face);
    BoxPtr delim(char32_t cp, double target, const Ctx& ctx);
    double delimHeight(double height, double depth, const Ctx& ctx);
    BoxPtr delimited(char32_t left, char32_t right, const BoxPtr& box, const Ctx& ctx);
    BoxPtr frac(BoxPtr num, BoxPtr den, const Ctx& ctx, bool rule);
    BoxPtr radical(BoxPtr radicand, BoxPtr index, const Ctx& ctx);
    BoxPtr accent(BoxPtr base, char32_t cp, bool wide, bool skew, const Ctx& ctx);
    double length(const QString& text, const Ctx& ctx);

private:
    int depth_ = 0; // nesting of tokens, carried into the parsers of sub-texts

    BoxPtr argBox(const Ctx& ctx);
    void skipSpace();
    bool atEnd() const { return pos >= src.size(); }
    bool pushFlat(Atoms& atoms, Ctx& ctx);
    BoxPtr subParse(const QString& text, const Ctx& ctx);

    void accentCommand(const QString& name, Atoms& atoms, const Ctx& ctx);

    // The commands that read their own arguments (namedCommands): `name` is
    // the command as written, for handlers that serve a family of names.
    using Handler = void (Parser::*)(const QString& name, Atoms& atoms, Ctx& ctx);
    static const QHash<QString, Handler>& namedCommands();
    void operatorName(const QString& name, Atoms& atoms, Ctx& ctx);
    void fraction(const QString& name, Atoms& atoms, Ctx& ctx);
    void root(const QString& name, Atoms& atoms, Ctx& ctx);
    void leftRight(const QString& name, Atoms& atoms, Ctx& ctx);
    void overArrow(const QString& name, Atoms& atoms, Ctx& ctx);
    void negation(const QString& name, Atoms& atoms, Ctx& ctx);
    void framed(const QString& name, Atoms& atoms, Ctx& ctx);
    void stacking(const QString& name, Atoms& atoms, Ctx& ctx);
    void phantom(const QString& name, Atoms& atoms, Ctx& ctx);
    void ruled(const QString& name, Atoms& atoms, Ctx& ctx);
    void brace(const QString& name, Atoms& atoms, Ctx& ctx);
    void extensibleArrow(const QString& name, Atoms& atoms, Ctx& ctx);
    void skipArgument(const QString& name, Atoms& atoms, Ctx& ctx);
    void lengthCommand(const QString& name, Atoms& atoms, Ctx& ctx);
    void colour(const QString& name, Atoms& atoms, Ctx& ctx);
    void beginEnvironment(const QString& name, Atoms& atoms, Ctx& ctx);
    void limitsChoice(const QString& name, Atoms& atoms, Ctx& ctx);
};

} // namespace MathTeX
