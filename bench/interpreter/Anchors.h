#pragma once
// The anchors of the interpreter benchmark: Debian's own python3
// (/usr/bin/python3, built with PGO and LTO, not a python3 that happens to
// be first on the search path) and lua5.4, each a process that stays up and
// runs a program's function once for every line it reads, answering with
// the time it took and the result.

#include "bench/interpreter/Shapes.h"

#include <QProcess>
#include <QString>

namespace InterpreterAnchors {

// The time of one run, in milliseconds: the CPU time (what the ratios
// compare, as the machine may be busy) and the wall time.
struct Time {
    double cpu = -1;
    double wall = -1;
};

class Anchor
{
public:
    enum Language { Python, Lua };
    Anchor(Language language, const InterpreterShapes::Shape& shape);
    ~Anchor();
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;

    // One timed run and its result as `shown` (see sameResult); cpu -1
    // when the anchor is not there or failed.
    Time once(QString* shown);
    QString name() const
    {
        return m_language == Python ? QStringLiteral("python3") : QStringLiteral("lua5.4");
    }

private:
    Language m_language;
    QProcess m_process;
    bool m_ok = false;
};

// Whether an anchor's result is ours: numbers within the language's
// equality, texts (or "text of N characters" for long ones) exactly.
bool sameResult(const QString& ours, const QString& theirs);

// Our result as the anchors show theirs: a long text by its length.
QString shownForm(const QString& text, bool isText);

} // namespace InterpreterAnchors
