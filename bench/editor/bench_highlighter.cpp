// Colours a method of 3,000 lines (built-in scripts one after another) as the
// editor does: a full pass over the document, and the pass after typing one
// character into a line. Anchor from the same run: a highlighter that sets no
// format, the text framework's own cost for the same passes. Targets: a
// changed line within 1 ms, a full pass within 50 ms.
#include "app/editor/ScriptHighlighter.h"
#include "bench/BenchTiming.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

const int Runs = 15;
const int Lines = 3000;

class PlainHighlighter : public QSyntaxHighlighter
{
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString&) override {}
};

QString method()
{
    QStringList lines;
    const QDir dir(QStringLiteral(VELMORA_SOURCE_DIR "/scripts"));
    while (lines.size() < Lines) {
        for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                qFatal("script missing: %s", qPrintable(name));
            lines += QString::fromUtf8(file.readAll()).split(u'\n');
        }
    }
    return lines.mid(0, Lines).join(u'\n');
}

struct Figures {
    double full = 0;
    double line = 0;
    double checks = 0;
};

// The full pass is timed on a document without a layout: the colouring
// itself, not the layout that an editor redoes after it at its own pace. The
// edit needs the layout, without which a document reports no edits.
Figures measure(QSyntaxHighlighter& highlighter, const QString& text)
{
    Figures figures;
    {
        QTextDocument doc(text);
        highlighter.setDocument(&doc);
        figures.full = BenchTiming::medianMs(Runs, [&] { highlighter.rehighlight(); });
        highlighter.setDocument(nullptr);
    }
    QTextDocument doc(text);
    doc.documentLayout();
    highlighter.setDocument(&doc);
    highlighter.rehighlight();
    QTextCursor cursor(doc.findBlockByNumber(Lines / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    figures.line = BenchTiming::medianMs(Runs * 20,
                                         [&] {
                                             cursor.insertText(QStringLiteral("x"));
                                             cursor.deletePreviousChar();
                                         })
        / 2;
    // New checks after a save: three waves move to other lines.
    if (auto* script = dynamic_cast<ScriptHighlighter*>(&highlighter)) {
        const auto checks = [&](int first) {
            QVariantList list;
            for (int line = first; line < Lines; line += Lines / 3) {
                const int offset = doc.findBlockByNumber(line).position();
                list.append(QVariantMap{{QStringLiteral("line"), line + 1},
                                        {QStringLiteral("offset"), offset},
                                        {QStringLiteral("length"), 4}});
            }
            return list;
        };
        int round = 0;
        figures.checks =
            BenchTiming::medianMs(Runs, [&] { script->setDiagnostics(checks(10 + round++ % 2)); });
    }
    highlighter.setDocument(nullptr);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString text = method();
    ScriptHighlighter ours;
    PlainHighlighter plain(static_cast<QObject*>(nullptr));
    const Figures anchor = measure(plain, text);
    const Figures figures = measure(ours, text);
    std::printf("script colouring, %d lines (median of %d)\n", Lines, Runs);
    std::printf("  full pass:     ours %7.2f ms   framework alone %7.2f ms   target <= 50 ms\n", figures.full,
                anchor.full);
    std::printf("  one line edit: ours %7.3f ms   framework alone %7.3f ms   target <= 1 ms\n", figures.line,
                anchor.line);
    std::printf("  new checks, laid out: ours %7.3f ms (a full pass laid out costs seconds here)\n",
                figures.checks);
    return 0;
}
