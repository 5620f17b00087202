/*
 * Looks rows up for the interface without knowing their type: a role's name becomes its id through
 * roleNames(), and the values come from the derived model's data().
 */
#include "app/models/RowModel.h"

QVariantMap RowModel::get(int row) const
{
    return row < 0 || row >= rowCount() ? QVariantMap() : mapAt(row);
}

int RowModel::lastIndexOf(const QString& role, const QVariant& value) const
{
    // An unknown role name gives -1 here, the same answer as a value that no row holds.
    const int id = roleNames().key(role.toUtf8(), -1);
    if (id < 0)
        return -1;
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (data(index(row), id) == value)
            return row;
    }
    return -1;
}

QVariantList RowModel::values(const QString& role) const
{
    QVariantList out;
    const int id = roleNames().key(role.toUtf8(), -1);
    if (id < 0)
        return out;
    out.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        out.append(data(index(row), id));
    return out;
}
