#include "script/frontend/Schema.h"

namespace Script {

const SchemaNode* Schema::node(const QString& name) const
{
    for (const SchemaNode& n : nodes) {
        if (n.name == name)
            return &n;
    }
    return nullptr;
}

const SchemaStage* Schema::stage(const QString& name) const
{
    for (const SchemaStage& s : stages) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

} // namespace Script
