#pragma once

#include <QString>

// A full disk for one test: the test function (with its data row) runs
// again in a child process with a mount namespace of its own, where it
// mounts a small tmpfs over a folder and fills it to the last byte. Needs
// root; the parent says why it could not, for the test to skip.
//
//     if (!FullDisk::inChild()) {
//         QString skipped;
//         const QString failed = FullDisk::runChild(__FILE__, &skipped);
//         if (!skipped.isEmpty())
//             QSKIP(qPrintable(skipped));
//         QVERIFY2(failed.isEmpty(), qPrintable(failed));
//         return;
//     }
//     QVERIFY(FullDisk::mount(folder));
//     ... the files as they were ...
//     QVERIFY(FullDisk::fill(folder));
//     ... the saves that must fail ...
namespace FullDisk {

bool inChild();

// Empty when the child passed, else its output; `skipped` says why no
// child could run (and the output is then empty).
QString runChild(const char* sourceFile, QString* skipped);

// In the child: `folder` becomes an empty tmpfs of 2 MiB.
bool mount(const QString& folder);
// Writes a file into the disk of `folder` until not one byte more fits.
bool fill(const QString& folder);

} // namespace FullDisk
