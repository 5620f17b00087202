#include "app/areas/SessionParts.h"

#include <array>
#include <utility>

namespace SessionAreas {

namespace {

using A = ViewArea::Area;
using P = SessionPart;

// clang-format off
// Each part with every area that reads it, directly or through the run state
// (the active node, the visits, the run's label) that areas share.
constexpr std::array<std::pair<SessionPart, ViewArea::Areas>, 16> readers{{
    {P::Steps,          A::Chat | A::Diagram | A::StatusLine},
    {P::Details,        A::Diagram},
    {P::Answers,        A::Chat | A::Diagram},
    {P::Status,         A::SessionList | A::Chat | A::Diagram | A::Results | A::StatusLine},
    {P::Usage,          A::StatusLine},
    {P::Summary,        A::Chat | A::StatusLine},
    {P::LiveHypotheses, A::Results},
    {P::ChatEntries,    A::Chat | A::Diagram | A::StatusLine},
    {P::Question,       A::SessionList | A::Chat | A::Diagram | A::StatusLine},
    {P::Cap,            A::SessionList | A::Chat | A::StatusLine},
    {P::Log,            A::Log},
    {P::Badges,         A::Diagram | A::StatusLine},
    {P::Progress,       A::Chat},
    {P::Documents,      A::Chat | A::Results | A::Log | A::StatusLine},
    {P::Ranking,        A::Chat | A::Results},
    {P::Rounds,         A::Chat | A::Results | A::StatusLine},
}};
// clang-format on

} // namespace

ViewArea::Areas reading(SessionParts parts)
{
    ViewArea::Areas areas;
    for (const auto& [part, readBy] : readers) {
        if (parts.testFlag(part))
            areas |= readBy;
    }
    return areas;
}

} // namespace SessionAreas
