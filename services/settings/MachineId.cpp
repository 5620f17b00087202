#include "services/settings/MachineId.h"

#include "services/settings/SettingsMessages.h"

#include <QSysInfo>

#include <cerrno>

namespace MachineId {

namespace {

QByteArray& standIn()
{
    static QByteArray id;
    return id;
}

} // namespace

Read read()
{
    if (!standIn().isEmpty())
        return {standIn(), {}};
    // Qt reads the id from a file and leaves the error of a failed open or
    // read in errno; nothing else it calls sets it.
    errno = 0;
    const QByteArray id = QSysInfo::machineUniqueId();
    const int error = errno;
    if (!id.isEmpty())
        return {id, {}};
    if (error == ENOENT)
        return {{}, QStringLiteral("системата не го съхранява")};
    if (error == 0)
        return {{}, QStringLiteral("системата не го даде")};
    return {{}, SettingsMessages::readError(error)};
}

void replace(const QByteArray& id)
{
    standIn() = id;
}

} // namespace MachineId
