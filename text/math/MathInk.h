#pragma once

namespace MathTeX {

struct Box;

// The horizontal extent of a box's ink relative to its left edge; it may reach
// left of 0 (the tail of a leading f) or past the width (a slanted letter's
// arm, also under an accent or a script). Empty when the box paints nothing.
struct InkSpan {
    double left = 0;
    double right = -1;
    bool isEmpty() const { return right < left; }
};

// Found from the boxes at the two ends of the tree only: ink inside the
// formula is covered by the advance of what follows it.
InkSpan inkSpan(const Box& box);

} // namespace MathTeX
