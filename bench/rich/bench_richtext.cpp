// RichText::html on a long message with 40 formulas, and on a document of
// tables with units and formulas, beside Qt's own Markdown rendering of the
// same text without the math. Each run renders anew: RichText keeps what it
// rendered, so one object would time its cache.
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

double renderMs(int runs, const QString& text, qsizetype& size)
{
    return medianMs(runs, [&] {
        RichText rich;
        size = rich.html(text, 14, Qt::black, QColor(0x1A5FB4), 600).size();
    });
}

double qtMarkdownMs(int runs, const QString& text)
{
    QString withoutMath = text;
    withoutMath.remove(QRegularExpression(QStringLiteral("\\$\\$?[^$]+\\$\\$?")));
    return medianMs(runs, [&] {
        QTextDocument document;
        document.setMarkdown(withoutMath);
        document.toHtml();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QFontDatabase::addApplicationFont(
        QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/LatinModernMath.otf"));
    const QString text = message();
    const int runs = 21;
    qsizetype size = 0;
    const double ours = renderMs(runs, text, size);
    const double plainQt = qtMarkdownMs(runs, text);
    std::printf("Message of %lld characters with 40 formulas:\n", (long long)text.size());
    std::printf("  RichText::html                 %8.2f ms  (%lld characters of HTML)\n", ours,
                (long long)size);
    std::printf("  QTextDocument Markdown, no math %7.2f ms\n", plainQt);
    std::printf("  ratio                          %8.2f\n", ours / plainQt);

    const QString report = tables();
    const double oursTables = renderMs(runs, report, size);
    const double qtTables = qtMarkdownMs(runs, report);
    std::printf("Document of %lld characters, 15 tables with units and bare formulas:\n",
                (long long)report.size());
    std::printf("  RichText::html                 %8.2f ms  (%lld characters of HTML)\n", oursTables,
                (long long)size);
    std::printf("  QTextDocument Markdown, no math %7.2f ms\n", qtTables);
    std::printf("  ratio                          %8.2f\n", oursTables / qtTables);

    // One paragraph of 120 KB whose "$" signs never close: each is searched
    // for a closer, which must not cost a pass over the rest every time.
    const QString dollars = QStringLiteral("$a ").repeated(40000);
    const double open = renderMs(5, dollars, size);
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
