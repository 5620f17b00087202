/*
 * Looks up an instruction's printable name by its value.
 */
#include "script/interpreter/compact/CompactCode.h"

namespace Script::Compact {

const char* opName(Op op)
{
    // Expands the list that declares Op, so indexes match.
    static const char* const names[] = {
#define VELMORA_OP(name) #name,
        VELMORA_COMPACT_OPS(VELMORA_OP)
#undef VELMORA_OP
    };
    return unsigned(op) < unsigned(opCount) ? names[unsigned(op)] : "?";
}

} // namespace Script::Compact
