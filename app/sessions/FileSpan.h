#pragma once

#include <QtGlobal>

namespace SessionsFile {

// Where one session's text lies in a file.
struct Span {
    qint64 offset = -1;
    qint64 length = 0;
    bool isValid() const { return offset >= 0; }
};

} // namespace SessionsFile
