#pragma once

#include <QtGlobal>

#include <algorithm>

// When the next write of the session list may begin. Changes are written
// after a quiet period, and however busy a run is, within a longest wait
// of the first change not yet written; a list so large that a write takes
// long rests nine times as long after it, so that writing never takes more
// than a tenth of the time (a crash then loses at most that rest, and the
// runs' journals and memory files hold their own progress).
namespace SavePacing {

inline constexpr int quietMs = 400;
inline constexpr int longestWaitMs = 1000;
inline constexpr int restPerWriteMs = 9;

// In ms from now: `owedMs` since the first change not yet written,
// `lastWriteMs` the time the last write took and `sinceWriteMs` since it ended.
constexpr qint64 delayMs(qint64 owedMs, qint64 lastWriteMs, qint64 sinceWriteMs)
{
    const qint64 wait = std::clamp<qint64>(longestWaitMs - owedMs, 0, quietMs);
    return std::max(wait, restPerWriteMs * lastWriteMs - sinceWriteMs);
}

} // namespace SavePacing
