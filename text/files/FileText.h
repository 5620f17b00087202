#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

class QIODevice;
class ZipArchive;

// Plain text (and a title, where the format keeps one) of an attached file,
// ready for a model prompt. Never throws: every problem is a message in the
// result.
class FileText
{
public:
    struct Result {
        QString text;
        QString title;
        QString error;
        bool truncated = false;
    };

    FileText() = delete;

    // The largest file read whole into memory (PDF files are paged by Qt PDF).
    static constexpr qint64 maxFileBytes = 128ll * 1024 * 1024;

    static const QSet<QString>& plainSuffixes();
    static bool supported(const QString& suffix);

    // maxChars above 0 cuts the text to that many characters.
    static Result extract(const QString& path, qint64 maxChars);

    static QString decodeText(const QByteArray& bytes);
    static bool looksBinary(const QByteArray& bytes);

    // The format walkers: the readable text of one document part.
    static QString docxText(const QByteArray& documentXml);
    static QString odtText(const QByteArray& contentXml);
    static QString elementText(const QByteArray& xml, const QString& qualifiedName);
    static QString xlsxText(ZipArchive& archive);
    // The same over a part read as a stream, stopping once the text has
    // passed maxChars (above 0): a huge part costs no more than the cut.
    static QString docxText(QIODevice* documentXml, qint64 maxChars);
    static QString odtText(QIODevice* contentXml, qint64 maxChars);
    static QString xlsxText(ZipArchive& archive, qint64 maxChars);
    static QString rtfText(const QByteArray& bytes);
    static QString htmlText(const QByteArray& bytes);
    // The same, letting go of the bytes once they are decoded, and of an
    // already decoded page (htmlPageText): a large page is never held twice.
    static QString htmlText(QByteArray&& bytes);
    static QString htmlPageText(QString page);

    static void closeCell(QString& text);
    static void closeRow(QString& text);

    // Line ends to "\n", no blanks at line ends, at most one empty line in a
    // row, trimmed.
    static QString cleanUp(QString text);
};
