#pragma once

#include "script/interpreter/Value.h"
#include "script/library/MappedFile.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace Script {

// Every result that reached a scripted run from outside, with the run's seed,
// date and usage, in one JSON-lines file per session, so that a resumed run
// replays instead of paying again. An empty path keeps it in memory only.
//
// Lines: {"date","seed"} (the seed as a decimal string), {"k","r"} (a call key
// and its encoded result), {"meta"} (the usage counters). Each line reaches
// the operating system before the result it records is used, so a killed
// process loses at most the line being written; that torn line is dropped at
// the next load and the next append starts on a fresh line. A line that is
// not whole (torn, then followed by later lines) or whose result cannot be
// read back is no entry: its call is made again.
//
// Threads: find, record, prune, clear, meta, setMeta and size lock; the
// constructor runs before any other thread sees the journal.
class Journal
{
public:
    explicit Journal(const QString& path);

    void load();
    void start();
    // Appends one line; the caller holds the lock or is the only user.
    bool append(const QJsonObject& line);
    // The same for a line already written out, with its line feed.
    bool append(QByteArray bytes);
    bool rewrite() const;

    bool find(const QString& key, Value* out);
    // Stores the result and appends its line; with `meta`, also the usage
    // that includes it, in the same write, when it differs from the last.
    void record(const QString& key, const Value& value, const QVariantMap* meta = nullptr);
    void prune();
    void clear();

    QVariantMap meta() const;
    void setMeta(const QVariantMap& meta);
    int size() const;

    quint64 seed() const { return m_seed; }
    QDate date() const { return m_date; }
    const QString& path() const { return m_path; }

    // What load found wrong with the file (a torn last line), empty when nothing.
    QString loadProblem() const { return m_loadProblem; }
    // The first write that failed since the last call, then empty again.
    QString takeWriteError();

    // The usage counters of the last whole meta line of the file at `path`,
    // read without opening the journal (which may write); empty when none.
    static QVariantMap lastMeta(const QString& path);

    static QJsonValue toJson(const Value& value);
    static Value fromJson(const QJsonValue& json);
    // The same read straight from JSON text; false, with `out` untouched, for
    // text that is not one JSON value.
    static bool decode(QByteArrayView json, Value* out);
    // 40 lower-case hex digits of SHA-1 over the encoded arguments as one
    // compact JSON array, followed by the UTF-8 of `extra`.
    static QByteArray hash(const std::vector<Value>& args, const QString& extra);

private:
    void noteWriteError(const QString& error) const;

    QString m_path;
    mutable QMutex m_mutex;
    // Each entry's whole line as written; the result is parsed from it at
    // every lookup, so a load only checks that each line is whole.
    QHash<QString, QByteArray> m_entries;
    // The file as loaded; entries read from it point into it.
    std::shared_ptr<const MappedFile> m_loaded;
    QSet<QString> m_used;
    QVariantMap m_meta;
    quint64 m_seed = 0;
    QDate m_date;
    // The file ends inside a line: the next append begins with a line feed.
    bool m_openLine = false;
    QString m_loadProblem;
    mutable QMutex m_errorMutex;
    mutable QString m_writeError;
};

} // namespace Script
