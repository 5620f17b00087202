#include "script/library/ScriptCheck.h"

#include "script/frontend/Parser.h"
#include "script/library/Bundle.h"
#include "script/library/ScriptLibrary.h"
#include "script/library/ScriptText.h"

namespace Script::ScriptCheck {

Request prepare(const ScriptLibrary& library, const QString& id)
{
    const ScriptLibrary::Entry* entry = library.find(id);
    return entry ? prepare(library, *entry) : Request();
}

Request prepare(const ScriptLibrary& library, const ScriptLibrary::Entry& entry)
{
    Request request;
    request.found = true;
    request.text = entry.text;
    ScriptSnapshot snapshot;
    // A failed snapshot only means a plain parse; its message is not shown.
    if (!entry.info.isFunctions && library.snapshotOf(entry, &snapshot, nullptr))
        request.bundle = std::move(snapshot);
    return request;
}

QList<Diagnostic> run(const Request& request)
{
    if (!request.found)
        return {};
    QList<Diagnostic> found = request.bundle ? Bundle::load(*request.bundle)->diagnostics
                                             : Parser::parse(request.text, Dialect::scientist())->diagnostics;
    return found + ScriptText::nonText(request.text);
}

} // namespace Script::ScriptCheck
