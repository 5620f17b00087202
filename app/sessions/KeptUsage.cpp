/*
 * Reads usage counters back from the files a session's run left and stores them in session.usage.
 * restore() goes through the sessions, skips those not interrupted and asks of() for the rest.
 * of() reads the journal of a scripted session, or the memory file and answer journal of a
 * built-in one. A session whose files give nothing keeps the usage it has.
 */
#include "app/sessions/KeptUsage.h"

#include "app/sessions/SessionFiles.h"
#include "research/records/AnswerJournal.h"
#include "script/runtime/Journal.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace KeptUsage {

namespace {

std::optional<QVariantMap> ofMemory(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Broken JSON needs no check of its own: it parses to a null document, whose object is empty
    // and has no "usage".
    const QJsonValue usage =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1StringView("usage"));
    if (!usage.isObject() || usage.toObject().isEmpty())
        return std::nullopt; // an older memory, or one the run will keep aside
    return usage.toObject().toVariantMap();
}

// The memory's usage, raised by the answers kept since it was saved.
std::optional<QVariantMap> ofBuiltIn(const QString& id)
{
    std::optional<QVariantMap> usage = ofMemory(SessionFiles::memoryPath(id));
    const std::optional<AnswerJournal::Usage> answers =
        AnswerJournal::lastUsage(SessionFiles::journalPath(id));
    // Either source is enough: without kept answers the memory's counters stand alone, and without
    // a memory the answers are applied to an empty map.
    if (!answers)
        return usage;
    if (!usage)
        usage = QVariantMap();
    answers->raise(&*usage);
    return usage;
}

} // namespace

std::optional<QVariantMap> of(const Sessions::Session& session)
{
    if (session.demo)
        return std::nullopt;
    if (!session.scripted)
        return ofBuiltIn(session.id);
    const QString path = SessionFiles::journalPath(session.id);
    if (path.isEmpty())
        return std::nullopt;
    QVariantMap meta = Script::Journal::lastMeta(path);
    if (meta.isEmpty())
        return std::nullopt;
    return meta;
}

bool restore(QList<Sessions::Session>& sessions, const QSet<QString>& interrupted)
{
    bool changed = false;
    for (Sessions::Session& session : sessions) {
        if (!interrupted.contains(session.id))
            continue;
        std::optional<QVariantMap> usage = of(session);
        if (!usage)
            continue;
        // Set before the comparison because the stored event carries it too; a second restore from
        // the same files then finds both maps equal and reports no change.
        usage->insert(QStringLiteral("type"), QStringLiteral("usage"));
        if (*usage != session.usage) {
            session.usage = *usage;
            changed = true;
        }
    }
    return changed;
}

} // namespace KeptUsage
