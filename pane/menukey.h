#pragma once

#include <QString>

namespace players {

// What a menu shows beside an item: the key inside the pane that does the same.
inline QString withKey(const QString &caption, const QString &key)
{
    return caption + QLatin1Char('\t') + key;
}

} // namespace players
