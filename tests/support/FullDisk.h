#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

// A disk that takes no more, three ways, one row of a table each: a write
// that fails, a sync that fails (FailingWrites), and a real full disk: the
// test function (with its data row) runs again in a child process with a
// mount namespace of its own, where it mounts a small tmpfs over a folder
// and fills it to the last byte. The last needs root; without it the row
// skips, saying why.
//
//     QFETCH(QString, disk);            // one of FullDisk::ways
//     FULL_DISK_ROW_IN_CHILD(disk);     // the parent's part of the tmpfs row ends here
//     QVERIFY(FullDisk::prepare(disk, folder));
//     ... the files as they were ...
//     QVERIFY(FullDisk::begin(disk, folder));
//     ... the saves that must fail ...
//     FullDisk::end();
namespace FullDisk {

inline const QStringList ways{QStringLiteral("a write fails"), QStringLiteral("the sync fails"),
                              QStringLiteral("full tmpfs")};

// The data of a test whose rows are the ways alone: a column "disk".
inline void addRows()
{
    QTest::addColumn<QString>("disk");
    for (const QString& disk : ways)
        QTest::newRow(qPrintable(disk)) << disk;
}

// For the tmpfs row, in the child: `folder` becomes an empty tmpfs.
bool prepare(const QString& disk, const QString& folder);
// From now on the disk of `folder` takes no more, as the row says.
bool begin(const QString& disk, const QString& folder);
// Writes succeed again (a full tmpfs stays full).
void end();
// Writes succeed again, and a full tmpfs at `folder` has room again: space
// freed while the program runs.
void makeRoom(const QString& folder);

bool inChild();

// Empty when the child passed, else its output; `skipped` says why no
// child could run (and the output is then empty).
QString runChild(const char* sourceFile, QString* skipped);

// In the child: `folder` becomes an empty tmpfs of 2 MiB.
bool mount(const QString& folder);
// In the child: `folder` becomes read-only as it is (a read-only mount of
// itself), until unmount.
bool mountReadOnly(const QString& folder);
void unmount(const QString& folder);
// Writes a file into the disk of `folder` until not one byte more fits.
bool fill(const QString& folder);

} // namespace FullDisk

// In the parent, the tmpfs row runs again as a child and the test function
// returns here with the child's verdict.
#define FULL_DISK_ROW_IN_CHILD(disk)                                                                           \
    do {                                                                                                      \
        if ((disk) == FullDisk::ways.last() && !FullDisk::inChild()) {                                       \
            QString skipped_;                                                                                 \
            const QString failed_ = FullDisk::runChild(__FILE__, &skipped_);                                  \
            if (!skipped_.isEmpty())                                                                          \
                QSKIP(qPrintable(skipped_));                                                                  \
            QVERIFY2(failed_.isEmpty(), qPrintable(failed_));                                                 \
            return;                                                                                           \
        }                                                                                                     \
    } while (false)
