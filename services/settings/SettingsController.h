#pragma once

#include "services/llm/LlmConfig.h"
#include "services/settings/SecretStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

// The chosen provider, models and API keys, and the one place a run gets its
// configuration from. The QML singleton of the settings dialog; it also lists
// the providers' models and tests keys, asynchronously on the GUI thread.
//
// The settings dialog edits a draft (beginDraft): a second controller over
// this one that holds only what the dialog changed and reads everything else
// from here. Its key tests and listings use the typed key for that request
// alone; nothing of it reaches the running program until save() applies it,
// and discardDraft() drops it.
class SettingsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap keys READ keys NOTIFY keysChanged)
    Q_PROPERTY(QVariantMap keyStates READ keyStates NOTIFY keysChanged)
    Q_PROPERTY(QVariantMap keyErrors READ keyErrors NOTIFY keysChanged)
    Q_PROPERTY(QVariantMap modelLists READ modelLists NOTIFY modelsChanged)
    Q_PROPERTY(QVariantMap modelStatus READ modelStatus NOTIFY modelsChanged)
    Q_PROPERTY(QVariantMap selectedModels READ selectedModels NOTIFY modelsChanged)
    Q_PROPERTY(QVariantMap fastModels READ fastModels NOTIFY modelsChanged)
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(int validKeyCount READ validKeyCount NOTIFY keysChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY keysChanged)
    Q_PROPERTY(QString keyStoreMessage READ keyStoreMessage NOTIFY keyStoreMessageChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    Q_PROPERTY(SettingsController* draft READ draft NOTIFY draftChanged)

public:
    explicit SettingsController(QObject* parent = nullptr);
    ~SettingsController() override;

    // The most recently constructed controller, null before one exists.
    static SettingsController* instance();
    static const QStringList& providerIds();
    static const QStringList& keyNames();

    QVariantMap keys() const;
    QVariantMap keyStates() const;
    QVariantMap keyErrors() const;
    QVariantMap modelLists() const;
    QVariantMap modelStatus() const;
    QVariantMap selectedModels() const;
    QVariantMap fastModels() const;
    QString provider() const;
    int validKeyCount() const;
    QString summary() const;
    // Why stored keys could not be read and where the damaged key file was
    // kept, and what a start chose for a save cut short when nothing told;
    // empty while the key file is sound.
    QString keyStoreMessage() const { return m_keyStoreMessage; }
    // Why the last save wrote nothing; empty after one that wrote.
    QString saveError() const { return m_base ? m_base->saveError() : m_saveError; }

    void setProvider(const QString& value);

    // The settings dialog's edits while it is open; null otherwise.
    SettingsController* draft() const { return m_draft; }
    // A fresh draft that reads as this controller until it is edited.
    Q_INVOKABLE void beginDraft();
    // Drops the draft and cancels its requests: nothing of it stays.
    Q_INVOKABLE void discardDraft();

    Q_INVOKABLE void setKey(const QString& id, const QString& value);
    Q_INVOKABLE void testKey(const QString& id);
    Q_INVOKABLE void selectModel(const QString& provider, const QString& model);
    Q_INVOKABLE void selectFastModel(const QString& provider, const QString& model);
    Q_INVOKABLE QVariantList models(const QString& provider) const;
    Q_INVOKABLE void loadModels(const QString& provider);
    // Writes provider, models and keys as the draft has them, when there is
    // one, and then applies the draft: all of it or, and then false, none of
    // it (SettingsSave), and the draft is then not applied. On a draft,
    // saves its base.
    Q_INVOKABLE bool save();

    // The key as typed, else its environment variable, trimmed.
    QString apiKey(const QString& name) const;
    LlmConfig llmConfig() const;
    LlmConfig llmConfig(const QString& provider, const QString& model) const;

    QVariantList parseModels(const QString& provider, const QJsonObject& listing) const;
    void finishLater(int msec, std::function<void()> fn);

    // A listing or a key test ends by then whatever the server does (the
    // transfer time-out only bounds its silences). Replaceable for tests.
    static constexpr int requestDeadlineMs = 60000;
    void setRequestDeadline(int ms) { m_requestDeadlineMs = ms; }

signals:
    // The keys with their test states and errors, and the counts of valid keys.
    void keysChanged();
    // The model lists, their loading states and the chosen models.
    void modelsChanged();
    void providerChanged();
    void keyStoreMessageChanged();
    void saveErrorChanged();
    void draftChanged();

private:
    // A draft over base: no disk, no instance of its own.
    struct DraftOf {
        SettingsController* base;
    };
    explicit SettingsController(DraftOf draft);
    // A draft holds its own text for this key; every other key is the base's.
    bool edited(const QString& id) const;
    QString keyText(const QString& id) const;
    // What the draft changed becomes this controller's, its requests in
    // flight included; the draft then reads as this controller again.
    void applyDraft();
    void listen(const QString& id, QNetworkReply* reply, const QString& key);
    QNetworkReply* request(const QString& kind, const QString& key);
    void onModelsReply(const QString& provider, QNetworkReply* reply, const QString& key);
    void onKeyTestReply(const QString& id, QNetworkReply* reply, const QString& key);
    // Drops the request in flight for a key name; its reply is then ignored.
    void dropPending(const QString& id);
    // Keeps a damaged key file aside and words it for the settings; false
    // when it is damaged and could not be kept, so saving keys must wait.
    // A file not the store's own is worded only at start.
    bool keepDamagedKeyFile(bool atStart);
    // Settles a save a kill cut short and reads the stored keys that go with
    // the settings; false when they cannot be read now, and they are then
    // read again before anything is saved.
    bool loadKeys();
    // The key file's problem of the moment, after the cut-save notice.
    void setKeyStoreMessage(const QString& problem);
    bool failSave(const QString& error);

    QVariantMap m_keys;
    QVariantMap m_testStates;
    QVariantMap m_keyErrors;
    QVariantMap m_selectedModels;
    QVariantMap m_fastModels;
    QHash<QString, QVariantList> m_loadedModels;
    QSet<QString> m_loadingModels;
    QHash<QString, QString> m_modelErrors;
    QString m_provider;
    QString m_keyStoreMessage;
    QString m_keyStoreProblem;
    // What a start chose for a save cut short, until the next save.
    QString m_cutSaveNotice;
    QString m_saveError;
    // Why the stored keys could not be read, when they could not: the keys
    // shown are then not what keys.dat holds, and a save reads them first.
    SecretStore::Unreadable m_unread;
    QNetworkAccessManager* m_network = nullptr;
    int m_requestDeadlineMs = requestDeadlineMs;
    // The one request per key name whose reply still counts.
    QHash<QString, QPointer<QNetworkReply>> m_pending;
    // On a draft: the controller it edits. Its maps then hold only the edits.
    SettingsController* m_base = nullptr;
    bool m_providerEdited = false;
    SettingsController* m_draft = nullptr;
};
