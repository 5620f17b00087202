#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <atomic>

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

    // The largest file read whole into memory (PDF files are read by other
    // programs, page by page).
    static constexpr qint64 maxFileBytes = 128ll * 1024 * 1024;
    // Deeper XML elements end a walk: the reader keeps every open element,
    // and a few kilobytes of tags nested millions deep would take hundreds of
    // megabytes.
    static constexpr int maxXmlDepth = 4096;
    // The longest title kept from a document's metadata.
    static constexpr qsizetype maxTitleChars = 4096;
    // The most characters a reader produces for one file, cut or not.
    static constexpr qint64 maxTextChars = 64ll * 1024 * 1024;

    // How far a walk over a document part may go, and why it ended early.
    struct Walk {
        qint64 maxChars = 0;                     // stop once the text passes this (above 0)
        const std::atomic<bool>* stop = nullptr; // stop as soon as this is set
        bool tooDeep = false;                    // out: elements nested past maxXmlDepth
        bool overBounds = false;                 // out: an element past XmlPartGuard's bounds
        bool badEncoding = false;                // out: a part XmlPartGuard refused for its encoding
        bool cut = false;                        // out: the text reached its bound
        bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
    };

    static const QSet<QString>& plainSuffixes();
    static bool supported(const QString& suffix);

    // maxChars above 0 cuts the text to that many characters. A set stop
    // flag ends the reading at once (outside programs are killed) with the
    // error FileTextMessages::stopped.
    static Result extract(const QString& path, qint64 maxChars, const std::atomic<bool>* stop = nullptr);

    static QString decodeText(const QByteArray& bytes);
    static bool looksBinary(const QByteArray& bytes);

    // The format walkers: the readable text of one document part.
    static QString docxText(const QByteArray& documentXml);
    static QString odtText(const QByteArray& contentXml);
    static QString elementText(const QByteArray& xml, const QString& qualifiedName);
    static QString xlsxText(ZipArchive& archive);
    // The same over a part read as a stream, within the walk's bounds: a huge
    // part costs no more than the cut.
    static QString docxText(QIODevice* documentXml, Walk& walk);
    static QString odtText(QIODevice* contentXml, Walk& walk);
    static QString elementText(QIODevice* xml, const QString& qualifiedName, Walk& walk);
    static QString xlsxText(ZipArchive& archive, Walk& walk);
    // A set stop flag ends these walks early (the text is then not whole).
    static QString rtfText(const QByteArray& bytes, const std::atomic<bool>* stop = nullptr);
    static QString htmlText(const QByteArray& bytes);
    // The same, letting go of the bytes once they are decoded, and of an
    // already decoded page (htmlPageText): a large page is never held twice.
    static QString htmlText(QByteArray&& bytes, const std::atomic<bool>* stop = nullptr);
    static QString htmlPageText(QString page, const std::atomic<bool>* stop = nullptr);

    // A title as documents keep it: at most maxTitleChars, simplified.
    static QString titleOf(QStringView raw);

    static void closeCell(QString& text);
    static void closeRow(QString& text);

    // Line ends to "\n", no blanks at line ends, at most one empty line in a
    // row, trimmed.
    static QString cleanUp(QString text);
};
