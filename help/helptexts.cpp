#include "help/helptexts.h"

namespace help {

namespace {

// Stored as written; it is not built from the menu, and its irregular spaces are part of it.
constexpr char kShortcutList[] =
    "Open file in All=Ctrl+A ||"
    "Open file In Player1= Ctrl+B ||"
    " Open file In Player2 = Ctrl+C ||"
    " Open file In Player3 = Ctrl+D ||"
    " Open file In Player4 = Ctrl+E ||"
    " Exit = Ctrl+X ||"
    "Stop File in Player1 = Ctrl+F ||"
    "  Stop File in Player2 =Ctrl+G ||"
    "Stop File in Player3 =Ctrl+H  ||"
    "Stop File in Player4 = Ctrl+I ||"
    " Stop All Files = Ctrl+S ||"
    " Play File in Player1 = Ctrl+J ||"
    " Play File in Player2 = Ctrl+K ||"
    " Play File in Player3 =Ctrl+L ||"
    "Play File in Player4 =Ctrl+M ||"
    " Play All Files =Ctrl+P";

} // namespace

QString shortcutListText()
{
    return QString::fromLatin1(kShortcutList);
}

QString aboutText()
{
    return QStringLiteral("Four Media Players, version 1.00, by orvy soft");
}

QString helpTitle()
{
    return QStringLiteral("WELLCOME TO ORVY'S SOFT");
}

} // namespace help
