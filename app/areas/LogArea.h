#pragma once

#include "app/areas/ViewArea.h"

#include <QVariantList>

class VariantListModel;

// A scripted run's log, as rows the editor's foot lists and keeps in place
// as lines come, and the documents the run wrote.
class LogArea : public ViewArea
{
    Q_OBJECT

public:
    explicit LogArea(QObject* parent = nullptr);
    VariantListModel* logs() const { return m_logs; }
    const QVariantList& documents() const { return m_documents; }
    bool refresh(const Views::Context& ctx) override;

private:
    VariantListModel* m_logs;
    QVariantList m_documents;
};
