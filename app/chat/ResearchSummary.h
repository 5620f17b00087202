#pragma once

#include "research/records/ContextMemory.h"

#include <QString>

// What the saved research memory adds to the conversation's state: counts,
// directions, the scientist's guidance, the ranking, and the hypotheses the
// question names by id ("H3", also with a Cyrillic "Н").
namespace ResearchSummary {

struct Part {
    QString text;
    QString leaders; // the first three of the ranking, "H1 „…“ (Elo 1250), …"
};

Part fromMemory(const ContextMemory& memory, const QString& question);

} // namespace ResearchSummary
