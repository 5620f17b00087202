#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace Script {

// The text of an attached file, as the application's file-text extractor
// gives it. The runtime cannot reach that extractor itself, so the session
// hands a reader in (see ScriptServices::Config::readFile).
struct FileContent {
    QString text;
    QString title; // the document's own title, where the format keeps one
    QString error; // why the file was not read, or not read whole; empty when it was
    bool truncated = false;
};

// Reads the file at an absolute path, at most maxChars characters of text.
// Never throws; runs on the run's threads, possibly several at once. Once
// `stop` (the run's stop flag, never null) is set it returns at once, with
// an error.
using FileReader =
    std::function<FileContent(const QString& absolutePath, qint64 maxChars, const std::atomic<bool>* stop)>;

} // namespace Script
