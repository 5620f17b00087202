#include "services/settings/SettingsController.h"

#include "services/files/PrivateFiles.h"
#include "services/providers/ProviderTable.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsFile.h"
#include "services/settings/SettingsMark.h"
#include "services/settings/SettingsMessages.h"
#include "services/settings/SettingsSave.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSettings>

namespace {

SettingsController* currentInstance = nullptr;

const QString& providerSetting = SettingsMark::providerKey;
const QString& modelSetting = SettingsMark::modelKey;
const QString& fastModelSetting = SettingsMark::fastModelKey;

QString unreadMessage(const SecretStore::Unreadable& unread, bool atStart)
{
    if (unread.cause == SecretStore::Unreadable::MachineId) {
        return atStart ? SettingsMessages::keysUnreadableNoMachineId(unread.file, unread.errorNumber)
                       : SettingsMessages::keysNotSavedNoMachineId(unread.file, unread.errorNumber);
    }
    return (atStart ? SettingsMessages::keysUnreadableFile : SettingsMessages::keysNotSavedFileUnreadable)
        .arg(unread.reason);
}

} // namespace

SettingsController::SettingsController(QObject* parent)
    : QObject(parent), m_provider(QStringLiteral("Claude"))
{
    currentInstance = this;
    m_network = new QNetworkAccessManager(this);

    // What a cut write of the settings left goes, and the file is closed to
    // others like every file of the program (a link there stays as it is).
    SettingsFile::removeLeftovers();
    PrivateFiles::prepare(QSettings().fileName());
    loadKeys();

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
    // Keys that could not be read at start are read now, or nothing is
    // written: a save would drop them.
    if (m_unread.cause != SecretStore::Unreadable::None && !loadKeys())
        return failSave(unreadMessage(m_unread, false));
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
    // A save cut short before is settled first, for the records it keeps.
    const SettingsSave::Settled settled = SettingsSave::finishInterrupted();
    if (!settled.notice.isEmpty()) {
        m_cutSaveNotice = settled.notice;
        setKeyStoreMessage(m_keyStoreProblem);
    }
    if (!settled.error.isEmpty())
        return failSave(settled.error);
    // Saving drops the records that do not read: only once they are kept aside.
    if (!keepDamagedKeyFile(false))
        return failSave(m_keyStoreProblem);
    QMap<QString, QString> keys;
    for (const QString& name : keyNames())
        keys.insert(name, shown.keyText(name).trimmed());
    QByteArray keyFile;
    QString error;
    // keys.dat bears the mark of the settings it goes with, for a start
    // that finds this save cut short.
    if (!SecretStore::compose(keys, SettingsMark::of(settings), &keyFile, &error))
        return failSave(error);
    // Only what differs goes to the settings file: a settings folder without
    // room does not fail a save that changes only keys.
    if (error = SettingsSave::write(SettingsFile::changed(settings), keyFile); !error.isEmpty())
        return failSave(error);
    if (!m_saveError.isEmpty()) {
        m_saveError.clear();
        emit saveErrorChanged();
    }
    // What a cut save left is now written over as the dialog shows it.
    if (!m_cutSaveNotice.isEmpty()) {
        m_cutSaveNotice.clear();
        setKeyStoreMessage(m_keyStoreProblem);
    }
    if (m_draft)
        applyDraft();
    return true;
}

bool SettingsController::failSave(const QString& error)
{
    m_saveError = error;
    emit saveErrorChanged();
    return false;
}

bool SettingsController::loadKeys()
{
    // A save a kill cut short is settled before a key is read.
    const SettingsSave::Settled settled = SettingsSave::finishInterrupted();
    if (!settled.notice.isEmpty())
        m_cutSaveNotice = settled.notice;
    QMap<QString, QString> stored;
    QStringList sealedEarlier;
    SecretStore::Unreadable unreadable;
    if (settled.unreadable.cause != SecretStore::Unreadable::None) {
        for (const QString& name : keyNames())
            stored.insert(name, QString());
        unreadable = settled.unreadable;
    } else {
        unreadable = SecretStore::readAll(settled.keys, keyNames(), &stored, &sealedEarlier);
    }
    if (unreadable.cause == SecretStore::Unreadable::None) {
        // Only keys.dat itself is kept aside, sealed again or moved into: a
        // start that could not settle a cut save reads the keys that go
        // with the settings, and writes nothing.
        if (settled.keys == SecretStore::filePath()) {
            keepDamagedKeyFile(true);
            // Keys sealed with another id the machine offers are sealed with
            // the current one, while they still read; a failure leaves them as they are.
            if (!sealedEarlier.isEmpty())
                SecretStore::write(QMap<QString, QString>());
            if (SecretStore::migrateFromKeychain(keyNames()))
                unreadable = SecretStore::readAll(settled.keys, keyNames(), &stored);
        } else {
            setKeyStoreMessage({});
        }
    }
    m_unread = unreadable;
    if (unreadable.cause != SecretStore::Unreadable::None)
        setKeyStoreMessage(unreadMessage(unreadable, true));
    // A key typed while the stored ones could not be read stays as typed.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (m_keys.value(it.key()).toString().isEmpty())
            m_keys.insert(it.key(), it.value());
    }
    emit keysChanged();
    return unreadable.cause == SecretStore::Unreadable::None;
}

void SettingsController::setKeyStoreMessage(const QString& problem)
{
    m_keyStoreProblem = problem;
    // What the start chose for a cut save stays said until a save replaces it.
    QString message = m_cutSaveNotice;
    if (!problem.isEmpty())
        message += (message.isEmpty() ? QString() : QStringLiteral(" ")) + problem;
    if (message == m_keyStoreMessage)
        return;
    m_keyStoreMessage = message;
    emit keyStoreMessageChanged();
}

bool SettingsController::keepDamagedKeyFile(bool atStart)
{
    const SecretStore::Damage damage = SecretStore::keepDamaged(keyNames());
    if (damage.kind == SecretStore::Damage::None) {
        setKeyStoreMessage({});
        return true;
    }
    if (damage.kind == SecretStore::Damage::Foreign) {
        // Never read, so nothing of it is lost when a save takes its place;
        // one put there since the start held no keys the program showed.
        if (atStart)
            setKeyStoreMessage(SettingsMessages::keyFileForeign);
        return true;
    }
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
    setKeyStoreMessage(message);
    return !damage.keptAs.isEmpty();
}
