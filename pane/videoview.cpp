#include "pane/videoview.h"
#include "pane/controlbar.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace players {

namespace {

// Words over the picture in a colour of their own. Set by palette rather than style sheet: each
// label with a style sheet gets a style of its own, which the window's first showing waits for.
void colourWords(QLabel &label, QColor colour)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace

VideoView::VideoView(PlaybackEngine &engine, bool animateOpening, int borderWidth, QColor borderColor,
                     QWidget *parent)
    : QWidget(parent), m_engine(engine), m_animateOpening(animateOpening), m_borderWidth(std::max(0, borderWidth)),
      m_borderColor(borderColor)
{
    setObjectName(QStringLiteral("video"));
    // Qt no longer clears the background before a paint, so paintEvent() has to cover the whole
    // widget itself: the border first, then the picture area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    colourWords(*m_message, Qt::white);
    m_message->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8 + m_borderWidth, 8 + m_borderWidth, 8 + m_borderWidth, 8 + m_borderWidth);
    layout->addWidget(m_message);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    colourWords(*m_note, QColor(170, 170, 170));
    QFont small = m_note->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_note->setFont(small);
    m_note->hide();
    layout->addWidget(m_note, 0, Qt::AlignLeft | Qt::AlignBottom);

    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(6000);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        if (m_notice)
            m_notice->hide();
    });

    m_animation.setInterval(40);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        ++m_animationStep;
        if (!m_engine.showsFrame()) // no ring over a held file's start picture
            update();
    });

    // update() only schedules a paint, so several frames that come before the next one cost a
    // single repaint.
    connect(&engine, &PlaybackEngine::frameChanged, this, qOverload<>(&QWidget::update));
    connect(&engine, &PlaybackEngine::stateChanged, this, &VideoView::onStateChanged);
    connect(&engine, &PlaybackEngine::tracksChanged, this, [this] {
        showFileName();
        update();
    });
    connect(&engine, &PlaybackEngine::positionChanged, this, &VideoView::describe);
    connect(&engine, &PlaybackEngine::durationChanged, this, &VideoView::describe);
    showFileName();
}

// The label stands outside the layout, so whoever asks for it must size, place and raise it.
QLabel *VideoView::quietWords(const QString &name)
{
    // Made when first needed: a pane without a file shows neither.
    auto *label = new QLabel(this);
    label->setObjectName(name);
    label->setStyleSheet(
        QStringLiteral("color: rgb(230, 230, 230); background: rgba(0, 0, 0, 150); padding: 2px;"));
    // The pointer goes through the words to the picture, so a click or drag begun on them counts
    // as one on the picture.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

QString VideoView::shownName() const
{
    return QFileInfo(m_engine.fileName()).fileName();
}

void VideoView::showFileName()
{
    const QString name = shownName();
    setToolTip(m_engine.state() == PlaybackState::Idle ? QString() : name);
    if (!m_caption && !name.isEmpty())
        m_caption = quietWords(QStringLiteral("caption"));
    if (m_caption) {
        // Once made, the caption is kept and only hidden, also when the engine no longer has a
        // file name.
        const bool shown = underMouse() && !name.isEmpty() && m_engine.state() != PlaybackState::Idle;
        m_caption->setText(name);
        // Measured only when shown: measuring text reads the fonts, which nothing else needs yet.
        if (shown) {
            m_caption->adjustSize();
            m_caption->move(m_borderWidth + 4, m_borderWidth + 4);
            m_caption->raise();
        }
        m_caption->setVisible(shown);
    }
    describe();
}

void VideoView::setPaneName(const QString &paneName)
{
    m_paneName = paneName;
    describe();
}

void VideoView::describe()
{
    QString doing;
    switch (m_engine.state()) {
    case PlaybackState::Idle:
        doing = tr("no file");
        break;
    case PlaybackState::Opening:
        doing = tr("opening %1").arg(shownName());
        break;
    case PlaybackState::Playing:
        doing = tr("playing %1").arg(shownName());
        break;
    case PlaybackState::Paused:
        doing = tr("paused in %1").arg(shownName());
        break;
    case PlaybackState::Stopped:
        doing = tr("stopped in %1").arg(shownName());
        break;
    case PlaybackState::Ended:
        doing = tr("played %1 to the end").arg(shownName());
        break;
    case PlaybackState::Failed:
        doing = shownName().isEmpty() ? tr("cannot play") : tr("cannot play %1").arg(shownName());
        break;
    }
    if (m_engine.duration() > 0 && m_engine.state() != PlaybackState::Failed)
        doing += tr(", %1 of %2").arg(ControlBar::clock(m_engine.position()), ControlBar::clock(m_engine.duration()));
    // Both values go in with one arg() call, so a pane name that itself contains %2 is left as it
    // is.
    const QString name = m_paneName.isEmpty() ? doing : tr("%1: %2").arg(m_paneName, doing);
    // Said again only when it changes: the position moves ten times a second, the words once.
    if (name != accessibleName())
        setAccessibleName(name);
}

bool VideoView::showsSound() const
{
    return holdsMedia(m_engine.state()) && !m_engine.hasVideo();
}

void VideoView::showNotice(const QString &text)
{
    if (text.isEmpty()) {
        if (m_notice) {
            m_notice->hide();
            m_notice->clear();
        }
        return;
    }
    if (!m_notice)
        m_notice = quietWords(QStringLiteral("notice"));
    m_notice->setText(text);
    m_notice->adjustSize();
    const QRect picture = pictureRect();
    // bottom() is the last row inside the picture, so the 3 leaves four rows free below the
    // notice, as many as there are free columns at its left.
    m_notice->move(picture.left() + 4, picture.bottom() - m_notice->height() - 3);
    m_notice->show();
    m_notice->raise();
    // Starting a running timer begins its time again, so a notice that replaces another still gets
    // its full six seconds.
    m_noticeTimer.start();
}

// isVisible() is also false while the window is hidden, so the answer is then empty even if a
// notice is set. The caption and the failure text answer in the same way.
QString VideoView::noticeText() const
{
    return m_notice && m_notice->isVisible() ? m_notice->text() : QString();
}

QString VideoView::captionText() const
{
    return m_caption && m_caption->isVisible() ? m_caption->text() : QString();
}

void VideoView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    showFileName();
}

void VideoView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_caption)
        m_caption->hide();
}

void VideoView::onStateChanged(PlaybackState state)
{
    if (state == PlaybackState::Opening && m_animateOpening)
        m_animation.start();
    else
        m_animation.stop();
    // Any state but Failed takes the message away, while the change to Failed leaves it, so
    // showFailure() may come before or after that signal.
    if (state != PlaybackState::Failed)
        clearFailure();
    showFileName();
    if (state == PlaybackState::Opening || state == PlaybackState::Idle)
        m_note->hide();
    update();
}

void VideoView::showFailure(const QString &fileName, const QString &reason, bool playerLost)
{
    // Without a file, it is the pane that cannot play: its engine is missing. A player that stopped
    // says so, whatever the file.
    if (playerLost)
        m_message->setText(tr("This player stopped\n%1").arg(reason));
    else
        m_message->setText(fileName.isEmpty()
                               ? tr("Cannot play\n%1").arg(reason)
                               : tr("Cannot play \u201c%1\u201d\n%2").arg(QFileInfo(fileName).fileName(), reason));
    // The message names only the last part of the path; the tooltip gives all of it.
    m_message->setToolTip(fileName);
    m_message->show();
    update();
}

void VideoView::clearFailure()
{
    m_message->hide();
    m_message->clear();
}

void VideoView::showNote(const QString &text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

QString VideoView::failureText() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

// The widget without its border. Painting, the notice, the wipe's line and the device sizes all
// start from this rectangle, so they move together when it changes.
QRect VideoView::pictureRect() const
{
    return rect().adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
}

// A widget of 400 x 300 with a border of 2 has a picture of 396 x 296, which at a ratio of 1.5 is
// 594 x 444 device pixels.
QSize VideoView::deviceArea() const
{
    const qreal ratio = devicePixelRatioF();
    const QRect picture = pictureRect();
    return QSize(qRound(picture.width() * ratio), qRound(picture.height() * ratio));
}

// The border is taken off before scaling: with a border of 2 and a ratio of 1.5, the point (102,
// 52) becomes (150, 75).
QPointF VideoView::devicePointOf(QPointF widgetPoint) const
{
    return (widgetPoint - QPointF(pictureRect().topLeft())) * devicePixelRatioF();
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The engine renders at device pixels so the picture stays sharp on scaled screens.
    m_engine.setFrameSize(deviceArea());
    // Sent after the engine has been given the size, so that a receiver finds both in step.
    emit areaChanged();
}

void VideoView::setComparison(const PlaybackEngine *other, CompareMode mode, int gain)
{
    // Without this the former engine's frames would go on repainting this view.
    disconnect(m_otherFrames);
    // m_other turns null by itself when the other engine is destroyed, while m_compareMode keeps
    // its value. So ask comparison(), which looks at both, whether a comparison is on.
    m_other = mode == CompareMode::Off ? nullptr : other;
    m_compareMode = m_other ? mode : CompareMode::Off;
    m_gain = gain;
    if (m_other)
        m_otherFrames = connect(m_other, &PlaybackEngine::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

void VideoView::setWipeAt(double share)
{
    // A drag beyond the picture's edge leaves the line standing at that edge.
    m_wipeAt = std::clamp(share, 0.0, 1.0);
    update();
}

// The line can be grabbed within 8 widget pixels on either side, at any height: with the picture's
// left at 2, a width of 400 and a share of 0.5 it is at 202, and 194 to 210 count.
bool VideoView::nearWipeLine(QPointF widgetPoint) const
{
    const QRect picture = pictureRect();
    const double line = picture.left() + m_wipeAt * picture.width();
    return comparison() == CompareMode::Wipe && std::abs(widgetPoint.x() - line) <= 8.0;
}

// Both pictures are the engines' frames as they are now, the other's scaled to this one's size.
void VideoView::paintComparison(QPainter &painter, const QRect &picture, const QImage &frame)
{
    // m_other is not checked here: paintEvent() comes this way only when comparison() is not Off,
    // which needs a live engine.
    const QImage &other = m_other->frame();
    if (!m_other->showsFrame() || other.isNull()) {
        painter.drawImage(picture, frame);
        return;
    }
    if (m_compareMode == CompareMode::Difference) {
        painter.drawImage(picture, differenceOf(frame, other, m_gain));
        return;
    }
    const int line = picture.left() + int(std::lround(m_wipeAt * picture.width()));
    painter.drawImage(picture, frame);
    painter.save();
    // This engine's frame is already drawn whole; the clip lets the other one cover only what lies
    // from the line to the right edge. Both are drawn to the full rectangle, so the same place in
    // each picture meets at the line.
    painter.setClipRect(QRect(QPoint(line, picture.top()), picture.bottomRight()));
    painter.drawImage(picture, other);
    painter.restore();
    painter.fillRect(QRect(line, picture.top(), 1, picture.height()), QColor(255, 255, 255, 160));
}

bool VideoView::showsStandIn() const
{
    return m_standIn.isActive() && m_engine.shownRegion() != m_standIn.awaited() && m_engine.showsFrame() &&
           comparison() == CompareMode::Off;
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_borderWidth > 0) {
        painter.fillRect(rect(), m_borderColor);
    }
    const QRect picture = pictureRect();
    const PlaybackState state = m_engine.state();
    const QImage &frame = m_engine.frame();
    // A file of sound alone shows its own cover or nothing: never a picture left by the last file.
    const bool showFrame = m_engine.showsFrame() && (!showsSound() || m_engine.hasCoverArt());
    // The engine's picture of a new zoom or pan takes over from the stand-in once it has come.
    if (m_standIn.isActive() && !showsStandIn())
        m_standIn.finish();
    if (showFrame && comparison() != CompareMode::Off && m_engine.hasVideo())
        paintComparison(painter, picture, frame);
    else if (showFrame && showsStandIn())
        m_standIn.paint(painter, picture, devicePixelRatioF());
    else if (showFrame)
        painter.drawImage(picture, frame);
    else
        painter.fillRect(picture, Qt::black);

    if (state == PlaybackState::Opening && m_animateOpening && !showFrame) {
        // A turning ring while the file opens.
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = std::min(picture.width(), picture.height()) / 4;
        const QRect ring(picture.center().x() - side / 2, picture.center().y() - side / 2, side, side);
        painter.setPen(QPen(QColor(90, 90, 90), 4));
        painter.drawEllipse(ring);
        painter.setPen(QPen(QColor(230, 230, 230), 4, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree, and negative ones run clockwise. Each step turns
        // the quarter arc by 12 degrees, so a full turn takes 30 steps of 40 ms, or 1.2 seconds.
        painter.drawArc(ring, -m_animationStep * 16 * 12, 90 * 16);
    }

    if (showsSound() && m_engine.hasCoverArt()) {
        // The cover, fitted by the engine, with the file's name on a dark band at its foot.
        const int lines = painter.fontMetrics().height();
        // bottom() + 1 is the first row below the picture, so the band ends flush with it: with a
        // text height of 14 it covers the last 20 rows.
        const QRect band(picture.left(), picture.bottom() + 1 - lines - 6, picture.width(), lines + 6);
        painter.fillRect(band, QColor(0, 0, 0, 170));
        painter.setPen(QColor(230, 230, 230));
        painter.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                         painter.fontMetrics().elidedText(shownName(), Qt::ElideMiddle, band.width() - 8));
    } else if (showsSound()) {
        // Sound without a picture: a quiet grey note, and the file's name under it.
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor quiet(150, 150, 150);
        const int side = std::max(12, std::min(picture.width(), picture.height()) / 4);
        // Raised by a third of its size to leave room for the name below.
        const QPoint centre = picture.center() - QPoint(0, side / 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(quiet);
        const QRectF head(centre.x() - side * 0.45, centre.y() + side * 0.15, side * 0.4, side * 0.3);
        painter.drawEllipse(head);
        // The stem's right side meets the head's right edge, and its foot ends at the head's
        // middle height. With a side of 100 the head spans 15 to 45 below the centre and the stem
        // ends at 30.
        painter.drawRect(QRectF(head.right() - side * 0.08, centre.y() - side * 0.5, side * 0.08, side * 0.8));
        painter.drawRect(QRectF(head.right() - side * 0.08, centre.y() - side * 0.5, side * 0.35, side * 0.1));
        painter.setPen(quiet);
        const QRect text(picture.left() + 4, centre.y() + side / 2 + 6, picture.width() - 8,
                         painter.fontMetrics().height() * 2);
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shownName());
    }
}

void VideoView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressedAt = event->position();
        m_lastDragAt = event->position();
        m_dragging = false;
        // Settled at the press, so a drag keeps its meaning however far the pointer then moves
        // from the line.
        m_movingWipe = nearWipeLine(event->position());
    }
    QWidget::mousePressEvent(event);
}

// A press that moves is a drag: it pans the picture, or moves the wipe's line when it began on it.
void VideoView::mouseMoveEvent(QMouseEvent *event)
{
    // Without a press recorded here there is nothing to drag, for instance while the second press
    // of a double click is held.
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The distance is tested only until the drag begins, so coming back near the starting point
    // does not turn it into a click again.
    if (!m_dragging && (event->position() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    if (m_movingWipe) {
        const QRect picture = pictureRect();
        // With the picture's left at 2 and a width of 400, a pointer at 102 gives 0.25. The max()
        // keeps a picture without width from dividing by zero.
        setWipeAt((event->position().x() - picture.left()) / std::max(1, picture.width()));
    } else {
        // For the first step m_lastDragAt is still the press, so the way covered before the drag
        // was recognised is not lost, and the steps add up to the whole movement.
        emit dragged((event->position() - m_lastDragAt) * devicePixelRatioF());
    }
    m_lastDragAt = event->position();
}

void VideoView::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch reports 120; finer devices send parts of it, so 30 gives 0.25. A purely
    // sideways turn gives 0 and is left to the parent.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    emit wheelTurned(devicePointOf(event->position()), notches);
    event->accept();
}

// A double click arrives as press, release, double click, release: the first release emits
// clicked(), the second is swallowed. Letting go outside the widget emits nothing either.
void VideoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressedAt.reset();
        // A drag is not a click: the picture plays or stands as it did.
        if (std::exchange(m_dragging, false)) {
            m_swallowRelease = false;
            return;
        }
    }
    // The flag is cleared as it is read, so one double click swallows one release.
    if (event->button() == Qt::LeftButton && std::exchange(m_swallowRelease, false))
        return;
    // At once: a double click that follows undoes what this click did, see PlayerPane.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void VideoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends this event in place of the second press, so m_pressedAt stays empty and no drag
        // can start from it.
        m_swallowRelease = true;
        emit doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void VideoView::keyPressEvent(QKeyEvent *event)
{
    // Escape stops here and does not reach the parent widgets; other keys take Qt's usual way.
    if (event->key() == Qt::Key_Escape) {
        emit escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace players
