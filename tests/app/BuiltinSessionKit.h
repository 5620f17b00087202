#pragma once

// Built-in methods run to their end and kept as a session keeps them (header
// only): the run's events taken in by the controller's intake, the session
// written as sessions.json holds it and read back, and the results panel
// built from what was read. Each run meets one of four conditions:
// - Clean: the sample model and an index that finds the corpus;
// - Awkward: a model whose replies are awkward as real models' are
//   (AwkwardReplies.h) and an index that finds the corpus;
// - NoWorks: the sample model and an index whose every search finds nothing;
// - NoIndex: the sample model and no index at all (nothing listens there);
// - Worded: a model that writes whole sentences and long titles
//   (WordedReplies.h) and an index that finds the corpus.

#include "app/engines/EventIntake.h"
#include "app/sessions/SessionJson.h"
#include "app/views/ResultsMap.h"
#include "app/views/ScriptedViewsKit.h"
#include "script/builtin/AwkwardReplies.h"
#include "script/builtin/BuiltinRunKit.h"
#include "script/builtin/WordedReplies.h"

#include <QDir>
#include <QFile>

namespace BuiltinSessionKit {

enum class Condition { Clean, Awkward, NoWorks, NoIndex, Worded };

inline const char* conditionName(Condition condition)
{
    switch (condition) {
    case Condition::Clean:
        return "clean";
    case Condition::Awkward:
        return "awkward";
    case Condition::NoWorks:
        return "no works";
    case Condition::NoIndex:
        return "no index";
    case Condition::Worded:
        return "worded";
    }
    return "";
}

// The research methods among the built-in scripts, by file name.
inline QStringList methods()
{
    QStringList out;
    for (const auto& entry : BuiltinRunKit::library().entries()) {
        const Script::ScriptInfo info = BuiltinRunKit::library().info(entry.id);
        if (!info.isFunctions && !info.isTask)
            out.append(entry.id.section(u':', 1));
    }
    return out;
}

// True when the method searches the literature (its header requires it).
inline bool searches(const QString& base)
{
    return BuiltinRunKit::library().info(BuiltinRunKit::idOf(base)).requirements.contains(QStringLiteral("ЛИТЕРАТУРА"));
}

// One finished run as the scientist finds it.
struct MethodSession {
    bool finished = false;
    QString errors;
    int requests = 0;
    QString transcript;
    Sessions::Session session; // as read back from its saved form
    QVariantMap results;       // the results panel of that session

    QStringList documents() const
    {
        QStringList out;
        for (const QVariant& d : session.documents)
            out.append(d.toMap().value(QStringLiteral("text")).toString());
        return out;
    }
    QString document(const QString& name) const
    {
        for (const QVariant& d : session.documents)
            if (d.toMap().value(QStringLiteral("name")).toString() == name)
                return d.toMap().value(QStringLiteral("text")).toString();
        return {};
    }
    QVariantList rows() const { return results.value(QStringLiteral("rows")).toList(); }
};

// Runs `base` to its end under `condition`; a `responder` answers the model
// instead (the index finds the corpus), and `parameters` set its cards.
inline MethodSession runMethod(const QString& base, Condition condition,
                               const BuiltinRunKit::ModelServer::Responder& responder = {},
                               const QVariantMap& parameters = {})
{
    using namespace BuiltinRunKit;
    MethodSession out;
    const bool loopback = condition == Condition::Awkward || condition == Condition::Worded || responder;
    Environment env(loopback ? Environment::Model::Loopback : Environment::Model::Sample);
    if (responder)
        env.server->setResponder(responder);
    else if (condition == Condition::Awkward)
        env.server->setResponder(AwkwardReplies::reply);
    else if (condition == Condition::Worded)
        env.server->setResponder(WordedReplies::reply);
    env.literature.empty = condition == Condition::NoWorks;
    if (condition == Condition::NoIndex)
        env.home.setEnv("QX_BASE_OPENALEX", "http://127.0.0.1:9");
    Script::RunSetup setup = setupWithData(base, &out.errors);
    if (setup.script.text.isEmpty())
        return out;
    if (!parameters.isEmpty())
        setParameters(&setup, parameters);

    Sessions::Session kept = ScriptedViewsKit::session(RunStatus::Running);
    kept.scriptId = idOf(base);
    kept.script = setup.script.toJson();
    {
        Run run(std::move(setup), env.services());
        if (!run.finish()) {
            out.errors = QStringLiteral("the run did not end in time");
            return out;
        }
        out.finished = run.finished();
        out.errors = run.errors();
        out.requests = run.services->modelRequests();
        out.transcript = run.transcript();
        const QDateTime now(QDate(2026, 12, 18), QTime(10, 0));
        for (const QVariantMap& event : run.log.all())
            EventIntake::apply(kept, event, now);
    }
    out.session = SessionJson::fromJson(SessionJson::toJson(kept), {});
    ScriptedViewsKit::Fixture views;
    out.results = ResultsMap::of(views.views.results(views.context(out.session)));

    // For reading the runs by eye: VELMORA_METHOD_DUMP=<folder>.
    const QString dump = qEnvironmentVariable("VELMORA_METHOD_DUMP");
    if (!dump.isEmpty()) {
        QDir().mkpath(dump);
        QFile file(dump + u'/' + base + u'-' + QString::fromUtf8(conditionName(condition)).replace(u' ', u'-')
                   + QStringLiteral(".md"));
        if (file.open(QIODevice::WriteOnly)) {
            QString text;
            for (const QVariant& d : out.session.documents) {
                const QVariantMap document = d.toMap();
                text += QStringLiteral("\n\n======== ДОКУМЕНТ: %1\n\n").arg(document.value("name").toString())
                    + document.value("text").toString();
            }
            text += QStringLiteral("\n\n======== КЛАСАЦИЯ\n");
            const QVariantMap first = out.session.ranking.value("rows").toList().value(0).toMap();
            if (!first.isEmpty())
                text += QStringLiteral("(полета: ") + first.value("__keys").toStringList().join(QStringLiteral(", "))
                    + QStringLiteral(")\n");
            for (const QVariant& row : out.rows())
                text += row.toMap().value("rank").toString() + u' ' + row.toMap().value("title").toString() + u'\n';
            text += QStringLiteral("\n======== ЗНАЧКИ\n");
            for (auto it = out.session.nodeBadges.cbegin(); it != out.session.nodeBadges.cend(); ++it)
                text += it.key() + QStringLiteral(": ") + it.value() + u'\n';
            text += QStringLiteral("\n======== ХОД\n") + out.transcript;
            file.write(text.toUtf8());
        }
    }
    return out;
}

} // namespace BuiltinSessionKit
