#include "services/settings/MachineId.h"

#include "services/files/FileHandle.h"
#include "services/settings/SettingsMessages.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace MachineId {

namespace {

// As much of a file as QSysInfo takes for the id: 32 hex digits, the line
// feed after them left out.
constexpr qsizetype idBytes = 32;

QByteArray& standIn()
{
    static QByteArray id;
    return id;
}

Sources& sources()
{
    static Sources current = systemSources();
    return current;
}

// What one file of the id gave.
struct FileRead {
    enum Found { Id, Absent, Failed };
    Found found = Absent;
    QByteArray id;
    int error = 0; // Absent: why, when the system said; Failed: why
};

FileRead readFile(const QString& path)
{
    const FileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? FileRead::Absent : FileRead::Failed, {}, error};
    }
    QByteArray id(idBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < idBytes) {
        const ssize_t n = ::read(file.fd(), id.data() + got, size_t(idBytes - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // A folder at the name keeps no id; any other error is the disk's now.
            const int error = errno;
            return {error == EISDIR ? FileRead::Absent : FileRead::Failed, {}, error};
        }
        if (n == 0)
            break;
        got += n;
    }
    id.truncate(got);
    return {id.isEmpty() ? FileRead::Absent : FileRead::Id, id, 0};
}

// What a file of the id holds when it holds one: not nothing, nor the word
// the system keeps there until it makes the id.
bool isId(const QByteArray& bytes)
{
    const QByteArray text = bytes.trimmed();
    return !text.isEmpty() && text != "uninitialized";
}

Read failed(const QString& path, int error)
{
    Read read;
    read.file = path;
    read.errorNumber = error;
    read.error = SettingsMessages::readError(error);
    return read;
}

} // namespace

const Sources& systemSources()
{
    static const Sources system{
        {QStringLiteral("/var/lib/dbus/machine-id"), QStringLiteral("/usr/local/var/lib/dbus/machine-id")},
        QStringLiteral("/etc/machine-id")};
    return system;
}

Read read()
{
    if (!standIn().isEmpty())
        return {standIn()};
    const Sources& from = sources();
    QString path = from.dbus.value(0);
    FileRead dbus = path.isEmpty() ? FileRead() : readFile(path);
    if (dbus.found == FileRead::Absent && dbus.error == ENOENT && from.dbus.size() > 1) {
        path = from.dbus.at(1);
        dbus = readFile(path);
    }
    if (dbus.found == FileRead::Failed)
        return failed(path, dbus.error);
    if (dbus.found == FileRead::Id && isId(dbus.id))
        return {dbus.id};
    if (from.standard.isEmpty())
        return {};
    const FileRead standard = readFile(from.standard);
    if (standard.found == FileRead::Failed)
        return failed(from.standard, standard.error);
    return {isId(standard.id) ? standard.id : QByteArray()};
}

QList<QByteArray> others(const QByteArray& current)
{
    if (!standIn().isEmpty())
        return {};
    const Sources& from = sources();
    QList<QByteArray> ids;
    for (const QString& path : from.dbus + QStringList{from.standard}) {
        if (path.isEmpty())
            continue;
        if (const FileRead file = readFile(path); file.found == FileRead::Id)
            ids.append(file.id);
    }
    ids.append(QByteArray());
    QList<QByteArray> offered;
    for (const QByteArray& id : std::as_const(ids)) {
        if (id != current && !offered.contains(id))
            offered.append(id);
    }
    return offered;
}

void setSources(const Sources& replacement)
{
    sources() = replacement;
}

void replace(const QByteArray& id)
{
    standIn() = id;
}

} // namespace MachineId
