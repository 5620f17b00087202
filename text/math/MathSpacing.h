#pragma once

#include "text/math/MathTables.h"

namespace MathTeX {

// Space between two adjacent atoms in mu (an eighteenth of the style size).
int spacing(Cls left, Cls right, int style);

// Style of a superscript or subscript.
int scriptStyle(int style);

// Style of a numerator or denominator.
int fracStyle(int style);

} // namespace MathTeX
