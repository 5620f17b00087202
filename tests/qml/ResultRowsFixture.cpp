#include "ResultRowsFixture.h"

void ResultRowsFixture::fill(const QVariantList& rows)
{
    QList<ResultRow> next;
    for (const QVariant& element : rows)
        next.append(RowRoles::fromMap<ResultRow>(element.toMap()));
    sync(std::move(next));
}
