#include "app/areas/LogArea.h"

#include "app/VariantListModel.h"
#include "app/views/MethodViews.h"

LogArea::LogArea(QObject* parent)
    : ViewArea(parent), m_logs(new VariantListModel({"line", "text", "time"}, this))
{}

bool LogArea::refresh(const Views::Context& ctx)
{
    QList<QVariantMap> rows;
    rows.reserve(ctx.session.logs.size());
    for (const QVariant& line : ctx.session.logs)
        rows.append(line.toMap());
    const bool rowsChanged = m_logs->sync(rows);
    return keep(m_documents, MethodViews::documents(ctx)) || rowsChanged;
}
