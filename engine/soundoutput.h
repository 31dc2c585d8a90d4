#pragma once

#include <QByteArray>

namespace players {

// The audio outputs a pane's engine may try, best first.
QByteArray soundOutputs();

// True when an engine told to use `outputs` and now playing through `current` has lost its sound:
// it fell back to the silent output that ends the list.
bool soundFellBack(const QByteArray &outputs, const QByteArray &current);

// Keeps the sound libraries that the engine loads from writing to the terminal while it tries one
// output after another. Call before Qt starts a thread (it may change the environment), and again
// once the engine's libraries are loaded, before the first engine is made.
void quietenSoundLibraries();

} // namespace players
