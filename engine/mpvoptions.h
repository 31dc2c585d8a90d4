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

// A list of mpv filters (the value of `vf` or `af`) with each libavfilter graph in it built to run
// on one thread: mpv's `lavfi` filters get the graph option `threads=1`. Left to itself, each graph
// starts a pool of a thread per core, and each scale filter in it a second pool of the graph's
// size for swscale: 30 threads a pane on 15 cores, for work one thread does with room to spare.
QByteArray filterGraphsOnOneThread(const QByteArray &filters);

} // namespace players
