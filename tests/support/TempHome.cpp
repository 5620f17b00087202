#include "support/TempHome.h"

#include <QSettings>
#include <QStandardPaths>

TempHome::TempHome()
{
    setEnv("HOME", m_dir.path().toUtf8());
    setEnv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    setEnv("XDG_DATA_HOME", m_dir.filePath("data").toUtf8());
    setEnv("XDG_CACHE_HOME", m_dir.filePath("cache").toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

TempHome::~TempHome()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value().first)
            qputenv(it.key().constData(), it.value().second);
        else
            qunsetenv(it.key().constData());
    }
}

void TempHome::setEnv(const char* name, const QByteArray& value)
{
    if (!m_saved.contains(name))
        m_saved.insert(name, {qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, value);
}

void TempHome::unsetEnv(const char* name)
{
    if (!m_saved.contains(name))
        m_saved.insert(name, {qEnvironmentVariableIsSet(name), qgetenv(name)});
    qunsetenv(name);
}
