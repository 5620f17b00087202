#pragma once

#include "services/files/FileHandle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

// A file of the program replaced whole. What is written goes to a new
// temporary file beside it ("<name>.XXXXXX", made exclusively and never
// through a link, 0600); every write and the sync to the disk are checked,
// and only then is it renamed over the old file and the folder synced. A
// failure at any step leaves the old file as it was and removes the
// temporary one. (Qt's save file reports success for a small file whose
// writing failed on a full disk; this never does.) Below the data folder
// the folder is reached as FolderAccess allows. Used on one thread.
class AtomicFile : public QIODevice
{
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile() override;

    const QString& fileName() const { return m_path; }

    // Makes the temporary file; only WriteOnly. False with errorString() set.
    bool open(OpenMode mode = WriteOnly) override;
    // Appends `length` bytes from `offset` of the open file `fd`, copied by
    // the system without passing through this program's memory.
    bool copyFrom(int fd, qint64 offset, qint64 length);
    // Writes what is still buffered, syncs, renames over the old file and
    // syncs the folder. False when the old file is still in place.
    bool commit();
    // Drops what was written; the old file stays.
    void cancel();
    // After a commit: the new file, open for reading as it was committed,
    // whatever later happens at its name.
    FileHandle takeCommitted() { return std::move(m_committed); }

    bool isSequential() const override { return true; }

    // Replaces the file with `bytes`: empty on success, else why not.
    static QString replace(const QString& path, QByteArrayView bytes);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    bool fail(const QString& error);
    bool writeOut(const char* data, qint64 length);
    bool flushBuffer();
    void removeTemporary();

    QString m_path;
    QByteArray m_name;      // the target's, in its folder
    QByteArray m_temporary; // the temporary file's, while there is one
    FileHandle m_folder;
    FileHandle m_file;
    FileHandle m_committed;
    QByteArray m_buffer;
    bool m_failed = false;
};
