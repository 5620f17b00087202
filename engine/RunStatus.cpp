#include "engine/RunStatus.h"

#include <array>
#include <utility>

namespace RunStatuses {

namespace {

constexpr std::array<std::pair<RunStatus, const char16_t*>, 6> words{{
    {RunStatus::Idle, u"idle"},
    {RunStatus::Running, u"running"},
    {RunStatus::Paused, u"paused"},
    {RunStatus::Stopped, u"stopped"},
    {RunStatus::Error, u"error"},
    {RunStatus::Review, u"review"},
}};

} // namespace

QString text(RunStatus status)
{
    for (const auto& [value, word] : words) {
        if (value == status)
            return QString::fromUtf16(word);
    }
    return {};
}

std::optional<RunStatus> parse(QStringView word)
{
    for (const auto& [value, known] : words) {
        if (word == QStringView(known))
            return value;
    }
    return std::nullopt;
}

} // namespace RunStatuses
