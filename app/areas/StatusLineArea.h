#pragma once

#include "app/areas/ViewArea.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The status bar and the run's controls: the run state, the step and its
// caption, the progress, the usage, and the confirmation of the parameters
// that a run waits for.
class StatusLineArea : public ViewArea
{
    Q_OBJECT

public:
    struct Values {
        int step = 0;
        int stepCount = 0;
        bool playing = false;
        bool canPlay = false;
        bool finished = false;
        bool scientistLoop = false;
        QVariantMap confirmed;
        bool waitingParams = false;
        QString nextPick;
        int cycle = 0;
        QVariantList usageChips;
        QString stepLabel;
        int progress = 0;
        QString runState;
        QString runLabel;
        QString statusText;
        QString usageText;

        bool operator==(const Values&) const = default;
    };

    using ViewArea::ViewArea;
    const Values& values() const { return m_values; }
    bool refresh(const Views::Context& ctx) override;

private:
    Values m_values;
};
