#include "ResultRowsFixture.h"

#include "RowFixtures.h"

void ResultRowsFixture::fill(const QVariantList& rows)
{
    fillRows(*this, rows);
}
