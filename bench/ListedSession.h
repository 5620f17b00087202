#pragma once

#include "app/sessions/Session.h"
#include "engine/RunStatus.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// A finished session as the session list shows it; its JSON form takes about
// 1.8 KB, so 1,000 of them make the 1.8 MB sessions.json of the start-up and
// file benchmarks.
inline Sessions::Session listedSession(int i)
{
    Sessions::Session s;
    s.id = Sessions::newId();
    s.title = QStringLiteral("Закъснения при доставка %1").arg(i);
    s.goal = QStringLiteral("Как да намалим закъсненията при доставка на резервни части с поне 15%?");
    s.provider = QStringLiteral("claude");
    s.model = QStringLiteral("claude-sonnet");
    s.constraints = {QStringLiteral("без нов бюджет")};
    s.created = QDateTime(QDate(2025, 3, 1), QTime(9, 0)).addSecs(i * 3600);
    s.params = {{"k", 3}, {"b", 2}, {"d", 3}, {"hyps", 8}, {"cycles", 3}};
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    s.live.append({QStringLiteral("gen"), QStringLiteral("Генерирах 8 хипотези (цикъл 1)."),
                   QStringLiteral("8 хипотези"), QStringLiteral("09:10"), false, false, {}});
    s.runStatus = RunStatus::Review;
    s.summary = {{"type", "finished"}, {"cycle", 3}, {"hyps", 8}, {"leader", "H3"}};
    return s;
}
