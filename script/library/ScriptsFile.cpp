#include "script/library/ScriptsFile.h"

#include "script/library/JsonBytes.h"

namespace Script {
namespace ScriptsFile {

namespace {

QDateTime timeFrom(const QString& text)
{
    if (text.isEmpty())
        return QDateTime();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QString timeText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// A string member's value; other kinds of value give an empty text, as a
// missing member does.
bool readText(JsonBytes::Reader& reader, QString* out)
{
    if (reader.nextIs('"'))
        return reader.readString(out);
    out->clear();
    return reader.skipValue();
}

// The parts of a script the program writes, by what reading found of them.
struct Found {
    bool text = false;
    bool notUtf8 = false;
    bool modified = false;
    bool lastVersion = false;
    bool versions = false;
};

// False when the element is not JSON; `found` tells which parts were there
// as strings, and the versions as a list.
bool readEntry(JsonBytes::Reader& reader, const std::shared_ptr<const MappedFile>& file,
               ScriptLibrary::Entry* entry, Found* found)
{
    reader.enterObject();
    QString key;
    QString text;
    while (reader.nextKey(&key)) {
        bool ok = true;
        if (key == u"id") {
            ok = readText(reader, &entry->id);
        } else if (key == u"text") {
            found->text = reader.nextIs('"');
            ok = found->text ? reader.readString(&entry->text, &found->notUtf8)
                             : readText(reader, &entry->text);
        } else if (key == u"modified") {
            found->modified = reader.nextIs('"');
            ok = readText(reader, &text);
            entry->modified = timeFrom(text);
        } else if (key == u"lastVersion") {
            found->lastVersion = reader.nextIs('"');
            ok = readText(reader, &text);
            entry->lastVersion = timeFrom(text);
        } else if (key == u"versions" && reader.nextIs('[')) {
            found->versions = true;
            qsizetype begin = 0;
            qsizetype end = 0;
            ok = reader.skipValue(&begin, &end);
            int count = 0;
            JsonBytes::Reader elements(file->bytes().sliced(begin, end - begin));
            elements.enterArray();
            while (elements.nextElement() && elements.skipValue())
                ++count;
            entry->versions = ScriptVersions::undecoded(file, begin, end, count);
        } else {
            ok = reader.skipValue();
        }
        if (!ok)
            return false;
    }
    return !reader.failed();
}

void indent(QByteArray& out, int level)
{
    out.append(QByteArray(level * 4, ' '));
}

void appendMember(QByteArray& out, int level, const char* key, const QString& value, bool last = false)
{
    indent(out, level);
    out += '"';
    out += key;
    out += "\": ";
    JsonBytes::appendString(out, value);
    out += last ? "\n" : ",\n";
}

} // namespace

Verdict read(const std::shared_ptr<const MappedFile>& file, QList<ScriptLibrary::Entry>* entries,
             Skipped* skipped)
{
    Skipped passed;
    JsonBytes::Reader reader(file->bytes());
    if (!reader.enterObject())
        return Verdict::Damaged;
    double format = 0;
    QList<ScriptLibrary::Entry> read;
    QString key;
    bool members = false;
    bool listed = false;
    while (reader.nextKey(&key)) {
        members = true;
        if (key == u"format") {
            // Anything but a number reads as format 0: a damaged file either way.
            if (!reader.readNumber(&format))
                return Verdict::Damaged;
        } else if (key == u"scripts") {
            // A list of another kind holds scripts that cannot be read.
            if (!reader.nextIs('['))
                return Verdict::Damaged;
            listed = true;
            read.clear();
            passed = {};
            reader.enterArray();
            while (reader.nextElement()) {
                if (!reader.nextIs('{')) {
                    if (!reader.skipValue())
                        return Verdict::Damaged;
                    ++passed.notObjects;
                    continue;
                }
                ScriptLibrary::Entry entry;
                Found found;
                if (!readEntry(reader, file, &entry, &found))
                    return Verdict::Damaged;
                if (!found.text) {
                    ++passed.textsUnread;
                    continue;
                }
                if (!found.modified || !found.lastVersion || !found.versions)
                    ++passed.partsUnread;
                if (found.notUtf8)
                    ++passed.textsNotUtf8;
                read.append(std::move(entry));
            }
        } else if (!reader.skipValue()) {
            return Verdict::Damaged;
        }
    }
    if (reader.failed() || !reader.atEnd())
        return Verdict::Damaged;
    if (!members) { // {}: nothing kept yet
        entries->clear();
        if (skipped)
            *skipped = {};
        return Verdict::Read;
    }
    const qint64 version = qint64(format);
    if (version != 1)
        return version >= 2 ? Verdict::Newer : Verdict::Damaged;
    if (!listed)
        return Verdict::Damaged;
    *entries = std::move(read);
    if (skipped)
        *skipped = passed;
    return Verdict::Read;
}

QList<ScriptVersion> readVersions(QByteArrayView json)
{
    QList<ScriptVersion> versions;
    JsonBytes::Reader reader(json);
    reader.enterArray();
    while (reader.nextElement()) {
        ScriptVersion version;
        if (reader.nextIs('{')) {
            reader.enterObject();
            QString key;
            QString saved;
            while (reader.nextKey(&key)) {
                if (key == u"text")
                    readText(reader, &version.text);
                else if (key == u"saved" && readText(reader, &saved))
                    version.saved = timeFrom(saved);
                else
                    reader.skipValue();
            }
        } else {
            reader.skipValue();
        }
        versions.append(std::move(version));
    }
    return versions;
}

bool write(QIODevice& device, const QList<ScriptLibrary::Entry>& entries)
{
    // Small pieces gathered, the kept versions written straight from the old file.
    QByteArray out = "{\n    \"format\": 1,\n    \"scripts\": [";
    auto flush = [&device, &out] {
        const bool ok = device.write(out) == out.size();
        out.clear();
        return ok;
    };
    bool firstEntry = true;
    for (const ScriptLibrary::Entry& entry : entries) {
        if (entry.builtin)
            continue;
        out += firstEntry ? "\n" : ",\n";
        firstEntry = false;
        indent(out, 2);
        out += "{\n";
        appendMember(out, 3, "id", entry.id);
        appendMember(out, 3, "name", entry.info.name);
        appendMember(out, 3, "text", entry.text);
        appendMember(out, 3, "modified", timeText(entry.modified));
        appendMember(out, 3, "lastVersion", timeText(entry.lastVersion));
        indent(out, 3);
        out += "\"versions\": ";
        const QByteArrayView kept = entry.versions.undecodedJson();
        if (!kept.isEmpty()) {
            if (!flush() || device.write(kept.data(), kept.size()) != kept.size())
                return false;
        } else if (entry.versions.isEmpty()) {
            out += "[]";
        } else {
            out += "[";
            for (qsizetype i = 0; i < entry.versions.size(); ++i) {
                out += i == 0 ? "\n" : ",\n";
                indent(out, 4);
                out += "{\n";
                appendMember(out, 5, "text", entry.versions.at(i).text);
                appendMember(out, 5, "saved", timeText(entry.versions.at(i).saved), true);
                indent(out, 4);
                out += "}";
            }
            out += "\n";
            indent(out, 3);
            out += "]";
        }
        out += "\n";
        indent(out, 2);
        out += "}";
        if (out.size() > (1 << 20) && !flush())
            return false;
    }
    out += firstEntry ? "]\n}\n" : "\n    ]\n}\n";
    return flush();
}

} // namespace ScriptsFile

} // namespace Script
