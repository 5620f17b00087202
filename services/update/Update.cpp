#include "services/update/Update.h"

#include "services/http/Endpoints.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace Update {

namespace {

const QString basePath = QStringLiteral("/updates/velmora");

// The leading run of dotted numbers, as digit strings without leading zeros
// and without trailing zero numbers; compared as text, so no size overflows.
bool readVersion(const QString& text, QStringList* out)
{
    static const QRegularExpression leading(QStringLiteral("^\\d+(\\.\\d+)*"));
    const QRegularExpressionMatch match = leading.match(text);
    if (!match.hasMatch())
        return false;
    QStringList numbers = match.captured(0).split(u'.');
    for (QString& n : numbers) {
        while (n.size() > 1 && n.startsWith(u'0'))
            n.remove(0, 1);
    }
    while (!numbers.isEmpty() && numbers.last() == u"0")
        numbers.removeLast();
    *out = numbers;
    return true;
}

int compareNumber(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

bool Info::isValid() const
{
    return !version.isEmpty() && file.isValid() && sha256.size() == 64;
}

bool isSha256Hex(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

QString platform()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("mac");
#else
    return QStringLiteral("linux");
#endif
}

QUrl defaultBase()
{
    return QUrl(Endpoints::updateRoot() + basePath);
}

QUrl manifestUrl(const QUrl& base)
{
    // Joined as text: a root that does not parse keeps its words, for the
    // request to say what is wrong with it.
    const QString root =
        base.isValid() && !base.isEmpty() ? base.toString() : Endpoints::updateRoot() + basePath;
    return QUrl(root + u'/' + platform() + QStringLiteral("/manifest.txt"));
}

Info parseManifest(const QByteArray& text, const QUrl& manifestUrl)
{
    QString content = QString::fromUtf8(text);
    content.remove(QChar(0xFEFF));
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    Info info;
    QStringList notes;
    bool inNotes = false;
    for (const QString& line : content.split(u'\n')) {
        if (inNotes) {
            notes << line;
            continue;
        }
        if (line.trimmed() == u"notes:") {
            inNotes = true;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"version") {
            info.version = value;
        } else if (key == u"file") {
            // The installer always lies beside the manifest.
            if (value.contains(u'/') || value.contains(u'\\'))
                continue;
            const QUrl relative(QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
            info.file = manifestUrl.resolved(relative);
        } else if (key == u"sha256") {
            info.sha256 = value.toLower();
        }
    }
    info.notes = notes.join(u'\n').trimmed();
    // A digest that is not 64 hex digits could never verify an installer.
    if (!info.isValid() || !isSha256Hex(info.sha256))
        return {};
    return info;
}

bool isNewer(const QString& candidate, const QString& current)
{
    QStringList a;
    QStringList b;
    if (!readVersion(candidate, &a) || !readVersion(current, &b))
        return false;
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const int order = compareNumber(a.value(i, QStringLiteral("0")), b.value(i, QStringLiteral("0")));
        if (order != 0)
            return order > 0;
    }
    return false;
}

QString fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool transportAllowed(const QUrl& url)
{
    if (url.scheme() == u"https")
        return true;
    return !qEnvironmentVariable("QX_UPDATE_ROOT").trimmed().isEmpty();
}

} // namespace Update
