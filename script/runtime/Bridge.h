#pragma once

#include "script/interpreter/Value.h"

#include <QString>

#include <vector>

namespace Script {

// The four script functions that need no outside service: КРАТКО writes a
// work as a short paragraph, СХОДСТВО compares two texts, НАЙ_БЛИЗКИ ranks a
// list by likeness to a text and БЕЗ_СХОДНИ drops near-duplicates. Likeness
// is the cosine of character-trigram profiles, weighted by idf over a list.
// No shared state: safe on several threads at once.
namespace Bridge {

// False, with `*result` untouched, for any other name; HostError for bad arguments.
bool call(const QString& name, const std::vector<Value>& args, Value* result);
QString brief(const Value& work, int maxChars);
double similarity(const QString& a, const QString& b);

} // namespace Bridge

} // namespace Script
