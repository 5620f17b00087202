#pragma once

#include "script/library/MappedFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace Script {

// One earlier text of a script.
struct ScriptVersion {
    QString text;
    QDateTime saved; // UTC: the `modified` time of that text when it was kept
};

// The earlier texts of a script, newest first. Loaded from scripts.json they
// stay as the file's bytes until something reads them: a library of many
// scripts opens without decoding thousands of old texts, and a save writes
// them back as they were read.
class ScriptVersions
{
public:
    ScriptVersions() = default;
    ScriptVersions(QList<ScriptVersion> list) : m_list(std::move(list)) {}
    // `count` versions as the JSON array `file[begin, end)`.
    static ScriptVersions undecoded(std::shared_ptr<const MappedFile> file, qsizetype begin, qsizetype end,
                                    int count);

    qsizetype size() const { return m_file ? m_count : m_list.size(); }
    bool isEmpty() const { return size() == 0; }
    const QList<ScriptVersion>& list() const;
    const ScriptVersion& at(qsizetype i) const { return list().at(i); }
    const ScriptVersion& first() const { return list().first(); }
    void prepend(ScriptVersion version);
    void removeLast();

    // The file's bytes of the still undecoded array; empty once decoded.
    QByteArrayView undecodedJson() const;

private:
    void decode() const;

    mutable QList<ScriptVersion> m_list;
    mutable std::shared_ptr<const MappedFile> m_file;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    int m_count = 0;
};

} // namespace Script
