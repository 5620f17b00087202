// RichText::html on a long message with 40 formulas, and on a document of
// tables with units and formulas, beside Qt's own Markdown rendering of the
// same text without the math; then a paragraph of unclosed "$" beside
// python3's re. One CPU for both sides, alternate turns, wall and CPU time,
// the load average, and a check that both sides read the same text alike.
#include "bench/BenchTiming.h"
#include "text/rich/RichText.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString message()
{
    static const char* const formulas[] = {
        "$E = mc^2$",
        "$\\alpha_i + \\beta_j$",
        "$\\frac{a+b}{c-d}$",
        "$\\sqrt{x^2+y^2}$",
        "$$\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}$$",
        "$\\int_0^1 f(x)\\,dx$",
        "$\\mathbf{v} \\cdot \\mathbf{w}$",
        "$$\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}$$",
    };
    QString text = QStringLiteral("## Резултати\n\n");
    for (int i = 0; i < 40; ++i) {
        const QString formula = QString::fromUtf8(formulas[i % 8]);
        const bool display = formula.startsWith("$$");
        text += QStringLiteral("**Хипотеза %1.** Измерванията показват, че зависимостта ").arg(i + 1);
        text += display ? QStringLiteral("следва\n\n") + formula + QStringLiteral("\n\n")
                        : formula + QStringLiteral(" се запазва при `T_eff` и ");
        text += QStringLiteral("по-високо налягане, [виж](https://example.org/%1).\n\n").arg(i);
        if (i % 10 == 9)
            text += QStringLiteral("- първа точка\n- втора точка\n\n");
    }
    return text;
}

// 15 tables of six columns, quantities with units and digit groups in every
// cell and a formula in every third row, as a method's report writes them.
QString tables()
{
    QString text;
    for (int t = 0; t < 15; ++t) {
        text += QStringLiteral("### Участък %1\n\nСтойностите за x_1 и y^2 са в таблицата.\n\n").arg(t + 1);
        text += QStringLiteral("| Елемент | Площ | Обем | Маса | Температура | Зависимост |\n"
                               "|---|---|---|---|---|---|\n");
        for (int r = 0; r < 12; ++r) {
            text += QStringLiteral("| Плоча %1 | %2 м² | 1 %3 м³ | %4,5 т | −%5 °C | %6 |\n")
                        .arg(r + 1)
                        .arg(100 + r * 7)
                        .arg(200 + r * 11)
                        .arg(80 + r)
                        .arg(r % 9)
                        .arg(r % 3 == 0 ? QStringLiteral("x^2 + y^2 = r^2") : QStringLiteral("2,4 т/м³"));
        }
        text += u'\n';
    }
    return text;
}

// Wall and CPU milliseconds of one call.
struct Times {
    QList<double> wall;
    QList<double> cpu;

    void time(const std::function<void()>& work)
    {
        const double c0 = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID);
        QElapsedTimer timer;
        timer.start();
        work();
        wall.append(timer.nsecsElapsed() / 1e6);
        cpu.append(BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) - c0);
    }
    static double median(QList<double> values)
    {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? -1 : values.at(values.size() / 2);
    }
    void print(const char* name) const
    {
        std::printf("  %-32s %9.2f ms wall %9.2f ms CPU\n", name, median(wall), median(cpu));
    }
};

// What a rendering holds, counted alike on both sides: tables, rows, cells,
// links, headings and list items (ours writes its bullets as text, Qt as
// list items). Formulas are left out, as the anchor has none.
QString structureOf(const QString& html)
{
    QStringList counts;
    for (const char* tag : {"<table", "<tr", "<td", "<th", "<a href", "<h2", "<h3"})
        counts << QString::number(html.count(QLatin1String(tag)));
    counts << QString::number(html.count(QLatin1String("<li")) + html.count(QChar(0x2022)));
    return counts.join(u' ');
}

// Ours and Qt's own Markdown rendering of the text without its formulas, in
// alternate turns; each of our turns renders anew (RichText keeps what it
// rendered, so one object would time its cache).
bool compare(const char* title, const QString& text, int turns)
{
    QString withoutMath = text;
    withoutMath.remove(QRegularExpression(QStringLiteral("\\$\\$?[^$]+\\$\\$?")));
    Times ours;
    Times qt;
    QString oursHtml;
    QString qtHtml;
    for (int turn = 0; turn < turns; ++turn) {
        ours.time([&] { oursHtml = RichText().html(text, 14, Qt::black, QColor(0x1A5FB4), 600); });
        qt.time([&] {
            QTextDocument document;
            document.setMarkdown(withoutMath);
            qtHtml = document.toHtml();
        });
    }
    std::printf("%s (%lld characters), medians of %d alternate turns:\n", title, (long long)text.size(),
                turns);
    ours.print("RichText::html");
    qt.print("QTextDocument Markdown, no math");
    std::printf("  ratio (wall)                     %9.2f\n",
                Times::median(ours.wall) / Times::median(qt.wall));
    const QString a = structureOf(oursHtml);
    const QString b = structureOf(qtHtml);
    std::printf("  same structure: %s (tables rows td th links h2 h3 items: %s / %s)\n",
                a == b ? "yes" : "NO", qPrintable(a), qPrintable(b));
    return a == b;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const int cpu = BenchTiming::pinToOneCpu();
    std::printf("Pinned to CPU %d (python3 too), load average %s\n", cpu,
                qPrintable(BenchTiming::loadAverage()));
    QFontDatabase::addApplicationFont(
        QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/LatinModernMath.otf"));
    bool same = compare("Message with 40 formulas", message(), 21);
    same = compare("Document of 15 tables with units and bare formulas", tables(), 21) && same;

    // One paragraph of 120 KB whose "$" signs never close: each is searched
    // for a closer, which must not cost a pass over the rest every time.
    // python3's re finds inline formulas by the same rule (no blank before
    // the closing "$"), as its users write it.
    const QString dollars = QStringLiteral("$a ").repeated(40000);
    const QString anchor = QStringLiteral(
        "import re, time\ntext = '$a ' * 40000\nw, c = time.perf_counter(), time.process_time()\n"
        "found = re.findall(r'\\$(?!\\s)[^$]*?(?<!\\s)\\$', text)\n"
        "w, c = time.perf_counter() - w, time.process_time() - c\nprint(len(found))\nprint(w * 1000, c * "
        "1000)\n");
    Times html;
    Times protect;
    Times python;
    qsizetype formulas = -1;
    QString pythonFound;
    for (int turn = 0; turn < 5; ++turn) {
        html.time([&] { RichText().html(dollars, 14, Qt::black, QColor(0x1A5FB4), 600); });
        protect.time([&] {
            QList<RichText::MathSpan> spans;
            RichText::protectMath(dollars, spans);
            formulas = spans.size();
        });
        const BenchTiming::PythonTurn turnOfPython = BenchTiming::pythonTurn(anchor, {});
        python.wall.append(turnOfPython.wallMs);
        python.cpu.append(turnOfPython.cpuMs);
        pythonFound = turnOfPython.result;
    }
    std::printf("Paragraph of %lld characters with 40000 unclosed $, medians of 5 alternate turns:\n",
                (long long)dollars.size());
    html.print("RichText::html");
    protect.print("protection pass alone");
    python.print("python3 re.findall of $...$");
    const bool sameFormulas = QString::number(formulas) == pythonFound;
    std::printf("  same formulas found: %s (%lld / %s)\n", sameFormulas ? "yes" : "NO", (long long)formulas,
                qPrintable(pythonFound));
    return same && sameFormulas ? 0 : 1;
}
