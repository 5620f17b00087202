#pragma once

#include "app/areas/ViewArea.h"
#include "app/views/StatusLine.h"

// The status bar and the run's controls, kept equal to the status line of
// the session.
class StatusLineArea : public ViewArea
{
    Q_OBJECT

public:
    using Values = StatusLine::View;

    using ViewArea::ViewArea;
    const Values& values() const { return m_values; }
    bool refresh(const Views::Context& ctx) override;

private:
    Values m_values;
};
