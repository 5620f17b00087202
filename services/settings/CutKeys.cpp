#include "services/settings/CutKeys.h"

#include "services/files/FileHandle.h"
#include "services/files/FolderAccess.h"
#include "services/settings/KeyFiles.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CutKeys {

namespace {

QString cutPrefix()
{
    return QString::fromLatin1(KeyFiles::keysName + KeyFiles::cutMark);
}

// The time a cut file was kept, then its number within that second
// (KeptAside's "-2", "-3", ...): newer files sort later.
std::pair<QString, int> ageOf(const QString& name)
{
    const QString rest = name.mid(cutPrefix().size());
    const qsizetype dash = rest.indexOf(u'-', 9);
    if (dash < 0)
        return {rest, 1};
    return {rest.left(dash), rest.mid(dash + 1).toInt()};
}

// Whether each key of `other`, and each record of it that does not open,
// is in one of `kept`.
bool heldByAny(const QList<SecretStore::Holding>& kept, const SecretStore::Holding& other)
{
    if (other.unknown)
        return false;
    const auto inOne = [&kept](auto member, const QString& name, const QString& text) {
        return std::any_of(kept.cbegin(), kept.cend(), [&](const SecretStore::Holding& holding) {
            const auto& map = holding.*member;
            return map.contains(name) && map.value(name) == text;
        });
    };
    for (auto it = other.keys.cbegin(); it != other.keys.cend(); ++it) {
        if (!inOne(&SecretStore::Holding::keys, it.key(), it.value()))
            return false;
    }
    for (auto it = other.unopened.cbegin(); it != other.unopened.cend(); ++it) {
        if (!inOne(&SecretStore::Holding::unopened, it.key(), it.value()))
            return false;
    }
    return true;
}

} // namespace

bool isCutName(QStringView name)
{
    return name.startsWith(cutPrefix()) && name.size() > cutPrefix().size();
}

KeptAside::Kept keep(const QString& folder, const QByteArray& name)
{
    const QString keys = folder + u'/' + QString::fromLatin1(KeyFiles::keysName);
    return KeptAside::move(
        folder + u'/' + QFile::decodeName(name),
        KeptAside::stem(keys, QString::fromLatin1(KeyFiles::cutMark), QDateTime::currentDateTime()));
}

void prune(int at, const SecretStore::Holding& keys, const QStringList& keptNow)
{
    QStringList names;
    FolderAccess::eachName(at, [&names](const char* name) {
        const QString decoded = QFile::decodeName(name);
        if (isCutName(decoded))
            names.append(decoded);
    });
    if (names.isEmpty())
        return;
    // The files kept just now are the newest whatever their names: a name
    // freed in the series earlier is taken again.
    std::sort(names.begin(), names.end(), [&keptNow](const QString& a, const QString& b) {
        const bool aNow = keptNow.contains(a);
        const bool bNow = keptNow.contains(b);
        return aNow != bNow ? aNow : ageOf(a) > ageOf(b);
    });
    QByteArrayList files;
    QStringList own;
    for (const QString& name : std::as_const(names)) {
        QByteArray bytes;
        if (KeyFiles::read(at, QFile::encodeName(name), &bytes).kind == KeyFiles::Kind::Own) {
            files.append(bytes);
            own.append(name);
        }
    }
    QList<SecretStore::Holding> holdings;
    if (SecretStore::holdingsOf(files, &holdings).cause != SecretStore::Unreadable::None)
        return;
    // Newest first: of cut files that hold the same keys, the newest stays.
    QList<SecretStore::Holding> kept{keys};
    for (qsizetype i = 0; i < own.size(); ++i) {
        const QByteArray name = QFile::encodeName(own[i]);
        if (heldByAny(kept, holdings[i])) {
            ::unlinkat(at, name.constData(), 0);
            continue;
        }
        kept.append(holdings[i]);
        // Weighed against keys.dat as it is now (see weighedSince).
        const FileHandle file(::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.isOpen())
            ::futimens(file.fd(), nullptr);
    }
}

bool weighedSince(int at, const QByteArrayList& names)
{
    struct stat keys;
    if (::fstatat(at, KeyFiles::keysName.constData(), &keys, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    const auto later = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
    };
    for (const QByteArray& name : names) {
        struct stat cut;
        if (::fstatat(at, name.constData(), &cut, AT_SYMLINK_NOFOLLOW) == 0
            && !later(cut.st_mtim, keys.st_mtim))
            return false;
    }
    return true;
}

} // namespace CutKeys
