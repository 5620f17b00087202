#pragma once

#include "services/literature/OpenAlex.h"
#include "services/literature/Topic.h"
#include "services/literature/Work.h"
#include "services/llm/LlmConfig.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class LlmClient;

// The roles' calls to the model and to OpenAlex. Made inside a task of a
// built-in run, each answer is kept in the run's answer journal as it
// arrives, and a task run again gets the kept answer without a call
// (AnswerJournal); elsewhere they are the plain calls.
namespace Agents {

QJsonObject askModel(const LlmClient& llm, const QString& system, const QString& prompt,
                     const QJsonObject& schema, Effort effort);
OpenAlex::WorksPage searchWorks(const OpenAlex& openAlex, const QString& query, int n, const QString& filter);
QList<Topic> searchTopics(const OpenAlex& openAlex, const QString& query, int n);
QList<Work> fetchWorks(const OpenAlex& openAlex, const QList<QString>& ids);
Work fetchWork(const OpenAlex& openAlex, const QString& id);

} // namespace Agents
