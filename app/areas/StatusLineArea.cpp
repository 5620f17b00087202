/*
 * Rebuilds the status line's values and reports whether they differ from those kept.
 */
#include "app/areas/StatusLineArea.h"

bool StatusLineArea::refresh(const Views::Context& ctx)
{
    return keep(m_values, StatusLine::build(ctx));
}
