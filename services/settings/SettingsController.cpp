#include "services/settings/SettingsController.h"

#include "services/files/PrivateFiles.h"
#include "services/files/SaveFiles.h"
#include "services/providers/ProviderTable.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsFile.h"
#include "services/settings/SettingsMessages.h"
#include "services/settings/SettingsSave.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSettings>

namespace {

SettingsController* currentInstance = nullptr;

const QString providerSetting = QStringLiteral("ai/provider");
const QString modelSetting = QStringLiteral("ai/model/");
const QString fastModelSetting = QStringLiteral("ai/fastModel/");

} // namespace

SettingsController::SettingsController(QObject* parent)
    : QObject(parent), m_provider(QStringLiteral("Claude"))
{
    currentInstance = this;
    m_network = new QNetworkAccessManager(this);

    // The settings file keeps the mode it has when QSettings replaces it, and
    // QSettings would write through a link in its place.
    const QString settingsFile = QSettings().fileName();
    SaveFiles::removeLeftovers(settingsFile);
    PrivateFiles::prepare(settingsFile);
    // A save a kill cut short is settled before a key is read.
    SettingsSave::finishInterrupted();
    keepDamagedKeyFile();
    SecretStore::migrateFromKeychain(keyNames());
    for (const QString& name : keyNames())
        m_keys.insert(name, SecretStore::read(name));

    m_selectedModels = ProviderTable::defaultModels();
    QSettings settings;
    m_provider = settings.value(providerSetting, m_provider).toString();
    for (const QString& p : providerIds()) {
        m_selectedModels.insert(p, settings.value(modelSetting + p, m_selectedModels.value(p)));
        m_fastModels.insert(p, settings.value(fastModelSetting + p).toString());
    }

    // Older Claude generations are retired; a stored one moves to the default.
    const QString claude = m_selectedModels.value("claude").toString();
    if (claude.startsWith(QLatin1String("claude-3")) || claude.contains(QLatin1String("-4")))
        m_selectedModels.insert("claude", ProviderTable::defaultModels().value("claude"));
}

SettingsController::~SettingsController()
{
    if (currentInstance == this)
        currentInstance = nullptr;
}

SettingsController* SettingsController::instance()
{
    return currentInstance;
}

const QStringList& SettingsController::providerIds()
{
    return ProviderTable::modelIds();
}

const QStringList& SettingsController::keyNames()
{
    return ProviderTable::keyNames();
}

QString SettingsController::apiKey(const QString& name) const
{
    const QString typed = keyText(name).trimmed();
    if (!typed.isEmpty())
        return typed;
    const ProviderRow* service = ProviderTable::find(name);
    if (!service)
        return {};
    return qEnvironmentVariable(service->keyVariable).trimmed();
}

LlmConfig SettingsController::llmConfig() const
{
    const QString id = provider().toLower();
    return {id, selectedModels().value(id).toString(), apiKey(id)};
}

LlmConfig SettingsController::llmConfig(const QString& provider, const QString& model) const
{
    const QString p = provider.trimmed().toLower();
    if (!providerIds().contains(p))
        return llmConfig();
    QString m = model.trimmed();
    if (m.isEmpty())
        m = selectedModels().value(p).toString();
    return {p, m, apiKey(p)};
}

void SettingsController::setProvider(const QString& value)
{
    if (value == provider())
        return;
    m_provider = value;
    m_providerEdited = m_base != nullptr;
    emit providerChanged();
}

void SettingsController::setKey(const QString& id, const QString& value)
{
    // A draft given its base's text again reads that key from the base.
    if (m_base && value == m_base->keyText(id))
        m_keys.remove(id);
    else
        m_keys.insert(id, value);
    m_testStates.remove(id);
    m_keyErrors.remove(id);
    // A test or listing sent with the old key no longer says anything.
    if (m_pending.contains(id)) {
        dropPending(id);
        if (m_loadingModels.remove(id))
            emit modelsChanged();
    }
    emit keysChanged();
}

QVariantMap SettingsController::keyStates() const
{
    QVariantMap states = m_base ? m_base->keyStates() : QVariantMap();
    for (const QString& name : keyNames()) {
        if (m_base && !edited(name))
            continue;
        const QString tested = m_testStates.value(name).toString();
        if (!tested.isEmpty())
            states.insert(name, tested);
        else
            states.insert(name,
                          apiKey(name).isEmpty() ? QStringLiteral("none") : QStringLiteral("unchecked"));
    }
    return states;
}

int SettingsController::validKeyCount() const
{
    int count = 0;
    for (const QVariant& state : keyStates())
        count += state.toString() == QLatin1String("ok") ? 1 : 0;
    return count;
}

QString SettingsController::summary() const
{
    return SettingsMessages::summary.arg(validKeyCount()).arg(keyNames().size());
}

bool SettingsController::save()
{
    if (m_base)
        return m_base->save();
    // What the dialog shows is written first and applied only once it is on
    // disk: a save that fails leaves the program as it was, and the dialog
    // keeps its edits for another try or a cancel.
    const SettingsController& shown = m_draft ? *m_draft : *this;
    SettingsFile::Values settings{{providerSetting, shown.provider()}};
    const QVariantMap models = shown.selectedModels();
    const QVariantMap fast = shown.fastModels();
    for (const QString& p : providerIds()) {
        settings.insert(modelSetting + p, models.value(p).toString());
        settings.insert(fastModelSetting + p, fast.value(p).toString());
    }
    // Saving drops the records that do not read: only once they are kept aside.
    if (!keepDamagedKeyFile())
        return false;
    QMap<QString, QString> keys;
    for (const QString& name : keyNames())
        keys.insert(name, shown.keyText(name).trimmed());
    QByteArray keyFile;
    // Only what differs goes to the settings file: a settings folder without
    // room does not fail a save that changes only keys.
    if (!SecretStore::compose(keys, &keyFile)
        || !SettingsSave::write(SettingsFile::changed(settings), keyFile))
        return false;
    if (m_draft)
        applyDraft();
    return true;
}

bool SettingsController::keepDamagedKeyFile()
{
    const SecretStore::Damage damage = SecretStore::keepDamaged(keyNames());
    if (damage.kind == SecretStore::Damage::None)
        return true;
    const QString kept = QFileInfo(damage.keptAs).fileName();
    QString message;
    if (damage.keptAs.isEmpty()) {
        message = SettingsMessages::keyFileNotKept;
    } else if (damage.kind == SecretStore::Damage::WholeFile) {
        message = SettingsMessages::keyFileUnreadable.arg(kept);
    } else {
        QStringList providers;
        for (const QString& name : damage.lost)
            providers.append(QString::fromUtf8(ProviderTable::find(name)->name));
        if (providers.isEmpty())
            message = SettingsMessages::onlyKeyNameLost;
        else
            message = (providers.size() == 1 ? SettingsMessages::keyLost : SettingsMessages::keysLost)
                          .arg(providers.join(QStringLiteral(", ")));
        if (!providers.isEmpty() && damage.unnamed)
            message += u' ' + SettingsMessages::keyNameLost;
        message += u' ' + SettingsMessages::keyFileCopyKept.arg(kept);
    }
    if (message != m_keyStoreMessage) {
        m_keyStoreMessage = message;
        emit keyStoreMessageChanged();
    }
    return !damage.keptAs.isEmpty();
}
