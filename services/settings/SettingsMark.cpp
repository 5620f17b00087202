#include "services/settings/SettingsMark.h"

#include "services/providers/ProviderTable.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace SettingsMark {

namespace {

// Shorter than the shortest piece of a record a damaged keys.dat is
// searched for (16 characters), so no salvage takes it for one; 60 bits
// tell two saves apart.
constexpr qsizetype markDigits = 15;

template <typename Lookup>
QString digestOf(Lookup lookup)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& key : savedKeys()) {
        QString value;
        const bool present = lookup(key, &value);
        // Each key, whether it is there, and its text, told apart by NULs.
        QByteArray field = key.toUtf8();
        field += '\0';
        field += present ? '1' : '0';
        field += value.toUtf8();
        field += '\0';
        hash.addData(field);
    }
    return QString::fromLatin1(hash.result().toHex().left(markDigits));
}

} // namespace

const QStringList& savedKeys()
{
    static const QStringList keys = [] {
        QStringList all{providerKey};
        for (const QString& p : ProviderTable::modelIds())
            all << modelKey + p << fastModelKey + p;
        return all;
    }();
    return keys;
}

QString of(const SettingsFile::Values& values)
{
    return digestOf([&values](const QString& key, QString* value) {
        const auto it = values.constFind(key);
        if (it == values.cend())
            return false;
        *value = it.value();
        return true;
    });
}

QString ofFile()
{
    const QSettings settings;
    return digestOf([&settings](const QString& key, QString* value) {
        if (!settings.contains(key))
            return false;
        *value = settings.value(key).toString();
        return true;
    });
}

QString in(const QByteArray& keyFile)
{
    return QJsonDocument::fromJson(keyFile).object().value(member).toString();
}

} // namespace SettingsMark
