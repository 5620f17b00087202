#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// The roles of a row type: each row struct of the views names its roles in
// a table, `roles`, of RowRole entries numbered from Qt::UserRole + 1 in
// table order (its `Roles` enum), and how a row is known from one list to
// the next, `identity()`. The list models read rows through it; the views
// compare rows by it.
template <typename Row, typename T>
struct RowRole {
    int id;
    const char* name; // as QML reads it
    T Row::*member;
};

namespace RowRoles {

template <typename T>
QVariant toVariant(const T& value)
{
    if constexpr (std::is_enum_v<T>)
        return int(value); // QML compares it with the enum's values
    else
        return QVariant::fromValue(value);
}

// No value reads as null in QML.
template <typename T>
QVariant toVariant(const std::optional<T>& value)
{
    return value ? toVariant(*value) : QVariant::fromValue(nullptr);
}

template <typename Row>
constexpr std::size_t count()
{
    return std::tuple_size_v<std::decay_t<decltype(Row::roles)>>;
}

template <typename Row, std::size_t... I>
constexpr bool numberedInOrder(std::index_sequence<I...>)
{
    return ((std::get<I>(Row::roles).id == Qt::UserRole + 1 + int(I)) && ...);
}

// A role's number finds its entry without a search.
template <typename Row>
constexpr bool numberedInOrder()
{
    return numberedInOrder<Row>(std::make_index_sequence<count<Row>()>{});
}

template <typename Row, std::size_t... I>
QVariant value(const Row& row, int role, std::index_sequence<I...>)
{
    QVariant out;
    const int at = role - Qt::UserRole - 1;
    ((int(I) == at ? (out = toVariant(row.*std::get<I>(Row::roles).member), true) : false) || ...);
    return out;
}

// The row's value under `role`; invalid for a number that is not one of its roles.
template <typename Row>
QVariant value(const Row& row, int role)
{
    static_assert(numberedInOrder<Row>(), "roles are numbered from Qt::UserRole + 1 in table order");
    return value(row, role, std::make_index_sequence<count<Row>()>{});
}

// The roles whose values differ between `a` and `b`, in table order.
template <typename Row>
QList<int> changed(const Row& a, const Row& b)
{
    QList<int> out;
    std::apply(
        [&](const auto&... role) {
            ((a.*role.member == b.*role.member ? void() : out.append(role.id)), ...);
        },
        Row::roles);
    return out;
}

// Every role's value under its name.
template <typename Row>
QVariantMap toMap(const Row& row)
{
    QVariantMap out;
    std::apply(
        [&](const auto&... role) {
            (out.insert(QString::fromLatin1(role.name), toVariant(row.*role.member)), ...);
        },
        Row::roles);
    return out;
}

template <typename T>
void assign(T& member, const QVariant& value)
{
    if constexpr (std::is_enum_v<T>)
        member = T(value.toInt());
    else
        member = value.value<T>();
}

// Null reads as none.
template <typename T>
void assign(std::optional<T>& member, const QVariant& value)
{
    if (value.isNull()) {
        member.reset();
    } else {
        T inner{};
        assign(inner, value);
        member = inner;
    }
}

// A row from its roles' values by name; a role the map leaves out keeps the
// row type's default.
template <typename Row>
Row fromMap(const QVariantMap& map)
{
    Row row;
    std::apply(
        [&](const auto&... role) {
            (
                (void)[&] {
                    const auto it = map.constFind(QLatin1String(role.name));
                    if (it != map.cend())
                        assign(row.*role.member, *it);
                }(),
                ...);
        },
        Row::roles);
    return row;
}

} // namespace RowRoles
