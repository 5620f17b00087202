#include "script/library/ScriptLibrary.h"

#include "script/library/LibraryMessages.h"
#include "script/library/ScriptText.h"

#include <QSet>
#include <QUuid>

namespace Script {

namespace {

// Renames a script inside its text: the first quoted occurrence of the old
// name, trying „…“, “…” and "…" in that order.
QString replaceQuotedName(const QString& text, const QString& oldName, const QString& newName)
{
    static const QList<QPair<QString, QString>> quotes = {
        {QStringLiteral("„"), QStringLiteral("“")},
        {QStringLiteral("“"), QStringLiteral("”")},
        {QStringLiteral("\""), QStringLiteral("\"")},
    };
    for (const auto& [open, close] : quotes) {
        const QString quoted = open + oldName + close;
        const qsizetype at = text.indexOf(quoted);
        if (at >= 0)
            return QString(text).replace(at, quoted.size(), open + newName + close);
    }
    return text;
}

} // namespace

QDateTime ScriptLibrary::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString ScriptLibrary::uniqueName(const QString& base) const
{
    QSet<QString> taken;
    for (const Entry& entry : m_entries)
        taken.insert(entry.info.name);
    if (!taken.contains(base))
        return base;
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!taken.contains(name))
            return name;
    }
}

QString ScriptLibrary::freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ScriptLibrary::Entry& ScriptLibrary::appendUser(Entry entry)
{
    entry.id = freshId();
    entry.builtin = false;
    entry.modified = entry.lastVersion = now();
    m_entries.append(std::move(entry));
    return m_entries.last();
}

QString ScriptLibrary::create()
{
    Entry entry;
    entry.text = m_template.isEmpty() ? LibraryMessages::newMethodFallback : m_template;
    parseHeader(entry);
    const QString name = uniqueName(entry.info.name);
    if (name != entry.info.name) {
        entry.text = replaceQuotedName(entry.text, entry.info.name, name);
        parseHeader(entry);
    }
    const QString id = appendUser(std::move(entry)).id;
    autosave();
    return id;
}

QString ScriptLibrary::createCopy(const QString& id)
{
    const Entry* source = find(id);
    if (!source)
        return QString();
    Entry entry;
    entry.text = source->text;
    // A copy of a built-in keeps its name and so takes its place in the lists.
    if (!source->builtin && !source->info.name.isEmpty()) {
        const QString name = uniqueName(source->info.name + LibraryMessages::copySuffix);
        entry.text = replaceQuotedName(entry.text, source->info.name, name);
    }
    parseHeader(entry);
    const QString copyId = appendUser(std::move(entry)).id;
    autosave();
    return copyId;
}

bool ScriptLibrary::setText(const QString& id, const QString& text)
{
    return putText(id, text, nullptr);
}

bool ScriptLibrary::setTextUnsaved(const QString& id, const QString& text, const ScriptInfo& header)
{
    return putText(id, text, &header);
}

bool ScriptLibrary::putText(const QString& id, const QString& given, const ScriptInfo* header)
{
    Entry* entry = find(id);
    if (!entry || entry->builtin)
        return false;
    const QString text = ScriptText::withLineFeeds(given);
    if (entry->text == text)
        return true;
    const QDateTime t = now();
    const qint64 sinceVersion = entry->lastVersion.isValid() ? entry->lastVersion.msecsTo(t) : 0;
    replaceText(*entry, text, t, sinceVersion >= qint64(m_versionInterval) * 1000, header);
    return true;
}

void ScriptLibrary::replaceText(Entry& entry, const QString& text, const QDateTime& time, bool keepVersion,
                                const ScriptInfo* header)
{
    if (keepVersion) {
        pushVersion(entry);
        entry.lastVersion = time;
    }
    entry.text = text;
    entry.modified = time;
    if (header) {
        entry.info = *header;
        return;
    }
    parseHeader(entry);
    autosave();
}

void ScriptLibrary::pushVersion(Entry& entry)
{
    entry.versions.prepend({entry.text, entry.modified});
    while (entry.versions.size() > MaxVersions)
        entry.versions.removeLast();
}

QList<ScriptLibrary::Version> ScriptLibrary::versions(const QString& id) const
{
    const Entry* entry = find(id);
    return entry ? entry->versions.list() : QList<Version>();
}

bool ScriptLibrary::restore(const QString& id, int index)
{
    Entry* entry = find(id);
    if (!entry || entry->builtin || index < 0 || index >= entry->versions.size())
        return false;
    const QString text = ScriptText::withLineFeeds(entry->versions.at(index).text);
    if (text == entry->text)
        return true;
    replaceText(*entry, text, now(), true);
    return true;
}

bool ScriptLibrary::remove(const QString& id)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id != id)
            continue;
        if (m_entries.at(i).builtin)
            return false;
        m_entries.removeAt(i);
        autosave();
        return true;
    }
    return false;
}

} // namespace Script
