#pragma once

#include "app/models/AreaModels.h"

#include <QVariantList>

// Rows a Quick Test fills from hand-made maps, so that a view meets the
// model type the session controller gives it. A role a map leaves out takes
// its row type's default; null is none.
template <typename Row>
void fillRows(RowList<Row>& model, const QVariantList& maps)
{
    QList<Row> next;
    next.reserve(maps.size());
    for (const QVariant& element : maps)
        next.append(RowRoles::fromMap<Row>(element.toMap()));
    model.sync(std::move(next));
}

// The sessions panel's rows.
class SessionRowsFixture : public SessionRowsModel
{
    Q_OBJECT

public:
    using SessionRowsModel::SessionRowsModel;

    Q_INVOKABLE void fill(const QVariantList& rows) { fillRows(*this, rows); }
};

// A node's answers in the detail panel.
class AnswerRowsFixture : public AnswerRowsModel
{
    Q_OBJECT

public:
    using AnswerRowsModel::AnswerRowsModel;

    Q_INVOKABLE void fill(const QVariantList& rows) { fillRows(*this, rows); }
};
