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
        RowRole{IdRole, "id", &ResultRow::id},
        RowRole{TitleRole, "title", &ResultRow::title},
        RowRole{RankRole, "rank", &ResultRow::rank},
        RowRole{EloRole, "elo", &ResultRow::elo},
        RowRole{ScoreRole, "score", &ResultRow::score},
        RowRole{VerdictRole, "verdict", &ResultRow::verdict},
        RowRole{VerdictLabelRole, "verdictLabel", &ResultRow::verdictLabel},
        RowRole{StatusRole, "status", &ResultRow::status},
        RowRole{StatusLabelRole, "statusLabel", &ResultRow::statusLabel},
        RowRole{WinsRole, "wins", &ResultRow::wins},
        RowRole{MatchesRole, "matches", &ResultRow::matches},
        RowRole{OriginRole, "origin", &ResultRow::origin},
        RowRole{ScientistRole, "scientist", &ResultRow::scientist},
        RowRole{FreshRole, "fresh", &ResultRow::fresh},
    };
    // clang-format on
};
