#include "app/scripts/ScriptStore.h"

#include "script/library/DataTableMessages.h"
#include "script/library/DataTableText.h"
#include "text/files/FileText.h"
#include "text/files/RegularFile.h"

#include <QFile>
#include <QFileInfo>

QString ScriptStore::readDataFile(const QUrl& url, QString* name, QString* error)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (name)
        *name = QFileInfo(path).fileName();
    // Never a FIFO or a device: the first would hold the window until a
    // writer comes, the second (/dev/zero) would be read without end.
    QFile file;
    if (!RegularFile::open(file, path)) {
        if (error)
            *error = RegularFile::kindOf(path) == RegularFile::Kind::Special
                ? Script::DataTableMessages::notRegular
                : Script::DataTableMessages::cannotOpen;
        return QString();
    }
    if (file.size() > Script::DataTableLimits::fileBytes) {
        if (error)
            *error = Script::DataTableMessages::fileTooLarge;
        return QString();
    }
    // UTF-8, or Windows-1251 by the program's own byte table when the bytes
    // are not UTF-8, as for every attached file.
    return FileText::decodeText(file.readAll());
}

QVariantMap ScriptStore::describeData(const QUrl& url) const
{
    QString name;
    QString error;
    const QString text = readDataFile(url, &name, &error);
    Script::DataTableText::Table table;
    if (error.isEmpty() && Script::DataTableText::read(text, &table, &error)) {
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("name"), name},
                {QStringLiteral("rows"), int(table.rows.size())},
                {QStringLiteral("columns"), table.columns},
                {QStringLiteral("error"), QString()}};
    }
    return {{QStringLiteral("ok"), false}, {QStringLiteral("name"), name}, {QStringLiteral("error"), error}};
}
