/*
 * Decides whether a scripted session may run and builds what the run needs. plan returns at the
 * first obstacle with its refusal set, so setup and services are complete only when refusal is
 * empty. Field values pass through scriptValue and the worker count comes from parallelism.
 * Besides its arguments the result depends on two environment variables, QX_WORKERS and
 * QX_FAKE_LLM.
 */
#include "app/engines/ScriptStart.h"

#include "app/engines/EngineMessages.h"
#include "app/engines/ScriptFileReader.h"
#include "app/engines/ScriptMessages.h"
#include "script/library/DataTable.h"

namespace ScriptStart {

namespace {

constexpr int defaultParallelism = 6;
const QString modelRequirement = QStringLiteral("МОДЕЛ");

} // namespace

Script::Value scriptValue(const QVariant& value)
{
    // Every listed number type goes through double, so a 64-bit integer beyond 2^53 may be
    // rounded. A type not listed arrives as its toString text.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Script::Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return Script::Value(value.toDouble());
    case QMetaType::UnknownType:
        return Script::Value();
    default:
        return Script::Value(value.toString());
    }
}

int parallelism()
{
    bool ok = false;
    // An unset or non-numeric variable leaves ok false: "8" gives 8, while "0", "-2" and "many"
    // all give 6.
    const int workers = qEnvironmentVariableIntValue("QX_WORKERS", &ok);
    return ok && workers > 0 ? workers : defaultParallelism;
}

Plan plan(const Sessions::Session& session, const ScriptMethod::Info& method, const Keys& keys)
{
    Plan out;
    if (!method.error.isEmpty()) {
        out.refusal = ScriptMessages::scriptError.arg(method.error);
        return out;
    }
    if (!method.schemaReason.isEmpty()) {
        out.refusal = ScriptMessages::schemaOnly.arg(method.name, method.schemaReason);
        return out;
    }
    // Only a method that lists this requirement needs a key, and QX_FAKE_LLM lifts the check by
    // being set, whatever its value.
    if (method.requirements.contains(modelRequirement) && keys.llm.apiKey.isEmpty()
        && !qEnvironmentVariableIsSet("QX_FAKE_LLM")) {
        out.refusal = EngineMessages::noApiKeyFor(keys.llm.provider);
        return out;
    }

    Script::RunSetup& setup = out.setup;
    setup.script = Script::ScriptSnapshot::fromJson(session.script);
    // The flag decides, not the text: while it is set, setup.goal keeps its default.
    if (!session.goalEmpty)
        setup.goal = session.goal;
    if (!session.dataText.isEmpty()) {
        QString error;
        // Parsed already here, so an unreadable table refuses the start before there is a runner.
        setup.data = Script::DataTable::parse(session.dataText, &error);
        if (!error.isEmpty()) {
            out.refusal = ScriptMessages::dataUnreadable.arg(session.dataName, error);
            return out;
        }
        setup.dataName = session.dataName;
    }
    setup.constraints = session.constraints;
    for (const Sessions::Attachment& file : session.goalFiles)
        setup.attachments.append(file.path.isEmpty() ? file.name : file.path);
    // Walks the method's fields, not the session's parameters: with fields a and b and a session
    // holding b and c, only b is passed.
    for (auto it = method.initialValues.cbegin(); it != method.initialValues.cend(); ++it) {
        // A value the session does not hold keeps the script's own.
        if (const auto held = session.params.constFind(it.key()); held != session.params.cend())
            setup.variables.insert(it.key(), scriptValue(held.value()));
    }
    setup.interactive = session.loop;
    setup.parallelism = parallelism();

    ScriptServices::Config& services = out.services;
    services.provider = keys.llm.provider;
    services.model = keys.llm.model;
    services.apiKey = keys.llm.apiKey;
    services.fastModel = keys.fastModel;
    services.openAlexKey = keys.openAlexKey;
    services.fromYear = 0;
    services.excludeRetracted = true;
    services.readFile = ScriptFileReader::read;
    return out;
}

} // namespace ScriptStart
