#pragma once

#include <QAction>
#include <QTest>
#include <QWidget>

namespace testing {

// Chooses the menu item of that name, as a click on it does.
inline void trigger(QWidget &window, const char *item)
{
    auto *action = window.findChild<QAction *>(QLatin1String(item));
    QVERIFY2(action, item);
    action->trigger();
}

} // namespace testing
