#pragma once

#include "engine/playbackengine.h"
#include "pane/picturezoom.h"

#include <QImage>

#include <optional>
#include <vector>

class QPainter;
class QRect;

namespace players {

// What a pane draws at once for a new zoom or pan, until the engine's sharp picture of it comes:
// the picture the engine showed when the place changed, moved and scaled to where its part of the
// video stands in the new place, over the last whole picture (so that a zoom out shows more than
// black at the edges). The engine's picture then takes over where every point already stands: no
// jump. Playing, the stand-in stands still for the two or three frames the engine takes.
class StandIn {
public:
    // A region asked of the engine, and where its picture stands in the pane. A new region is
    // stood in for until the engine shows it; the same region again only moves its place.
    void ask(const PictureRegion &region, const ShownPart &part);
    // The engine's picture, of this region (copied): kept where the region is one asked for.
    void keep(const QImage &picture, const PictureRegion &region);
    // The engine's picture shows again (the awaited region came).
    void finish() { m_active = false; }
    // Nothing of the file's pictures kept, nothing asked: a new file.
    void clear();

    bool isActive() const { return m_active; }
    const PictureRegion &awaited() const { return m_awaited; }

    // Draws into the picture area (widget pixels), the parts being in device pixels of this ratio.
    void paint(QPainter &painter, const QRect &area, qreal ratio) const;

private:
    struct Asked {
        PictureRegion region;
        ShownPart part;
    };
    struct Kept {
        QImage picture;
        ShownPart part;
    };

    std::vector<Asked> m_asked; // the last regions asked, the latest last
    std::optional<Kept> m_last;
    std::optional<Kept> m_whole;
    ShownPart m_aim;
    PictureRegion m_awaited;
    bool m_active = false;
};

} // namespace players
