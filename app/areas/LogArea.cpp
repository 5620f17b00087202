/*
 * Brings the log rows and the document names up to date from one context and reports a change in
 * either.
 */
#include "app/areas/LogArea.h"

#include "app/views/MethodViews.h"

LogArea::LogArea(QObject* parent) : ViewArea(parent), m_logs(new LogModel(this)) {}

bool LogArea::refresh(const Views::Context& ctx)
{
    // Stored first, since a changed document list ends the || below before its right side is read.
    const bool rowsChanged = m_logs->sync(MethodViews::logRows(ctx));
    return keep(m_documents, MethodViews::documents(ctx)) || rowsChanged;
}
