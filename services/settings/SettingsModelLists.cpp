// The network half of the settings controller: model listings and key tests.
#include "services/settings/SettingsController.h"

#include "services/http/Endpoints.h"
#include "services/http/HttpCall.h"
#include "services/http/HttpReply.h"
#include "services/providers/ProviderTable.h"
#include "services/settings/SettingsMessages.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Sends one HTTP request for each model listing or key test and turns the reply into the maps the
// dialog reads. For a provider id the two share one request: testKey marks the state "checking"
// and goes on to loadModels, whose reply fills the list and settles the test. Any other id goes
// through onKeyTestReply. m_pending holds the reply that counts for an id, and a handler that
// finds another or none there changes nothing. In a draft, loading, testing and listing go to
// m_base for an id whose key was not edited.
struct ListedModel {
    QString id;
    QString note;
    qint64 created = 0;
};

// A prefix counts at the start of the id, an excluded word anywhere in it, and the exclusion wins:
// "o1-mini" stays, while "gpt-4o-audio-preview" begins with "gpt-" but is dropped for "audio".
bool keepOpenAiModel(const QString& id)
{
    static const QStringList prefixes = {"gpt-", "o1", "o3", "o4", "chatgpt"};
    static const QStringList excluded = {"audio",   "realtime", "image",     "transcribe",
                                         "tts",     "search",   "embedding", "moderation",
                                         "whisper", "dall-e",   "davinci",   "babbage"};
    const bool prefixed =
        std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString& p) { return id.startsWith(p); });
    const bool banned =
        std::any_of(excluded.cbegin(), excluded.cend(), [&](const QString& w) { return id.contains(w); });
    return prefixed && !banned;
}

// Seconds since 1970, from a number in "created" or else an ISO date in "created_at":
// "1970-01-02T00:00:00Z" gives 86400. With neither the result is 0, which parseModels sorts behind
// the entries of known age.
qint64 createdTime(const QJsonObject& o)
{
    const QJsonValue created = o.value("created");
    const qint64 seconds = created.isDouble() ? static_cast<qint64>(created.toDouble()) : 0;
    if (seconds != 0)
        return seconds;
    const QDateTime at = QDateTime::fromString(o.value("created_at").toString(), Qt::ISODate);
    return at.isValid() ? at.toSecsSinceEpoch() : 0;
}

// Services may repeat the key in their messages, and the network layer's texts
// can name the address, which for OpenAlex carries the key.
QString withoutKey(QString message, const QString& key)
{
    // The value ends at the next "&" or space, so "api_key=abc&x=1" becomes "api_key=•••&x=1".
    // This also catches a key in a form the loop below would not match.
    static const QRegularExpression urlKey(QStringLiteral("(api_key=)[^&\\s]*"));
    message.replace(urlKey, QStringLiteral("\\1") + SettingsMessages::maskedKey);
    // Whole occurrences only, so that a short key does not eat into words.
    for (const QString& form : {key, QString::fromLatin1(QUrl::toPercentEncoding(key))}) {
        // An empty key would leave a pattern of the two lookarounds alone, which matches between
        // any two characters that are not letters or digits and would scatter masks through the
        // text.
        if (form.isEmpty())
            continue;
        // Escaped, since a key may hold characters that mean something in a pattern. With the key
        // "abc", "bad key: abc." is masked and "abcd" stays.
        const QRegularExpression occurrence("(?<![A-Za-z0-9])" + QRegularExpression::escape(form)
                                            + "(?![A-Za-z0-9])");
        message.replace(occurrence, SettingsMessages::maskedKey);
    }
    return message;
}

// Every reply here is one Http::send made.
HttpReply* bounded(QNetworkReply* reply)
{
    // The cast checks nothing, and a reply of another type would be undefined behaviour: listen
    // must be given only replies that request made, those taken over from a draft included.
    return static_cast<HttpReply*>(reply);
}

// For an insecure redirect or a lasting() reply the body is not consulted. Otherwise the service's
// own error.message comes first, then "HTTP <status>", then the network layer's text when the
// status is 0. Each way out passes through withoutKey, as the result is kept in the error maps.
QString replyMessage(QNetworkReply* reply, int status, const QJsonObject& body, const QString& key)
{
    if (reply->error() == QNetworkReply::InsecureRedirectError || bounded(reply)->lasting())
        return withoutKey(reply->errorString(), key);
    QString message = body.value("error").toObject().value("message").toString();
    if (message.isEmpty())
        message = status != 0 ? SettingsMessages::httpStatus.arg(status) : reply->errorString();
    return withoutKey(message, key);
}

// A reply that broke off, or a redirect not followed, has no status to go by.
int replyStatus(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return 0;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

QNetworkReply* SettingsController::request(const QString& kind, const QString& key)
{
    // Anything but a known service is the web search, as the key names end.
    const ProviderRow* found = ProviderTable::find(kind);
    const ProviderRow& service = found ? *found : ProviderTable::row(Provider::Brave);
    QString address = Endpoints::base(service) + QLatin1String(service.checkRoute);
    // Joined with "&", so the checkRoute of such a service must already hold a "?". Unencoded, a
    // key "a&b" would end at "a"; the address carries "a%26b".
    if (service.keyStyle == KeyStyle::QueryParameter)
        address += QStringLiteral("&api_key=") + QString::fromLatin1(QUrl::toPercentEncoding(key));
    Http::Call call;
    call.url = QUrl(address, QUrl::StrictMode);
    call.headers = ProviderTable::keyHeaders(service, key);
    // A listing or a test is small: one endless reply must not hold the window.
    call.limits = Http::keyCheck;
    // Set after the preset is copied, which would otherwise overwrite it.
    call.limits.deadlineMs = m_requestDeadlineMs;
    return Http::send(std::move(call), m_network);
}

// A listing with no "data" array gives no rows. The note comes from the built-in table when it
// knows the id, else from the service's display_name.
QVariantList SettingsController::parseModels(const QString& provider, const QJsonObject& listing) const
{
    const QList<ModelRow>& table = ProviderTable::builtInModels(provider);
    const ProviderRow* service = ProviderTable::find(provider);
    const bool openAi = service && service->provider == Provider::OpenAi;
    const bool kimi = service && service->provider == Provider::Kimi;
    QList<ListedModel> kept;
    const QJsonArray entries = listing.value("data").toArray();
    for (const QJsonValue& entry : entries) {
        const QJsonObject o = entry.toObject();
        const QString id = o.value("id").toString();
        if (openAi && !keepOpenAiModel(id))
            continue;
        if (kimi && !id.startsWith(QLatin1String("kimi-")))
            continue;
        QString note;
        for (const auto& row : table) {
            if (row.id == id) {
                note = row.note;
                break;
            }
        }
        if (note.isEmpty())
            note = o.value("display_name").toString();
        kept.append({id, note, createdTime(o)});
    }
    // Newest first. Stable, so entries of equal or unknown time keep the service's order: times 5,
    // 0, 9, 0 become 9, 5 and then the two zeros as they came.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ListedModel& a, const ListedModel& b) { return a.created > b.created; });

    QVariantList rows;
    // The same three members as models() builds from the built-in table, so readers can take
    // either list.
    for (const ListedModel& m : kept)
        rows.append(QVariantMap{{"id", m.id}, {"note", m.note}, {"context", QString()}});
    return rows;
}

// Does nothing for an id that is no provider, or while a listing for it is under way. A missing
// key is reported as a model error without a request, and a list loaded earlier stays.
void SettingsController::loadModels(const QString& provider)
{
    if (m_base && !edited(provider)) {
        m_base->loadModels(provider);
        return;
    }
    if (!providerIds().contains(provider) || m_loadingModels.contains(provider))
        return;
    const QString key = apiKey(provider);
    if (key.isEmpty()) {
        m_modelErrors.insert(provider, SettingsMessages::noKeyForListing);
        emit modelsChanged();
        return;
    }
    m_loadingModels.insert(provider);
    m_modelErrors.remove(provider);
    emit modelsChanged();
    listen(provider, request(provider, key), key);
}

// Makes this reply the one that counts for the id, without aborting an earlier one. The key is
// captured as it was sent, so the error text is masked with that key even after an edit.
// applyDraft calls this too, once it has disconnected the reply from the draft.
void SettingsController::listen(const QString& id, QNetworkReply* reply, const QString& key)
{
    m_pending.insert(id, reply);
    if (providerIds().contains(id))
        connect(reply, &QNetworkReply::finished, this,
                [this, id, reply, key] { onModelsReply(id, reply, key); });
    else
        connect(reply, &QNetworkReply::finished, this,
                [this, id, reply, key] { onKeyTestReply(id, reply, key); });
}

void SettingsController::onModelsReply(const QString& provider, QNetworkReply* reply, const QString& key)
{
    // Before the check below, so that a dropped reply is freed as well. Deletion waits for the
    // event loop, which leaves the reply readable here.
    reply->deleteLater();
    if (m_pending.value(provider) != reply)
        return; // dropped: the key was edited since
    m_pending.remove(provider);
    m_loadingModels.remove(provider);

    const int status = replyStatus(reply);
    const QJsonObject body = QJsonDocument::fromJson(bounded(reply)->takeBody()).object();
    if (status == 200) {
        const QVariantList rows = parseModels(provider, body);
        // A 200 whose entries were all filtered out still proves the key, but must not replace the
        // list in use with an empty one.
        if (!rows.isEmpty())
            m_loadedModels.insert(provider, rows);
        m_testStates.insert(provider, QStringLiteral("ok"));
        m_keyErrors.remove(provider);
    } else {
        const QString message = replyMessage(reply, status, body, key);
        m_modelErrors.insert(provider, message);
        // A failed listing need not speak against the key: a 500 leaves the key's state alone.
        // When a test is waiting, though, any failure must settle it, or it would stay at
        // "checking".
        if (status == 401 || status == 403 || m_testStates.value(provider).toString() == u"checking") {
            m_testStates.insert(provider, QStringLiteral("err"));
            m_keyErrors.insert(provider, message);
        }
    }
    emit modelsChanged();
    emit keysChanged();
}

void SettingsController::testKey(const QString& id)
{
    if (m_base && !edited(id)) {
        m_base->testKey(id);
        return;
    }
    const QString key = apiKey(id);
    if (providerIds().contains(id)) {
        if (key.isEmpty()) {
            m_testStates.insert(id, QStringLiteral("err"));
            m_keyErrors.insert(id, SettingsMessages::noKeyEntered);
            emit keysChanged();
            return;
        }
        // Set before loadModels, because onModelsReply looks for "checking" to know that a failure
        // must settle a test.
        m_testStates.insert(id, QStringLiteral("checking"));
        m_keyErrors.remove(id);
        emit keysChanged();
        loadModels(id); // a listing already under way settles the test
        return;
    }

    m_keyErrors.remove(id);
    if (key.isEmpty()) {
        m_testStates.insert(id, QStringLiteral("err"));
        m_keyErrors.insert(id, SettingsMessages::noKeyEntered);
        emit keysChanged();
        return;
    }
    // Only the newest test of a key counts.
    dropPending(id);
    m_testStates.insert(id, QStringLiteral("checking"));
    emit keysChanged();
    // Registered only after dropPending, which would otherwise take and abort this new reply.
    listen(id, request(id, key), key);
}

void SettingsController::onKeyTestReply(const QString& id, QNetworkReply* reply, const QString& key)
{
    reply->deleteLater();
    if (m_pending.value(id) != reply)
        return; // superseded by a newer test or an edit of the key
    m_pending.remove(id);

    const int status = replyStatus(reply);
    const QJsonObject body = QJsonDocument::fromJson(bounded(reply)->takeBody()).object();
    if (status == 200) {
        m_testStates.insert(id, QStringLiteral("ok"));
    } else {
        // Unlike a listing, this request was sent for the test alone, so each failure marks the
        // key, a 429 as much as a 401.
        m_testStates.insert(id, QStringLiteral("err"));
        m_keyErrors.insert(id, replyMessage(reply, status, body, key));
    }
    emit keysChanged();
}

void SettingsController::dropPending(const QString& id)
{
    // Taken out before abort(), which can emit finished at once: the handler then finds no entry
    // and returns. Left in, the abort would be recorded as an error of the key.
    const QPointer<QNetworkReply> reply = m_pending.take(id);
    if (reply) {
        reply->abort();
        reply->deleteLater();
    }
}

// Stored in this controller's own map; in a draft it covers the base's choice until applyDraft
// copies it over.
void SettingsController::selectModel(const QString& provider, const QString& model)
{
    m_selectedModels.insert(provider, model);
    emit modelsChanged();
}

void SettingsController::selectFastModel(const QString& provider, const QString& model)
{
    // Blank text is stored as an empty entry, not removed, so in a draft it still covers the
    // base's fast model.
    m_fastModels.insert(provider, model.trimmed());
    emit modelsChanged();
}

QVariantList SettingsController::models(const QString& provider) const
{
    if (m_base && !edited(provider))
        return m_base->models(provider);
    const auto loaded = m_loadedModels.constFind(provider);
    if (loaded != m_loadedModels.constEnd())
        return *loaded;
    // An edited key with no listing of its own yet shows the base's list. This goes one step at
    // most, since beginDraft makes no draft of a draft.
    if (m_base)
        return m_base->models(provider);
    QVariantList rows;
    for (const auto& row : ProviderTable::builtInModels(provider))
        rows.append(QVariantMap{{"id", row.id}, {"note", row.note}, {"context", row.context}});
    return rows;
}

QVariantMap SettingsController::modelLists() const
{
    QVariantMap lists;
    for (const QString& p : providerIds())
        lists.insert(p, models(p));
    return lists;
}

QVariantMap SettingsController::modelStatus() const
{
    // Starts from the base's entries; the loop replaces those of edited keys, so an error of the
    // base's key does not show beside a newly typed one.
    QVariantMap status = m_base ? m_base->modelStatus() : QVariantMap();
    for (const QString& p : providerIds()) {
        if (m_base && !edited(p))
            continue;
        // A draft's key has its own listing; a list its base already has stays in use.
        const bool live = m_loadedModels.contains(p) || (m_base && m_base->m_loadedModels.contains(p));
        status.insert(p,
                      QVariantMap{{"loading", m_loadingModels.contains(p)},
                                  {"live", live},
                                  {"error", m_modelErrors.value(p)}});
    }
    return status;
}

void SettingsController::finishLater(int msec, std::function<void()> fn)
{
    // With this controller as the context, fn is not run once the controller is gone. The signals
    // follow fn so that listeners read what it changed.
    QTimer::singleShot(msec, this, [this, fn = std::move(fn)] {
        fn();
        emit modelsChanged();
        emit keysChanged();
    });
}
