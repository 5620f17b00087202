#include "app/RunController.h"

// Playback of the demo, pause and resume of a run, and the pinned node: the
// demo's steps and the play button land here with the demo scenario's
// playback. Until then the buttons change nothing.

void RunController::togglePlay() {}

void RunController::next() {}

void RunController::restart() {}

void RunController::selectNode(const QString&) {}

void RunController::toggleFollow() {}

void RunController::playTick() {}
