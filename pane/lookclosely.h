#pragma once

#include "pane/comparison.h"
#include "pane/picturezoom.h"

#include <QObject>
#include <QPointF>

class QAction;
class QKeyEvent;
class QMenu;

namespace players {

class PlaybackEngine;
class PlayerPane;
class VideoView;

// Looking closely at one pane's picture: its zoom and pan, the other pane it is compared with,
// and the items and keys for them and for saving the four frames. The pane owns it; linked panes
// that zoom with the link are given each other's places.
class LookClosely final : public QObject {
    Q_OBJECT

public:
    LookClosely(PlayerPane &pane, PlaybackEngine &engine, VideoView &view);

    const PictureZoom &zoom() const { return m_zoom; }
    // The region the engine is asked to show now.
    PictureRegion region() const { return m_zoom.regionIn(frame()); }

    // The pane's own zoom, from the wheel, its keys and a drag: shared with the panes that follow it.
    void zoomAt(QPointF devicePoint, double steps);
    void zoomAtCentre(double steps);
    void panBy(QPointF deviceDelta);
    void showWhole();
    // A place another pane shows, taken as this pane's own.
    void follow(const ZoomPlace &place);
    // The pane's size, its video size or its picture changed: the same place, shown anew.
    void refresh();

    // On: while linked, this pane's zoom goes to the other linked panes that zoom with the link,
    // and theirs comes here.
    bool zoomsWithLink() const { return m_withLink; }
    void setZoomsWithLink(bool on) { m_withLink = on; }

    // The other pane's picture, by number, inside this one; Off (or this pane's own number) ends it.
    void compareWith(int number, CompareMode mode);
    int comparedPane() const { return m_compared; }
    CompareMode comparison() const;
    int differenceGain() const { return m_gain; }
    void setDifferenceGain(int gain);

    // The pane's menu block and keys for all of this.
    void addMenuItems(QMenu &menu);
    void updateMenuItems();
    bool handleKey(const QKeyEvent &event);

    static constexpr int kGains[] = {1, 4, 16};

private:
    ZoomFrame frame() const;
    void share();
    void standIn(const PictureRegion &region, const ShownPart &part);

    PlayerPane &m_pane;
    PlaybackEngine &m_engine;
    VideoView &m_view;
    PictureZoom m_zoom;
    bool m_withLink = true;
    int m_compared = 0; // the pane compared with, by number; 0 for none
    CompareMode m_mode = CompareMode::Off;
    int m_gain = 1;

    QAction *m_withLinkAction = nullptr;
    QMenu *m_compareMenu = nullptr;
};

} // namespace players
