#pragma once

#include "script/interpreter/Value.h"

#include <QVariant>

namespace Script {

// A script value as the events and the interface carry it: nothing is an
// invalid variant, dates are ISO texts, lists are variant lists and records
// are maps with their field order under "__keys".
QVariant toVariant(const Value& value);

} // namespace Script
