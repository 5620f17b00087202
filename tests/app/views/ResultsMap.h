#pragma once

// The results as one map, the shape the tests read them in: the summary's
// properties, with "rows" and "dropped" holding each row's roles by name.

#include "app/RunController.h"
#include "app/models/RowModel.h"
#include "app/views/ResultsView.h"
#include "app/views/RowRoles.h"

#include <QMetaProperty>
#include <QVariantList>
#include <QVariantMap>

namespace ResultsMap {

inline QVariantMap summary(const Results::Summary& s)
{
    QVariantMap out;
    const QMetaObject& meta = Results::Summary::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        out.insert(QString::fromLatin1(meta.property(i).name()), meta.property(i).readOnGadget(&s));
    return out;
}

// Rows of any row type, as their model's get() reads them.
template <typename Row>
QVariantList rows(const QList<Row>& rows)
{
    QVariantList out;
    for (const Row& row : rows)
        out.append(RowRoles::toMap(row));
    return out;
}

inline QVariantList rows(const RowModel* model)
{
    QVariantList out;
    for (int i = 0; i < model->count(); ++i)
        out.append(model->get(i));
    return out;
}

inline QVariantMap of(const Results::View& view)
{
    QVariantMap out = summary(view.summary);
    out.insert(QStringLiteral("rows"), rows(view.rows));
    out.insert(QStringLiteral("dropped"), rows(view.dropped));
    return out;
}

// What the controller shows: its summary and its two models.
inline QVariantMap of(const RunController& rc)
{
    QVariantMap out = summary(rc.results());
    out.insert(QStringLiteral("rows"), rows(rc.ranking()));
    out.insert(QStringLiteral("dropped"), rows(rc.dropped()));
    return out;
}

} // namespace ResultsMap
