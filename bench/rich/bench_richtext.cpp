// RichText::html on a long message with 40 formulas beside Qt's own Markdown
// rendering of the same text without the math.
#include "bench/BenchTiming.h"
#include "text/rich/RichText.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

using BenchTiming::medianMs;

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

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QFontDatabase::addApplicationFont(
        QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/LatinModernMath.otf"));
    const QString text = message();
    QString withoutMath = text;
    withoutMath.remove(QRegularExpression(QStringLiteral("\\$\\$?[^$]+\\$\\$?")));

    RichText rich;
    const int runs = 21;
    qsizetype size = 0;
    const double ours =
        medianMs(runs, [&] { size = rich.html(text, 14, Qt::black, QColor(0x1A5FB4), 600).size(); });
    const double plainQt = medianMs(runs, [&] {
        QTextDocument document;
        document.setMarkdown(withoutMath);
        size += document.toHtml().size() * 0;
    });
    std::printf("Message of %lld characters with 40 formulas:\n", (long long)text.size());
    std::printf("  RichText::html                 %8.2f ms  (%lld characters of HTML)\n", ours,
                (long long)size);
    std::printf("  QTextDocument Markdown, no math %7.2f ms\n", plainQt);
    std::printf("  ratio                          %8.2f\n", ours / plainQt);

    // One paragraph of 120 KB whose "$" signs never close: each is searched
    // for a closer, which must not cost a pass over the rest every time.
    const QString dollars = QStringLiteral("$a ").repeated(40000);
    const double open = medianMs(5, [&] { size = rich.html(dollars, 14, Qt::black, Qt::blue, 600).size(); });
    const double protectOnly = medianMs(5, [&] {
        QList<RichText::MathSpan> spans;
        size += RichText::protectMath(dollars, spans).size() * 0;
    });
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import re, time\ntext = '$a ' * 40000\nt = time.perf_counter()\n"
                                 "re.findall(r'\\$[^\\s$][^$]*?\\$', text)\n"
                                 "print((time.perf_counter() - t) * 1000)\n")});
    python.waitForFinished(60000);
    std::printf("Paragraph of %lld characters with 40000 unclosed $:\n", (long long)dollars.size());
    std::printf("  RichText::html                 %8.2f ms  (protection pass alone %.2f ms)\n", open,
                protectOnly);
    std::printf("  python3 re.findall of $…$      %8s ms\n",
                python.readAllStandardOutput().trimmed().constData());
    return 0;
}
