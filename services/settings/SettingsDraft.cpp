// The settings dialog's draft: a controller over the one the program uses,
// holding only what the dialog changed. Cancelling drops it; saving applies it.
#include "services/settings/SettingsController.h"

#include <QNetworkReply>

namespace {

// The base's values with the draft's own in their place.
QVariantMap overlaid(QVariantMap base, const QVariantMap& edits)
{
    base.insert(edits);
    return base;
}

} // namespace

SettingsController::SettingsController(DraftOf draft)
    : QObject(draft.base), m_network(draft.base->m_network),
      m_requestDeadlineMs(draft.base->m_requestDeadlineMs), m_base(draft.base)
{
    SettingsController* base = draft.base;
    // What the base learns of its own keys shows in the draft at once.
    connect(base, &SettingsController::keysChanged, this, &SettingsController::keysChanged);
    connect(base, &SettingsController::modelsChanged, this, &SettingsController::modelsChanged);
    connect(base, &SettingsController::providerChanged, this, &SettingsController::providerChanged);
}

bool SettingsController::edited(const QString& id) const
{
    return m_keys.contains(id);
}

QString SettingsController::keyText(const QString& id) const
{
    if (m_base && !edited(id))
        return m_base->keyText(id);
    return m_keys.value(id).toString();
}

QVariantMap SettingsController::keys() const
{
    return m_base ? overlaid(m_base->keys(), m_keys) : m_keys;
}

QVariantMap SettingsController::keyErrors() const
{
    if (!m_base)
        return m_keyErrors;
    QVariantMap errors = m_base->keyErrors();
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        errors.remove(it.key());
        if (m_keyErrors.contains(it.key()))
            errors.insert(it.key(), m_keyErrors.value(it.key()));
    }
    return errors;
}

QVariantMap SettingsController::selectedModels() const
{
    return m_base ? overlaid(m_base->selectedModels(), m_selectedModels) : m_selectedModels;
}

QVariantMap SettingsController::fastModels() const
{
    return m_base ? overlaid(m_base->fastModels(), m_fastModels) : m_fastModels;
}

QString SettingsController::provider() const
{
    return m_base && !m_providerEdited ? m_base->provider() : m_provider;
}

void SettingsController::beginDraft()
{
    if (m_base)
        return;
    discardDraft();
    m_draft = new SettingsController(DraftOf{this});
    emit draftChanged();
}

void SettingsController::discardDraft()
{
    if (!m_draft)
        return;
    SettingsController* draft = m_draft;
    // A request sent with a typed key is not left to finish.
    for (const QString& id : draft->m_pending.keys())
        draft->dropPending(id);
    m_draft = nullptr;
    emit draftChanged();
    draft->deleteLater();
}

void SettingsController::applyDraft()
{
    SettingsController& draft = *m_draft;
    const QVariantMap typed = draft.m_keys;
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        const QString& id = it.key();
        setKey(id, it.value().toString());
        // What the draft learnt of the typed key is true of it here too.
        const auto carry = [&id](auto& here, const auto& learnt) {
            if (learnt.contains(id))
                here.insert(id, learnt.value(id));
        };
        carry(m_testStates, draft.m_testStates);
        carry(m_keyErrors, draft.m_keyErrors);
        carry(m_loadedModels, draft.m_loadedModels);
        m_modelErrors.remove(id);
        carry(m_modelErrors, draft.m_modelErrors);
        // A test under way now settles this controller's state.
        const QPointer<QNetworkReply> reply = draft.m_pending.take(id);
        if (reply) {
            reply->disconnect(&draft);
            listen(id, reply, apiKey(id));
            if (draft.m_loadingModels.contains(id))
                m_loadingModels.insert(id);
        }
    }
    draft.m_keys.clear();
    draft.m_testStates.clear();
    draft.m_keyErrors.clear();
    draft.m_loadedModels.clear();
    draft.m_loadingModels.clear();
    draft.m_modelErrors.clear();

    m_selectedModels.insert(draft.m_selectedModels);
    m_fastModels.insert(draft.m_fastModels);
    draft.m_selectedModels.clear();
    draft.m_fastModels.clear();
    if (draft.m_providerEdited) {
        draft.m_providerEdited = false;
        setProvider(draft.m_provider);
    }
    emit keysChanged();
    emit modelsChanged();
}
