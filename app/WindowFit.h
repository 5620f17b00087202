#pragma once

class QWindow;

// The main window fits the screen it is on: its size and its minimum are
// held within the screen's available room (a minimum of 1000 × 640 is more
// than a 1440 × 900 screen shows at 1.5×), again whenever it moves to another
// screen or that room changes. The offscreen platform's stand-in screen,
// where no screen was described to it, bounds nothing.
namespace WindowFit {

void keepOnScreen(QWindow* window);

} // namespace WindowFit
