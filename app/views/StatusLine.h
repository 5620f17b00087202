#pragma once

#include "app/views/RunState.h"
#include "app/views/ViewContext.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace StatusLine {

// The status bar and the run's controls: the run state, the step and its
// caption, the progress, the usage, and the confirmation of the parameters
// that a run waits for. The session controller shows each property under
// the same name.
struct View {
    Q_GADGET
    Q_PROPERTY(int step MEMBER step)
    Q_PROPERTY(int stepCount MEMBER stepCount)
    Q_PROPERTY(bool playing MEMBER playing)
    Q_PROPERTY(bool canPlay MEMBER canPlay)
    Q_PROPERTY(bool finished MEMBER finished)
    Q_PROPERTY(bool scientistLoop MEMBER scientistLoop)
    Q_PROPERTY(QVariantMap confirmed MEMBER confirmed)
    Q_PROPERTY(bool waitingParams MEMBER waitingParams)
    Q_PROPERTY(QString nextPick MEMBER nextPick)
    Q_PROPERTY(int cycle MEMBER cycle)
    Q_PROPERTY(QVariantList usageChips MEMBER usageChips)
    Q_PROPERTY(QString stepLabel MEMBER stepLabel)
    Q_PROPERTY(int progress MEMBER progress)
    Q_PROPERTY(RunState::State runState MEMBER runState)
    Q_PROPERTY(QString runLabel MEMBER runLabel)
    Q_PROPERTY(QString statusText MEMBER statusText)
    Q_PROPERTY(QString usageText MEMBER usageText)

public:
    int step = 0;
    int stepCount = 0;
    bool playing = false;
    bool canPlay = false;
    bool finished = false;
    bool scientistLoop = false;
    QVariantMap confirmed; // parameter group to whether it is confirmed
    bool waitingParams = false;
    QString nextPick;
    int cycle = 0;
    QVariantList usageChips; // [label, value] each
    QString stepLabel;
    int progress = 0; // 0 … 100
    RunState::State runState = RunState::State::Queued;
    QString runLabel;
    QString statusText;
    QString usageText;

    bool operator==(const View&) const = default;
};

View build(const Views::Context& ctx);

} // namespace StatusLine
