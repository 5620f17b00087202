#pragma once

#include "app/sessions/FileSpan.h"
#include "services/files/FileHandle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The texts of the sessions that wait shelved, in a file of the program's
// own beside sessions.json that has no name: no other program can change
// it, and it goes with the process however that ends. sessions.json itself
// may be emptied, changed or removed by another program at any moment, and
// a shelved session's text is nowhere else. Used on one thread at a time.
class HeldTexts
{
public:
    // A new, empty file in the folder of `path` (so that copies from the
    // file there can share its blocks). False when none can be made.
    bool open(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    int fd() const { return m_file.fd(); }
    qint64 size() const { return m_size; }

    // Each appends and says where it lies; an invalid span, and nothing
    // added, when the disk takes no more.
    SessionsFile::Span append(QByteArrayView text);
    // Copied by the system from `span` of the open file `fd`.
    SessionsFile::Span appendFrom(int fd, SessionsFile::Span span);
    // All of the open file `fd`, while nothing is held yet: then the spans
    // of that file are spans here.
    bool appendWhole(int fd);

    // The text at `span`; empty when it cannot be read.
    QByteArray read(SessionsFile::Span span) const;

private:
    SessionsFile::Span added(qint64 from, int error);

    FileHandle m_file;
    qint64 m_size = 0;
};
