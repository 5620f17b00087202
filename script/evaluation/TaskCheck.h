#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace Script::TaskCheck {

// Checks a task as the editor shows it: builds its evaluator and runs the
// starting version on the inputs for training and for the test. Meant for a
// pool thread; `cancelled` is asked at every checkpoint of every run (the
// task's start-up run included), and a cancelled check ends at once with
// {"ok": false}. Never throws. The result: {"ok", "text"} and, when both sets
// passed, "rows" [{"set", "inputs", "score", "seconds"}] and "comparisons".
QVariantMap run(const QString& text, const std::function<bool()>& cancelled);

} // namespace Script::TaskCheck
