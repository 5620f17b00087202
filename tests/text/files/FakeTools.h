#pragma once

#include "text/files/PdfText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <utility>

// (Header only: shared by the file-text tests.)
// Stand-ins for poppler's tools: a folder that becomes the whole search path,
// holding a shell script for each tool given, or the real tool (found on
// `realPath`, the search path the test began with) for an empty script.
namespace FakeTools {

// False when a real tool asked for is not installed.
inline bool install(const QString& bin, const QByteArray& realPath,
                    const QList<std::pair<QString, QByteArray>>& scripts)
{
    QDir(bin).removeRecursively();
    QDir().mkpath(bin);
    for (const auto& [name, body] : scripts) {
        const QString path = bin + u'/' + name;
        if (body.isEmpty()) {
            const QString real =
                QStandardPaths::findExecutable(name, QString::fromLocal8Bit(realPath).split(u':'));
            if (real.isEmpty() || !QFile::link(real, path))
                return false;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + "\n") < 0)
            return false;
        file.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", bin.toLocal8Bit());
    return true;
}

// One test's scratch folder; on its end the search path and the PDF reading
// bound are as the test found them.
struct Sandbox {
    QTemporaryDir dir;
    const QByteArray path = qgetenv("PATH");

    ~Sandbox()
    {
        qputenv("PATH", path);
        PdfText::setPdftotextTimeoutMs(120000);
    }
    bool install(const QList<std::pair<QString, QByteArray>>& scripts)
    {
        return FakeTools::install(dir.filePath(QStringLiteral("bin")), path, scripts);
    }
};

} // namespace FakeTools
