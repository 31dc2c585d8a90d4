#pragma once

namespace players {

// Tells screen readers what a pane, its picture and its seek bar are: a group named after its pane,
// a picture that says what the pane holds, and a seek bar whose value is a time. Installed once,
// before the first pane is made; the rest of a pane is as Qt describes it.
void installPaneAccessibility();

} // namespace players
