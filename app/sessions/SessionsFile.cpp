#include "app/sessions/SessionsFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <numeric>
#include <vector>

namespace SessionsFile {

Read read(const QString& path, const SessionJson::ReadContext& context)
{
    Read out;
    QFile file(path);
    if (!file.exists())
        return out;
    out.found = true;
    if (!file.open(QIODevice::ReadOnly)) {
        out.damaged = true;
        return out;
    }
    // Mapped, not copied: a thousand sessions make tens of megabytes.
    const uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size()) : file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() || !root["sessions"].isArray()) {
        out.damaged = true;
        return out;
    }
    out.currentId = root["current"].toString();
    // Sessions are read side by side, each into its own place.
    const QJsonArray array = root["sessions"].toArray();
    QList<Sessions::Session> read(array.size());
    Sessions::Session* place = read.data();
    std::vector<int> indices(read.size());
    std::iota(indices.begin(), indices.end(), 0);
    QtConcurrent::blockingMap(
        indices, [&](int i) { place[i] = SessionJson::fromJson(array.at(i).toObject(), context); });
    out.sessions.reserve(read.size());
    QSet<QString> ids;
    for (Sessions::Session& session : read) {
        if (!Sessions::isValidId(session.id)) {
            ++out.refused;
            continue;
        }
        // Two sessions must never share a memory file, journal or output.
        if (ids.contains(session.id)) {
            session.id = Sessions::newId();
            ++out.renamed;
        }
        ids.insert(session.id);
        out.sessions.append(std::move(session));
    }
    return out;
}

QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId)
{
    QJsonArray array;
    for (const Sessions::Session& session : sessions)
        array.append(SessionJson::toJson(session));
    const QJsonObject root{{"current", currentId}, {"sessions", array}};

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace SessionsFile
