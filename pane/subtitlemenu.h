#pragma once

#include <QMenu>

namespace players {

class PlaybackEngine;

// A pane's "Subtitles" menu: the file's subtitle tracks, and Off, the one shown checked. Filled
// again from the engine each time the pane's menu opens; a choice goes to the engine.
class SubtitleMenu final : public QMenu {
    Q_OBJECT

public:
    SubtitleMenu(PlaybackEngine &engine, QWidget *parent = nullptr);

    // The tracks of the file the engine holds now.
    void fill();

private:
    PlaybackEngine &m_engine;
};

} // namespace players
