#pragma once

#include <QStringList>
#include <QVariantMap>

class QQuickWindow;

// The steps of start-up that do not need the QML engine, kept apart from
// main() so that tests can run them.
namespace Startup {

// Resource paths of the embedded fonts, in load order (the tabular copies of
// the interface font after the others); the math font last.
QStringList fontResources();

// Adds the embedded fonts to the font database; a font that cannot be added
// is logged and skipped. Returns the number of fonts loaded.
int loadFonts();

// Test mode: standard locations below the test folders, settings as INI.
void useTestData();

// Once `window` has shown its first frame, the script library is read on a
// thread of its own that yields to the window, and then the window's
// "storesRead" becomes true: what the first frame does not show waits for it
// (the notices about scripts.json and the key store). Reading the library
// first elsewhere only waits for it.
void readStoresAfterFirstFrame(QQuickWindow* window);

// "view" from QX_VIEW (when non-empty) and "height" from QX_HEIGHT (when set).
QVariantMap initialProperties();

} // namespace Startup
