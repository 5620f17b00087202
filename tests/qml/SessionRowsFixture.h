#pragma once

#include "app/models/AreaModels.h"

#include <QVariantList>

// Session rows a test fills from hand-made maps, so that the sessions panel
// meets the model type the session controller gives it. A role a map leaves
// out takes its row type's default.
class SessionRowsFixture : public SessionRowsModel
{
    Q_OBJECT

public:
    using SessionRowsModel::SessionRowsModel;

    Q_INVOKABLE void fill(const QVariantList& rows);
};
