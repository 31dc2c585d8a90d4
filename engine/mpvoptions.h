#pragma once

#include "settings/settingsblock.h"

#include <QByteArray>
#include <QList>
#include <QPair>

namespace players {

// mpv options as (name, value) pairs, set in order before the engine starts.
using EngineOptions = QList<QPair<QByteArray, QByteArray>>;

// Everything a pane's engine is started with: the locked-down defaults, then what the pane's stored
// settings ask for. Pure: the same settings always give the same options.
EngineOptions mpvOptionsFor(const PaneSettings &settings);

} // namespace players
