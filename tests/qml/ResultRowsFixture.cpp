#include "ResultRowsFixture.h"

#include <optional>
#include <type_traits>

namespace {

template <typename T>
void assign(T& member, const QVariant& value)
{
    if constexpr (std::is_same_v<T, std::optional<double>>)
        member = value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
    else
        member = value.value<T>();
}

} // namespace

void ResultRowsFixture::fill(const QVariantList& rows)
{
    QList<ResultRow> next;
    for (const QVariant& element : rows) {
        const QVariantMap map = element.toMap();
        ResultRow row;
        std::apply(
            [&](const auto&... role) {
                ((map.contains(QLatin1String(role.name)) ? assign(row.*role.member, map.value(QLatin1String(role.name)))
                                                         : void()),
                 ...);
            },
            ResultRow::roles);
        next.append(row);
    }
    sync(std::move(next));
}
