/*
 * Rebuilds the menu from the engine's track list on each fill(), and hands the number of a chosen
 * entry straight back to the engine, so no track is kept here.
 */
#include "pane/subtitlemenu.h"

#include "engine/playbackengine.h"

#include <QActionGroup>

namespace players {

SubtitleMenu::SubtitleMenu(PlaybackEngine &engine, QWidget *parent) : QMenu(tr("Subtitles"), parent), m_engine(engine)
{
    setObjectName(QStringLiteral("subtitles"));
}

void SubtitleMenu::fill()
{
    clear();
    // clear() deletes the menu's actions but not their group, which is a child of the menu:
    // without this each fill would leave one more group behind.
    qDeleteAll(findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    const QList<SubtitleTrack> tracks = m_engine.subtitleTracks();
    setEnabled(!tracks.isEmpty());
    auto *group = new QActionGroup(this);
    auto add = [&](const QString &caption, int id) {
        QAction *action = addAction(caption, this, [this, id] { m_engine.setSubtitleTrack(id); });
        action->setCheckable(true);
        action->setChecked(m_engine.subtitleTrack() == id);
        group->addAction(action);
    };
    // Off is track number 0, and is the one entry left when the file has no tracks.
    add(tr("Off"), 0);
    for (const SubtitleTrack &track : tracks) {
        QStringList words;
        if (!track.title.isEmpty())
            words << track.title;
        if (!track.language.isEmpty())
            words << QStringLiteral("[%1]").arg(track.language);
        if (words.isEmpty())
            words << tr("Track %1").arg(track.id);
        add(words.join(QLatin1Char(' ')), track.id);
    }
}

} // namespace players
