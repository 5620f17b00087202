#pragma once

#include "script/frontend/Diagnostic.h"

#include <QString>

namespace Script {

// The exceptions of a script run. None derives from another or from a
// standard exception, so a handler catches exactly the kind it names.

// A script error that ОПИТАЙ can catch.
class RuntimeError
{
public:
    Diagnostic diagnostic;
};

// A broken limit (recursion, list or text size, a host's cap); ОПИТАЙ does
// not catch it.
class LimitError
{
public:
    Diagnostic diagnostic;
};

// СПРИ with its text.
class StopSignal
{
public:
    QString text;
};

// Thrown by hosts and services; the statement or expression that called the
// host turns it into a LimitError when `limit` is set, else a RuntimeError.
class HostError
{
public:
    QString message;
    bool limit = false;
};

// The user stopped the run.
class Cancelled
{
};

} // namespace Script
