#pragma once

namespace Script {

// The input widget of a ПАРАМЕТРИ field: ИЗБОР, ЧИСЛОВО ПОЛЕ, ТЕКСТОВО ПОЛЕ,
// ПЛЪЗГАЧ, ОТМЕТКА.
enum class WidgetKind : int { Choice, NumberField, TextField, Slider, CheckBox };

} // namespace Script
