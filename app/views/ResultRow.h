#pragma once

#include "app/views/RowRoles.h"

#include <QString>

#include <optional>

// One ranked hypothesis (or candidate of a scripted method's ranking), as
// the results panel lists it and the reader heads its record.
struct ResultRow {
    enum Roles {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        RankRole,
        EloRole,
        ScoreRole,
        VerdictRole,
        VerdictLabelRole,
        StatusRole,
        StatusLabelRole,
        WinsRole,
        MatchesRole,
        OriginRole,
        ScientistRole,
        FreshRole,
    };

    QString id;
    QString title;
    int rank = 0; // 1 for the best; 0 for a row that dropped out
    // The Elo rating, or a scripted method's measure; none where it gave none.
    std::optional<double> elo;
    QString score; // the review's score with one decimal, or ""
    QString verdict;
    QString verdictLabel;
    QString status;
    QString statusLabel;
    int wins = 0;
    int matches = 0;
    QString origin;
    bool scientist = false; // proposed by the scientist
    bool fresh = false;     // born in the current cycle

    bool operator==(const ResultRow&) const = default;
    QString identity() const { return id; }

    // clang-format off
    static constexpr std::tuple roles{
        RowRole<ResultRow, QString>{IdRole, "id", &ResultRow::id},
        RowRole<ResultRow, QString>{TitleRole, "title", &ResultRow::title},
        RowRole<ResultRow, int>{RankRole, "rank", &ResultRow::rank},
        RowRole<ResultRow, std::optional<double>>{EloRole, "elo", &ResultRow::elo},
        RowRole<ResultRow, QString>{ScoreRole, "score", &ResultRow::score},
        RowRole<ResultRow, QString>{VerdictRole, "verdict", &ResultRow::verdict},
        RowRole<ResultRow, QString>{VerdictLabelRole, "verdictLabel", &ResultRow::verdictLabel},
        RowRole<ResultRow, QString>{StatusRole, "status", &ResultRow::status},
        RowRole<ResultRow, QString>{StatusLabelRole, "statusLabel", &ResultRow::statusLabel},
        RowRole<ResultRow, int>{WinsRole, "wins", &ResultRow::wins},
        RowRole<ResultRow, int>{MatchesRole, "matches", &ResultRow::matches},
        RowRole<ResultRow, QString>{OriginRole, "origin", &ResultRow::origin},
        RowRole<ResultRow, bool>{ScientistRole, "scientist", &ResultRow::scientist},
        RowRole<ResultRow, bool>{FreshRole, "fresh", &ResultRow::fresh},
    };
    // clang-format on
};
