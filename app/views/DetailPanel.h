#pragma once

#include "app/views/AnswerRow.h"
#include "app/views/ViewContext.h"

#include <QVariantList>
#include <QVariantMap>

// The detail panel of the node it shows, and that node's answers.
namespace DetailPanel {

QVariantMap detail(const Views::Context& ctx);
QList<AnswerRow> answers(const Views::Context& ctx);

} // namespace DetailPanel
