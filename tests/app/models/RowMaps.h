#pragma once

// Rows as the tests compare them: each row's roles by name, read from a list
// model as QML reads it, or from the row type's own table.

#include "app/models/RowModel.h"
#include "app/views/RowRoles.h"

#include <QList>
#include <QVariantMap>

namespace RowMaps {

inline QList<QVariantMap> of(const RowModel* model)
{
    QList<QVariantMap> out;
    for (int i = 0; i < model->count(); ++i)
        out.append(model->get(i));
    return out;
}

template <typename Row>
QList<QVariantMap> of(const QList<Row>& rows)
{
    QList<QVariantMap> out;
    out.reserve(rows.size());
    for (const Row& row : rows)
        out.append(RowRoles::toMap(row));
    return out;
}

} // namespace RowMaps
