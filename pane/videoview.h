#pragma once

#include "engine/playbackengine.h"
#include "pane/comparison.h"
#include "pane/standin.h"

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPainter;

namespace players {

// Where a pane's picture is drawn: the engine's latest frame, the opening animation, or the message
// that a file could not be played.
class VideoView final : public QWidget {
    Q_OBJECT

public:
    VideoView(PlaybackEngine &engine, bool animateOpening, int borderWidth, QColor borderColor,
              QWidget *parent = nullptr);

    void showFailure(const QString &fileName, const QString &reason, bool playerLost = false);
    void clearFailure();
    QString failureText() const;
    // A short word inside the picture, e.g. how many dropped files found no pane; empty clears it.
    void showNotice(const QString &text);
    QString noticeText() const;
    // The pane's name, for what a screen reader says of the picture.
    void setPaneName(const QString &paneName);
    // The name of the file shown while the pointer is over the picture; empty otherwise.
    QString captionText() const;
    // A small line at the foot of the picture, until the next file opens; empty clears it.
    void showNote(const QString &text);

    // Looking closely: the picture area in device pixels, and a point of the widget in them.
    QSize deviceArea() const;
    QPointF devicePointOf(QPointF widgetPoint) const;
    // Another engine's picture shown inside this one's; nullptr or Off shows this one's alone.
    void setComparison(const PlaybackEngine *other, CompareMode mode, int gain);
    CompareMode comparison() const { return m_other ? m_compareMode : CompareMode::Off; }
    // Where the wipe's line is, as a share of the picture's width.
    double wipeAt() const { return m_wipeAt; }
    void setWipeAt(double share);
    // Drawn in place of the engine's picture from a new zoom or pan until the engine shows it.
    StandIn &standIn() { return m_standIn; }
    // The stand-in is drawn now, not the engine's picture.
    bool showsStandIn() const;

signals:
    void clicked();
    void doubleClicked();
    void escapePressed();
    // The wheel was turned by this many notches (more than 0 away from the user) over this point,
    // in device pixels.
    void wheelTurned(QPointF devicePoint, double notches);
    // The picture was dragged with the left button by this many device pixels.
    void dragged(QPointF deviceDelta);
    // The picture area has a new size.
    void areaChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void onStateChanged(PlaybackState state);
    void showFileName();
    QLabel *quietWords(const QString &name);
    void describe();
    bool showsSound() const;
    QString shownName() const;
    QRect pictureRect() const;
    void paintComparison(QPainter &painter, const QRect &picture, const QImage &frame);
    bool nearWipeLine(QPointF widgetPoint) const;

    PlaybackEngine &m_engine;
    bool m_animateOpening;
    int m_borderWidth;
    QColor m_borderColor;
    QLabel *m_message = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_notice = nullptr;
    QTimer m_noticeTimer;
    QString m_paneName;
    QLabel *m_note = nullptr;
    QTimer m_animation;
    int m_animationStep = 0;
    bool m_swallowRelease = false;

    // A press of the left button, until it is let go: a click, or once moved, a drag.
    std::optional<QPointF> m_pressedAt;
    QPointF m_lastDragAt;
    bool m_dragging = false;
    bool m_movingWipe = false;
    QPointer<const PlaybackEngine> m_other;
    QMetaObject::Connection m_otherFrames;
    CompareMode m_compareMode = CompareMode::Off;
    int m_gain = 1;
    double m_wipeAt = 0.5;
    StandIn m_standIn;
};

} // namespace players
