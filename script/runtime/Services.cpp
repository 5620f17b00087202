/*
 * Supplies defaults: the request gate is ignored, call costs are empty.
 */
#include "script/runtime/Services.h"

namespace Script {

Services::~Services() = default;

void Services::setRequestGate(std::function<void()>) {}

QVariantMap Services::takeCallCost()
{
    return {};
}

} // namespace Script
