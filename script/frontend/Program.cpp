#include "script/frontend/Program.h"

#include "script/frontend/Keywords.h"
#include "script/frontend/ParserMessages.h"

namespace Script {

using namespace ParserMessages;

QStringList Header::unavailable() const
{
    QStringList words;
    for (const QString& word : requirements) {
        if (!Keywords::requirementAvailable(word))
            words.append(word);
    }
    return words;
}

bool Header::isSchemaOnly() const
{
    if (name.isEmpty() || isFunctions || isTask)
        return false;
    return bodyMissing || !unavailable().isEmpty();
}

QString Header::schemaOnlyReason() const
{
    if (!isSchemaOnly())
        return QString();
    QStringList meanings;
    for (const QString& word : unavailable())
        meanings.append(Keywords::requirementMeaning(word));
    if (!meanings.isEmpty())
        return needsMissing.arg(meanings.join(QStringLiteral("; ")));
    return bodyNotWritten;
}

bool Program::hasErrors() const
{
    for (const Diagnostic& d : diagnostics) {
        if (d.severity == Diagnostic::Error)
            return true;
    }
    return false;
}

} // namespace Script
