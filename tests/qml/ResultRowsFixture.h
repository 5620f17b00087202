#pragma once

#include "app/models/AreaModels.h"

#include <QVariantList>

// Result rows a test fills from hand-made maps, so that the results views
// meet the model type the session controller gives them. A role a map
// leaves out takes its row type's default; a null measure is none.
class ResultRowsFixture : public ResultRowsModel
{
    Q_OBJECT

public:
    using ResultRowsModel::ResultRowsModel;

    Q_INVOKABLE void fill(const QVariantList& rows);
};
