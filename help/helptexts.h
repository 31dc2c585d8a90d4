#pragma once

#include <QString>

namespace help {

// The list of shortcut keys as the Help menu shows it: one line, 16 entries, its spacing as written.
QString shortcutListText();

// The one line of the About box.
QString aboutText();

// Title of both Help message boxes.
QString helpTitle();

} // namespace help
