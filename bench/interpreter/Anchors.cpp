/*
 * Runs one shape's Python or Lua body in a long-lived interpreter process and compares what it
 * prints with our own result. The constructor wraps the body in a small driver program, passed on
 * the command line, that waits on standard input. Each call of once sends an empty line and reads
 * back one line of CPU time, wall time and result, separated by tabs. A failed start or a failed
 * run clears m_ok, after which once returns the default times of -1 without touching the process.
 */
#include "bench/interpreter/Anchors.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace InterpreterAnchors {

namespace {

// Texts up to this many characters are shown whole, longer ones by length.
constexpr int shownLength = 40;

// Trimming removes the first line's own indentation; later lines keep theirs beneath the added
// one, so "a\n  b" with four spaces becomes "    a\n      b". Python's def needs this to hold the
// body.
QString indented(const char* body, const QString& by)
{
    QString text = QString::fromUtf8(body).trimmed();
    text.replace(QStringLiteral("\n"), QStringLiteral("\n") + by);
    return by + text;
}

QString pythonProgram(const InterpreterShapes::Shape& shape)
{
    // The arg calls bind to the driver text alone, so the module text is never searched for
    // markers. The body goes in first and is searched by the second call, so it must not hold %
    // directly followed by a digit.
    return QString::fromUtf8(shape.pythonModule)
        + QStringLiteral("import sys, time\n"
                         "def run():\n%1\n"
                         "for line in sys.stdin:\n"
                         "    c = time.process_time(); t = time.perf_counter(); r = run()\n"
                         "    ms = (time.perf_counter() - t) * 1000; cpu = (time.process_time() - c) * 1000\n"
                         "    if isinstance(r, str):\n"
                         "        shown = r if len(r) <= %2 else 'text of %d characters' % len(r)\n"
                         "    else:\n"
                         "        shown = repr(r)\n"
                         "    print('%.3f\\t%.3f\\t%s' % (cpu, ms, shown), flush=True)\n")
              .arg(indented(shape.python, QStringLiteral("    ")))
              .arg(shownLength);
}

// Lua's own clock is the process's CPU time; the wall time is taken here,
// around the request, and so carries the pipe's round trip (some 0.1 ms).
QString luaProgram(const InterpreterShapes::Shape& shape)
{
    return QString::fromUtf8(shape.luaModule)
        + QStringLiteral("local function run()\n%1\nend\n"
                         "for line in io.lines() do\n"
                         "  local c = os.clock()\n"
                         "  local r = run()\n"
                         "  local cpu = (os.clock() - c) * 1000\n"
                         "  local shown\n"
                         "  if type(r) == \"string\" then\n"
                         "    local n = utf8.len(r)\n"
                         "    shown = n <= %2 and r or (\"text of \" .. n .. \" characters\")\n"
                         "  else\n"
                         "    shown = string.format(\"%.17g\", r)\n"
                         "  end\n"
                         "  io.write(string.format(\"%.3f\\t-1\\t%s\\n\", cpu, shown))\n"
                         "  io.flush()\n"
                         "end\n")
              .arg(indented(shape.lua, QStringLiteral("  ")))
              .arg(shownLength);
}

// Reads a decimal comma as a point, so "1,5" gives 1.5; the text is a copy, so the caller's stays
// as it was.
bool asNumber(QString text, double* out)
{
    bool ok = false;
    *out = text.replace(u',', u'.').toDouble(&ok);
    return ok;
}

} // namespace

Anchor::Anchor(Language language, const InterpreterShapes::Shape& shape) : m_language(language)
{
    const QString program =
        language == Python ? QStringLiteral("/usr/bin/python3") : QStringLiteral("lua5.4");
    if (language == Python && !QFileInfo::exists(program)) {
        std::printf("the system python3 (/usr/bin/python3) is missing\n");
        return;
    }
    m_process.start(program,
                    {language == Python ? QStringLiteral("-c") : QStringLiteral("-e"),
                     language == Python ? pythonProgram(shape) : luaProgram(shape)});
    // This proves only that the interpreter started; an error in the program itself shows up in
    // the first call of once.
    m_ok = m_process.waitForStarted(10000);
    if (!m_ok)
        std::printf("%s is not available: %s\n", qPrintable(name()), qPrintable(m_process.errorString()));
}

Anchor::~Anchor()
{
    // End of input ends the driver's loop, so the process normally leaves by itself before the
    // kill.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
}

Time Anchor::once(QString* shown)
{
    if (!m_ok)
        return {};
    QElapsedTimer wall;
    wall.start();
    m_process.write("\n");
    // Output may arrive in pieces, so the wait repeats until a whole line is there; ten minutes
    // without new output counts as failure.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(600000)) {
            m_ok = false;
            std::printf("%s failed: %s\n", qPrintable(name()), m_process.readAllStandardError().constData());
            return {};
        }
    }
    const double roundTrip = double(wall.nsecsElapsed()) / 1e6;
    const QStringList parts = QString::fromUtf8(m_process.readLine()).trimmed().split(u'\t');
    if (shown)
        *shown = parts.value(2);
    const double ownWall = parts.value(1).toDouble();
    // Lua sends -1 as its wall time, so "3.000\t-1\t42" yields 3 ms of CPU and the round trip as
    // wall.
    return {parts.value(0).toDouble(), ownWall >= 0 ? ownWall : roundTrip};
}

bool sameResult(const QString& ours, const QString& theirs)
{
    double a = 0;
    double b = 0;
    // The tolerance is relative above 1 and absolute below it: at 2000000 a difference of 0.002
    // passes, near zero only 1e-9.
    if (asNumber(ours, &a) && asNumber(theirs, &b))
        return std::fabs(a - b) <= std::max({std::fabs(a), std::fabs(b), 1.0}) * 1e-9;
    return ours == theirs;
}

QString shownForm(const QString& text, bool isText)
{
    return isText && text.size() > shownLength ? QStringLiteral("text of %1 characters").arg(text.size())
                                               : text;
}

} // namespace InterpreterAnchors
