#pragma once

// A masked text field (an API key) says its name and state to a screen
// reader, and its text only as bullets while it is masked on screen: Qt 6.4
// gives a masked field's text in clear as its value and its text.
namespace MaskedFields {

// Once the engine has loaded Qt Quick, whose own factory it must come
// after: the factory installed last is asked first.
void install();

} // namespace MaskedFields
