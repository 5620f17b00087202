#pragma once

#include "app/sessions/Session.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

// The usage of a run the program did not see to its end (a crash, a kill,
// a quit that did not wait for the run's last events), as far as the run's
// kept answers go: the counters its research memory was saved with for the
// built-in method, the journal's last usage for a script. Calls whose
// answers were lost are asked again when the run resumes, and counted then.
namespace KeptUsage {

// Nothing when the session's files hold no usage.
std::optional<QVariantMap> of(const Sessions::Session& session);

// Gives each session whose id is in `interrupted` the usage its files keep,
// as its last usage event; true when any changed.
bool restore(QList<Sessions::Session>& sessions, const QSet<QString>& interrupted);

} // namespace KeptUsage
