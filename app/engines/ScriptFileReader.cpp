/*
 * Adapts the file-text extractor to the reader type a scripted run expects, moving text, title and
 * error across and copying the truncation flag.
 */
#include "app/engines/ScriptFileReader.h"

#include "text/files/FileText.h"

namespace ScriptFileReader {

Script::FileContent read(const QString& absolutePath, qint64 maxChars, const std::atomic<bool>* stop)
{
    FileText::Result result = FileText::extract(absolutePath, maxChars, stop);
    return Script::FileContent{std::move(result.text), std::move(result.title), std::move(result.error),
                               result.truncated};
}

} // namespace ScriptFileReader
