#pragma once

#include "app/areas/ViewArea.h"
#include "app/models/AreaModels.h"

#include <QStringList>

// A scripted run's log, as rows the editor's foot lists and keeps in place
// as lines come, and the names of the documents the run wrote.
class LogArea : public ViewArea
{
    Q_OBJECT

public:
    explicit LogArea(QObject* parent = nullptr);
    LogModel* logs() const { return m_logs; }
    const QStringList& documents() const { return m_documents; }
    bool refresh(const Views::Context& ctx) override;

private:
    LogModel* m_logs;
    QStringList m_documents;
};
