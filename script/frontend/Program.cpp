#include "script/frontend/Program.h"

namespace Script {

bool Program::hasErrors() const
{
    for (const Diagnostic& d : diagnostics) {
        if (d.severity == Diagnostic::Error)
            return true;
    }
    return false;
}

} // namespace Script
