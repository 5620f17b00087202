#include "app/RunController.h"

// The scientist's messages are routed by app/chat (to the demo, a running or
// stopped run, a scripted run, or the research conversation). Until that
// lands a message is not taken.
void RunController::sendMessage(const QString&, const QVariantList&) {}
