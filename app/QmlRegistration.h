#pragma once

// Registers the C++ types of the QML module "Velmora" 1.0; called once before
// the engine loads Main.
void registerQmlTypes();
