#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// A throw-away home for one test: standard locations in test mode below a
// temporary folder, settings as INI files there, and environment variables
// set for the test's lifetime and restored afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Sets (or, with a null value, unsets) an environment variable until the
    // fixture ends.
    void setEnv(const char* name, const QByteArray& value);
    void unsetEnv(const char* name);

private:
    QTemporaryDir m_dir;
    QHash<QByteArray, std::pair<bool, QByteArray>> m_saved;
};
