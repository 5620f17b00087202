#pragma once

// Small scripts of the library tests: a method that includes a function
// library and a task, and a second library that includes the first back.

#include "script/library/ScriptLibrary.h"

#include <QDateTime>
#include <QFile>
#include <QString>

namespace LibraryFixtures {

inline QString read(const QString& name)
{
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/tests/script/library/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing: %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

inline const QString methodId = QStringLiteral("builtin:metod-s-zadacha");
inline const QString functionsId = QStringLiteral("builtin:funkcii-proba");
inline const QString moreFunctionsId = QStringLiteral("builtin:funkcii-oshte");
inline const QString taskId = QStringLiteral("builtin:zadacha-opashka");

// The four fixtures as built-in scripts.
inline void addBuiltins(Script::ScriptLibrary& library)
{
    library.addBuiltin(methodId, read(QStringLiteral("metod-s-zadacha.txt")));
    library.addBuiltin(functionsId, read(QStringLiteral("funkcii-proba.txt")));
    library.addBuiltin(moreFunctionsId, read(QStringLiteral("funkcii-oshte.txt")));
    library.addBuiltin(taskId, read(QStringLiteral("zadacha-opashka.txt")));
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A user script with the given text.
inline QString addUser(Script::ScriptLibrary& library, const QString& text)
{
    const QString id = library.create();
    library.setText(id, text);
    return id;
}

// A user script whose text changes `times` times, each change a new "ЛОГ n"
// line; with no version interval every earlier text is kept.
inline QString editedScript(Script::ScriptLibrary& library, const QString& name, int times)
{
    library.setVersionInterval(0);
    const QString id = library.create();
    for (int n = 1; n <= times; ++n)
        library.setText(id, QStringLiteral("МЕТОД „%1“\n\nЛОГ %2\n").arg(name).arg(n));
    return id;
}

// A clock the test moves by hand.
struct ManualClock {
    QDateTime time = QDateTime(QDate(2025, 3, 1), QTime(9, 15, 30, 120), Qt::UTC);

    void install(Script::ScriptLibrary& library)
    {
        library.setClock([this] { return time; });
    }
    void advance(int seconds) { time = time.addSecs(seconds); }
};

} // namespace LibraryFixtures
