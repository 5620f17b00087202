#include "app/sessions/SessionsFile.h"

#include "app/sessions/IndentedJson.h"
#include "app/sessions/SessionsFileLayout.h"
#include "engine/RunStatus.h"
#include "services/files/PrivateFiles.h"
#include "services/files/SaveFiles.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <optional>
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
    // The list's sessions are parsed side by side when the file is laid out
    // as this program writes it; else the file is parsed whole.
    const std::optional<SessionsFileLayout::Layout> layout = SessionsFileLayout::find(bytes);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(layout ? layout->rest : bytes, &error);
    const QJsonObject root = document.object();
    // An object without the list holds no session: nothing to keep aside.
    const QJsonValue list = root.value(QLatin1StringView("sessions"));
    if (error.error != QJsonParseError::NoError || !document.isObject()
        || !(list.isArray() || list.isUndefined())) {
        out.damaged = true;
        return out;
    }
    out.currentId = root["current"].toString();
    const QJsonArray array = list.toArray();
    QList<Sessions::Session> read(layout ? layout->sessions.size() : array.size());
    Sessions::Session* place = read.data();
    std::vector<int> indices(read.size());
    std::iota(indices.begin(), indices.end(), 0);
    std::atomic<int> amended = 0;
    std::atomic<bool> torn = false;
    std::vector<char> going(read.size(), 0); // each worker sets its own
    char* const goingAt = going.data();
    QtConcurrent::blockingMap(indices, [&](int i) {
        QJsonObject object;
        if (layout) {
            const QByteArrayView text = layout->sessions.at(i);
            QJsonParseError partError;
            object = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &partError)
                         .object();
            if (partError.error != QJsonParseError::NoError) {
                torn = true;
                return;
            }
        } else {
            object = array.at(i).toObject();
        }
        bool changed = false;
        const std::optional<RunStatus> status =
            RunStatuses::parse(object.value(QLatin1StringView("runStatus")).toString());
        goingAt[i] = status == RunStatus::Running || status == RunStatus::Paused;
        place[i] = SessionJson::fromJson(object, context, &changed);
        if (changed)
            ++amended;
    });
    if (torn) {
        out.damaged = true;
        out.currentId.clear();
        return out;
    }
    out.amended = amended;
    out.sessions.reserve(read.size());
    QSet<QString> ids; // case-folded: a folder may not tell "A" from "a"
    for (qsizetype i = 0; i < read.size(); ++i) {
        Sessions::Session& session = read[i];
        if (!Sessions::isValidId(session.id)) {
            ++out.refused;
            continue;
        }
        // Two sessions must never share a memory file, journal or output.
        if (ids.contains(session.id.toCaseFolded())) {
            session.id = Sessions::newId();
            ++out.renamed;
        }
        ids.insert(session.id.toCaseFolded());
        if (going[i])
            out.interrupted.insert(session.id);
        out.sessions.append(std::move(session));
    }
    return out;
}

QString write(const QString& path, const QList<Sessions::Session>& sessions, const QString& currentId)
{
    const QList<QByteArray> texts = QtConcurrent::blockingMapped(sessions, &sessionText);
    return replace(path, texts, currentId);
}

QByteArray sessionText(const Sessions::Session& session)
{
    // Inside {"sessions": [...]}: two levels in. Made in a buffer that each
    // thread keeps, then copied at its size: the texts are kept between
    // saves, and a grown buffer holds twice what it must.
    thread_local QByteArray buffer;
    buffer.resize(0);
    IndentedJson json(buffer);
    json.indent(2);
    SessionJson::writeText(json, session, 2);
    QByteArray text(buffer.constData(), buffer.size());
    if (buffer.capacity() > (qsizetype(1) << 20))
        buffer = QByteArray(); // a long data table's room is not kept
    return text;
}

void composeInto(QIODevice& device, const QList<QByteArray>& texts, const QString& currentId)
{
    // Laid out as QJsonDocument lays out {"current": id, "sessions": [...]};
    // written piece by piece, so the whole file is never copied together.
    const QByteArray quoted = QJsonDocument(QJsonArray{currentId}).toJson(QJsonDocument::Compact);
    device.write("{\n    \"current\": ");
    device.write(quoted.constData() + 1, quoted.size() - 2);
    device.write(",\n    \"sessions\": [\n");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            device.write(",\n");
        device.write(texts.at(i));
    }
    if (!texts.isEmpty())
        device.write("\n");
    device.write("    ]\n}\n");
}

QByteArray compose(const QList<QByteArray>& texts, const QString& currentId)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    composeInto(buffer, texts, currentId);
    return buffer.data();
}

QString replace(const QString& path, const QList<QByteArray>& texts, const QString& currentId)
{
    QSaveFile file(path);
    if (!PrivateFiles::open(file))
        return file.errorString();
    composeInto(file, texts, currentId);
    if (!SaveFiles::commit(file))
        return file.errorString();
    return {};
}

} // namespace SessionsFile
