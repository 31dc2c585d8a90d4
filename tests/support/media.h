#pragma once

#include "engine/mpvengine.h"

#include <QImage>
#include <QString>

class QWidget;


namespace testing {

// A clip made at build time, by name (red.mkv, moving.mkv, tone.wav, damaged.mkv).
QString mediaPath(const QString &name);

// Real mpv engines that play silently and never open a window of their own.
players::EngineFactory quietMpvEngines(players::EngineOptions extra = {});

// What the user sees of the widget now.
QImage grabPixels(QWidget &widget);

// The pane's picture as the user sees it now.
QImage videoPixels(QWidget &pane);

// Share of pixels in the image close to the colour (each channel within tolerance).
double shareOfColour(const QImage &image, QColor colour, int tolerance = 40);

} // namespace testing
