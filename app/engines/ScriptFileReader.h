#pragma once

#include "script/runtime/FileReader.h"

// The file-text extractor as the reader of a scripted run's attached files.
// A scripted session sets it when it builds the run's services:
//     config.readFile = ScriptFileReader::read;
namespace ScriptFileReader {

// FileText::extract of the file, bounded to maxChars and ended early by the
// run's stop flag; never throws.
Script::FileContent read(const QString& absolutePath, qint64 maxChars, const std::atomic<bool>* stop);

} // namespace ScriptFileReader
