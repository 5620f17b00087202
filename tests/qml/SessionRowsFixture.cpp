#include "SessionRowsFixture.h"

void SessionRowsFixture::fill(const QVariantList& rows)
{
    QList<SessionRow> next;
    for (const QVariant& element : rows)
        next.append(RowRoles::fromMap<SessionRow>(element.toMap()));
    sync(std::move(next));
}
