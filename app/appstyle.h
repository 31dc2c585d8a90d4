#pragma once

namespace app {

// Gives the application the platform's own style, unchanged to the eye, but with the icons that
// every menu bar asks for as it is made, and shows only when its menus do not fit, read from their
// files only once they are drawn: reading them at once loads every image plugin there is, to ask
// each one whether it reads the file. Call once the application exists and before any widget.
void installStyle();

} // namespace app
