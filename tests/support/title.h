#pragma once

#include <QString>

namespace testing {

// The main window's title, as the user reads it in the title bar and the taskbar.
inline const QString kWindowTitle = QStringLiteral("Four Media Playes By My BrenWick");

} // namespace testing
