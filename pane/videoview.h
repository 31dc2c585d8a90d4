#pragma once

#include "engine/playbackengine.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

class QLabel;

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
    // A small line at the foot of the picture, until the next file opens.
    void showNote(const QString &text);

signals:
    void clicked();
    void doubleClicked();
    void escapePressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void onStateChanged(PlaybackState state);
    void showHolding();
    QLabel *quietWords(const QString &name);
    void describe();
    bool showsSound() const;
    QString shownName() const;
    QRect pictureRect() const;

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
};

} // namespace players
