#pragma once

#include <QString>

namespace Script {

// A message of the script language about a place in a script, with an
// optional replacement text the editor can offer.
struct Diagnostic {
    enum Severity { Error = 0, Warning = 1 };

    Severity severity = Error;
    QString message;
    int line = 0;
    int column = 0;
    int offset = 0;
    int length = 0;
    QString fix;

    QString toString() const;
};

} // namespace Script

Q_DECLARE_TYPEINFO(Script::Diagnostic, Q_RELOCATABLE_TYPE);
