#include "app/engines/ScriptFileReader.h"

#include "text/files/FileText.h"

namespace ScriptFileReader {

Script::FileContent read(const QString& absolutePath, qint64 maxChars)
{
    FileText::Result result = FileText::extract(absolutePath, maxChars);
    return Script::FileContent{std::move(result.text), std::move(result.title), std::move(result.error),
                               result.truncated};
}

} // namespace ScriptFileReader
