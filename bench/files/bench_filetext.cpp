// Extraction time of FileText beside the usual command-line tools on the same
// files: a 100-page PDF beside pdftotext, a large DOCX beside pandoc -t plain.
// The files are made here with pandoc and LibreOffice.
#include "bench/BenchTiming.h"
#include "text/files/FileText.h"

#include <QCoreApplication>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using BenchTiming::medianMs;

namespace {

bool run(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QString markdownBook(int paragraphs)
{
    QString text = QStringLiteral("# Доклад\n\n");
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 40 == 0)
            text += QStringLiteral("## Глава %1\n\n").arg(i / 40 + 1);
        text += QStringLiteral("Абзац %1: измерванията на температурата и налягането в пробата "
                               "показват устойчива зависимост, която проверяваме отново с "
                               "независими данни и по-строг контрол на грешките.\n\n")
                    .arg(i + 1);
        if (i % 25 == 0)
            text += QStringLiteral("| Величина | Стойност |\n|---|---|\n| T | %1 K |\n| p | %2 kPa |\n\n")
                        .arg(270 + i % 50)
                        .arg(100 + i % 7);
    }
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pandoc = QStandardPaths::findExecutable("pandoc");
    const QString soffice = QStandardPaths::findExecutable("soffice");
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pandoc.isEmpty() || soffice.isEmpty() || pdftotext.isEmpty()) {
        std::printf("needs pandoc, soffice (LibreOffice) and pdftotext on PATH\n");
        return 1;
    }

    // A DOCX of about 100 pages, its PDF, and a DOCX ten times as long.
    const auto makeDocx = [&](const QString& name, int paragraphs) {
        const QString md = dir.filePath(name + ".md");
        QFile file(md);
        file.open(QIODevice::WriteOnly);
        file.write(markdownBook(paragraphs).toUtf8());
        file.close();
        run(pandoc, {md, "-o", dir.filePath(name + ".docx")});
        return dir.filePath(name + ".docx");
    };
    const QString pagesDocx = makeDocx("pages", 1150);
    qputenv("HOME", dir.path().toLocal8Bit()); // a throw-away LibreOffice profile
    run(soffice, {"--headless", "--convert-to", "pdf", "--outdir", dir.path(), pagesDocx});
    const QString pdf = dir.filePath("pages.pdf");
    const QString largeDocx = makeDocx("large", 5000);
    QByteArray info;
    run("pdfinfo", {pdf}, &info);
    const qsizetype at = info.indexOf("Pages:") + 6;
    const QByteArray pages = info.mid(at, info.indexOf('\n', at) - at).trimmed();

    const int runs = 7;
    qsizetype ours = 0;
    qsizetype theirs = 0;
    const double pdfOurs = medianMs(runs, [&] { ours = FileText::extract(pdf, 0).text.size(); });
    const double pdfTool = medianMs(runs, [&] {
        QByteArray out;
        run(pdftotext, {"-layout", "-enc", "UTF-8", pdf, "-"}, &out);
        theirs = QString::fromUtf8(out).size();
    });
    std::printf("PDF, %s pages (%lld KiB):\n", pages.constData(), QFile(pdf).size() / 1024);
    std::printf("  FileText::extract  %8.1f ms  %lld characters\n", pdfOurs, (long long)ours);
    std::printf("  pdftotext -layout  %8.1f ms  %lld characters\n", pdfTool, (long long)theirs);
    std::printf("  ratio              %8.2f\n", pdfOurs / pdfTool);
    const double loadOnly = medianMs(runs, [&] {
        QPdfDocument document;
        document.load(pdf);
    });
    std::printf("  (of which Qt PDF loading %.1f ms)\n", loadOnly);

    const double docxOurs = medianMs(runs, [&] { ours = FileText::extract(largeDocx, 0).text.size(); });
    const double docxTool = medianMs(runs, [&] {
        QByteArray out;
        run(pandoc, {"-t", "plain", largeDocx}, &out);
        theirs = QString::fromUtf8(out).size();
    });
    std::printf("DOCX (%lld KiB):\n", QFile(largeDocx).size() / 1024);
    std::printf("  FileText::extract  %8.1f ms  %lld characters\n", docxOurs, (long long)ours);
    std::printf("  pandoc -t plain    %8.1f ms  %lld characters\n", docxTool, (long long)theirs);
    std::printf("  ratio              %8.2f\n", docxOurs / docxTool);
    return 0;
}
