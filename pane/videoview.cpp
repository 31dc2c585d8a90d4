#include "pane/videoview.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace players {

VideoView::VideoView(PlaybackEngine &engine, bool animateOpening, int borderWidth, QColor borderColor,
                     QWidget *parent)
    : QWidget(parent), m_engine(engine), m_animateOpening(animateOpening), m_borderWidth(std::max(0, borderWidth)),
      m_borderColor(borderColor)
{
    setObjectName(QStringLiteral("video"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_message->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8 + m_borderWidth, 8 + m_borderWidth, 8 + m_borderWidth, 8 + m_borderWidth);
    layout->addWidget(m_message);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setStyleSheet(QStringLiteral("color: rgb(170, 170, 170); background: transparent;"));
    QFont small = m_note->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_note->setFont(small);
    m_note->hide();
    layout->addWidget(m_note, 0, Qt::AlignLeft | Qt::AlignBottom);

    m_animation.setInterval(40);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        ++m_animationStep;
        update();
    });
    m_clickDelay.setSingleShot(true);
    m_clickDelay.setInterval(QApplication::doubleClickInterval());
    connect(&m_clickDelay, &QTimer::timeout, this, &VideoView::clicked);

    connect(&engine, &PlaybackEngine::frameChanged, this, qOverload<>(&QWidget::update));
    connect(&engine, &PlaybackEngine::stateChanged, this, &VideoView::onStateChanged);
}

void VideoView::onStateChanged(PlaybackState state)
{
    if (state == PlaybackState::Opening && m_animateOpening)
        m_animation.start();
    else
        m_animation.stop();
    if (state != PlaybackState::Failed)
        clearFailure();
    if (state == PlaybackState::Opening || state == PlaybackState::Idle)
        m_note->hide();
    update();
}

void VideoView::showFailure(const QString &fileName, const QString &reason)
{
    const QString name = fileName.isEmpty() ? tr("(no file name)") : QFileInfo(fileName).fileName();
    m_message->setText(tr("Cannot play \u201c%1\u201d\n%2").arg(name, reason));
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
    m_note->show();
}

QString VideoView::failureText() const
{
    return m_message->isVisible() ? m_message->text() : QString();
}

QRect VideoView::pictureRect() const
{
    return rect().adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
}

void VideoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const qreal ratio = devicePixelRatioF();
    const QRect picture = pictureRect();
    // The engine renders at device pixels so the picture stays sharp on scaled screens.
    m_engine.setFrameSize(
        QSize(qRound(picture.width() * ratio), qRound(picture.height() * ratio)));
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
    const bool showFrame = !frame.isNull() && holdsMedia(state);
    if (showFrame)
        painter.drawImage(picture, frame);
    else
        painter.fillRect(picture, Qt::black);

    if (state == PlaybackState::Opening && m_animateOpening) {
        // A turning ring while the file opens.
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = std::min(picture.width(), picture.height()) / 4;
        const QRect ring(picture.center().x() - side / 2, picture.center().y() - side / 2, side, side);
        painter.setPen(QPen(QColor(90, 90, 90), 4));
        painter.drawEllipse(ring);
        painter.setPen(QPen(QColor(230, 230, 230), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, -m_animationStep * 16 * 12, 90 * 16);
    }
}

void VideoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && std::exchange(m_swallowRelease, false))
        return;
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_clickDelay.start();
    QWidget::mouseReleaseEvent(event);
}

void VideoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_clickDelay.stop();
        m_swallowRelease = true;
        emit doubleClicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void VideoView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace players
