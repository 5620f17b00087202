#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>

// The update channel: where the manifest lies, what it says, and how
// versions compare.
namespace Update {

// A published version as the manifest describes it.
struct Info {
    QString version;
    QUrl file;      // absolute address of the installer
    QString sha256; // 64 lower-case hex digits
    QString notes;  // Markdown with math

    // A version, an installer address and a well-formed digest.
    bool isValid() const;
};

// The platform folder of the channel: "mac" on macOS, "linux" here.
QString platform();
// The channel's base address when none is given.
QUrl defaultBase();
QUrl manifestUrl(const QUrl& base);
// A valid record, or the empty one.
Info parseManifest(const QByteArray& text, const QUrl& manifestUrl);
bool isNewer(const QString& candidate, const QString& current);
// Lower-case hex SHA-256 of a file, empty when it cannot be read.
QString fileSha256(const QString& path);
bool isSha256Hex(const QString& text);
// Updates travel over HTTPS only, unless a local channel was set for testing.
bool transportAllowed(const QUrl& url);

} // namespace Update

Q_DECLARE_METATYPE(Update::Info)
