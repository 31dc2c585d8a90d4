// Linked panes through real engines, read from the frame numbers the panes show: what the user does
// with one linked pane lands every linked pane on the frame for the same time, offsets included.
#include "app/mainwindow.h"
#include "link/panelink.h"
#include "link/starttogether.h"
#include "framenumber.h"
#include "pane/controlbar.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/menu.h"
#include "support/pane.h"
#include "support/steady.h"
#include "support/recordedwindow.h"

#include <QAccessible>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

using players::PaneIntent;
using players::PlaybackState;
using players::PlayerPane;
using testing::button;
using testing::mediaPath;
using testing::menuItem;
using testing::offered;

namespace {

constexpr int kTimeoutMs = 20000;

// The frame number the pane's picture shows now; -1 when none can be read.
int shownFrame(PlayerPane &pane)
{
    auto *video = pane.findChild<QWidget *>(QStringLiteral("video"));
    if (!video)
        return -1;
    const QImage pixels = testing::grabPixels(*video);
    const QList<QRect> pictures = framenumber::findPictures(pixels);
    return pictures.size() == 1 ? framenumber::readNumber(pixels, pictures.first()) : -1;
}

// Appends each new frame number the engine hands over to `seen`, for as long as `context` lives.
void recordFramesShown(QObject &context, players::PlaybackEngine &engine, QList<int> &seen)
{
    QObject::connect(&engine, &players::PlaybackEngine::frameChanged, &context, [&seen, &engine] {
        const QImage &frame = engine.frame();
        const QList<QRect> pictures = framenumber::findPictures(frame);
        const int number = pictures.size() == 1 ? framenumber::readNumber(frame, pictures.first()) : -1;
        if (number >= 0 && (seen.isEmpty() || seen.last() != number))
            seen.append(number);
    });
}

struct Clip {
    const char *name;
    int framesPerSecond;
};
constexpr Clip k30{"numbered30.mp4", 30};
constexpr Clip k60{"numbered60.mp4", 60};
constexpr Clip kShort30{"numbered30short.mp4", 30}; // 3 s: its last frame is number 89
constexpr Clip kSparse30{"numbered30sparse.mp4", 30}; // one keyframe in its 10 s
constexpr Clip kSparse60{"numbered60sparse.mp4", 60};
constexpr Clip k1080p60{"numbered1080p60.mp4", 60}; // 12 s, a keyframe every second
constexpr int kShortLastFrame = 89;

// The frame a clip shows at a time: the last one that began by then.
int frameAt(const Clip &clip, double seconds)
{
    return std::max(0, int(std::floor(seconds * clip.framesPerSecond + 1e-6)));
}

class Window {
public:
    Window() : window(testing::quietMpvEngines(), QPointF(96, 96))
    {
        window.show();
    }

    PlayerPane &pane(int number) { return window.pane(number); }
    players::PaneLink &link() { return window.paneLink(); }

    // Opens each clip into its pane and leaves it paused at its time.
    void openPausedAt(int number, const Clip &clip, double seconds)
    {
        clips.at(std::size_t(number - 1)) = clip;
        PlayerPane &p = pane(number);
        p.setFileName(mediaPath(QString::fromLatin1(clip.name)));
        QTRY_COMPARE_WITH_TIMEOUT(p.engine().state(), PlaybackState::Playing, kTimeoutMs);
        p.apply(PaneIntent::Pause);
        p.apply(PaneIntent::SeekTo, seconds);
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(p), frameAt(clip, seconds), kTimeoutMs);
    }

    // Every pane that shows a clip shows the frame for common time plus its offset.
    void expectInStep(const QList<int> &numbers, double common)
    {
        for (int n : numbers) {
            const double at = std::max(0.0, common + link().offset(n));
            const int expected = frameAt(clips.at(std::size_t(n - 1)), at);
            QTRY_VERIFY2_WITH_TIMEOUT(shownFrame(pane(n)) == expected,
                                      qPrintable(QStringLiteral("pane %1 shows frame %2, not %3 (time %4)")
                                                     .arg(n)
                                                     .arg(shownFrame(pane(n)))
                                                     .arg(expected)
                                                     .arg(at)),
                                      kTimeoutMs);
        }
    }

    // Every pane shows the frame for the time the reference pane shows; that time is returned
    // through common (as a number of seconds of common time), or -1 while they are not in step.
    bool inStepWith(int reference, const QList<int> &numbers, double *common = nullptr)
    {
        const Clip &clip = clips.at(std::size_t(reference - 1));
        const int frame = shownFrame(pane(reference));
        if (frame < 0)
            return false;
        const double at = double(frame) / clip.framesPerSecond - link().offset(reference);
        for (int n : numbers) {
            const Clip &other = clips.at(std::size_t(n - 1));
            if (shownFrame(pane(n)) != std::min(frameAt(other, at + link().offset(n)), lastFrame(n)))
                return false;
        }
        if (common)
            *common = at;
        return true;
    }
    int lastFrame(int number)
    {
        const Clip &clip = clips.at(std::size_t(number - 1));
        return std::string_view(clip.name) == kShort30.name ? kShortLastFrame : 1 << 20;
    }

    app::MainWindow window;
    std::array<Clip, 4> clips{k30, k30, k30, k30};
};

// The number on the frame the engine shows now; -1 when none can be read.
int frameOf(const players::PlaybackEngine &engine)
{
    const QImage &frame = engine.frame();
    const QList<QRect> pictures = framenumber::findPictures(frame);
    return pictures.size() == 1 ? framenumber::readNumber(frame, pictures.first()) : -1;
}

// How far apart, in seconds of common time, the frames the panes show now are: 0 when some moment
// is on every one of them (each frame stands for the time from its start to the next one's). Read
// at one instant, from the engines' pictures; a large number when one cannot be read.
double apartNow(const std::vector<std::pair<const players::PlaybackEngine *, std::pair<Clip, double>>> &panes)
{
    double latestStart = -1e9, earliestEnd = 1e9;
    for (const auto &[engine, clipAndOffset] : panes) {
        const int frame = frameOf(*engine);
        if (frame < 0)
            return 1e9;
        const auto &[clip, offset] = clipAndOffset;
        latestStart = std::max(latestStart, double(frame) / clip.framesPerSecond - offset);
        earliestEnd = std::min(earliestEnd, double(frame + 1) / clip.framesPerSecond - offset);
    }
    return std::max(0.0, latestStart - earliestEnd);
}

// Panes knocked apart while they play are within one frame again in this long. The link's gentle
// trims of a few per cent took six seconds and more to make up 0.3 s; Open In All's panes never came
// back. A loaded machine is given its slack.
constexpr int kBackTogetherMs = 3000;

// After a move of the user's (a seek, a scan's end, a pane joining), the panes are within one frame
// again in this long, with the few readings that count them as together.
constexpr int kTogetherAfterAMoveMs = 2000;

// True once the panes have been within one frame of the coarsest clip at a few readings running.
class TogetherAgain {
public:
    using Panes = std::vector<std::pair<const players::PlaybackEngine *, std::pair<Clip, double>>>;
    explicit TogetherAgain(Panes panes) : m_panes(std::move(panes))
    {
        for (const auto &pane : m_panes)
            m_frame = std::max(m_frame, 1.0 / pane.second.first.framesPerSecond);
    }
    bool operator()()
    {
        m_worst = apartNow(m_panes);
        m_running = m_worst <= m_frame + 1e-6 ? m_running + 1 : 0;
        return m_running >= 4;
    }
    double worst() const { return m_worst; }
    QString last() const
    {
        QStringList frames;
        for (const auto &pane : m_panes)
            frames << QString::number(frameOf(*pane.first));
        return QStringLiteral("%1 ms apart, frames %2").arg(m_worst * 1000, 0, 'f', 1).arg(frames.join(QLatin1Char(' ')));
    }

private:
    Panes m_panes;
    double m_frame = 0.0;
    double m_worst = 0.0;
    int m_running = 0;
};

// Watches what each pane shows of its state, at every frame it draws and every change of its
// state: its Pause button offered (enabled, and so told to a screen reader), its Play button not,
// and the state the menu's commands see. The first moment one pane showed it was not playing.
class ShowsPlaying {
public:
    explicit ShowsPlaying(app::MainWindow &window)
    {
        for (int n = 1; n <= 4; ++n) {
            PlayerPane &pane = window.pane(n);
            auto look = [this, &pane] {
                QToolButton *pause = button(pane, QStringLiteral("Pause"));
                QToolButton *play = button(pane, QStringLiteral("Play"));
                const bool pauseOffered = pause && pause->isEnabled() &&
                                          !QAccessible::queryAccessibleInterface(pause)->state().disabled;
                const bool playing = pane.engine().state() == PlaybackState::Playing;
                if (m_first.isEmpty() && (!pauseOffered || !playing || (play && play->isEnabled() && !pane.engine().isScanning())))
                    m_first = QStringLiteral("pane %1 showed it stood: Pause %2, Play %3, state %4")
                                  .arg(pane.number())
                                  .arg(pauseOffered ? "offered" : "not offered", play && play->isEnabled() ? "offered" : "not offered")
                                  .arg(int(pane.engine().state()));
            };
            QObject::connect(&pane.engine(), &players::PlaybackEngine::frameChanged, &m_context, look);
            QObject::connect(&pane.engine(), &players::PlaybackEngine::stateChanged, &m_context, look);
            QObject::connect(&pane.engine(), &players::PlaybackEngine::settled, &m_context, look);
        }
    }
    QString first() const { return m_first; }

private:
    QObject m_context;
    QString m_first;
};

} // namespace

Q_DECLARE_METATYPE(Clip)

class PaneLinkTest : public QObject {
    Q_OBJECT

private slots:
    void linkIsOneCheckInEveryPanesMenu();
    void alignedPanesSeekStepPauseAndPlayAsOne();
    void linkSurvivesABadFileInOnePane();
    void seekWhilePlayingHoldsALatePaneOnItsFirstFrame();
    void scanWhileLinkedMovesEveryPane();
    void clipThatEndsFirstKeepsItsLastFrame();
    void unlinkedPanesStayIndependent();
    void quickFrameStepsEachTakeOneFrame_data();
    void quickFrameStepsEachTakeOneFrame();
    void linkedFrameStepMovesEveryPane_data();
    void linkedFrameStepMovesEveryPane();
    void windowCommandOnALinkedPaneTakesItOutOfTheLink();
    void playAllAndStopAllKeepThePanesLinkedAndInStep();
    void draggedSeekBarMovesEveryLinkedPicture();
    void linkedPlayStartsEveryPaneFromTheFrameItStoodOn();
    void linkedPlayShowsEveryPaneStartingAtOnce_data();
    void linkedPlayShowsEveryPaneStartingAtOnce();
    void aFollowerKnockedOffComesBackAtOnce_data();
    void aFollowerKnockedOffComesBackAtOnce();
    void openInAllPanesComeBackTogetherAfterAStall();
    void everyLinkedMoveEndsWithThePanesTogether_data();
    void everyLinkedMoveEndsWithThePanesTogether();
    void aPaneWhoseTimeComesJoinsOnItsFrame();
    void linkedPlayFromStandingHoldsEveryPaneFromItsFirstFrame();
};

void PaneLinkTest::linkIsOneCheckInEveryPanesMenu()
{
    Window w;
    QAction *first = menuItem(w.pane(1), QStringLiteral("linkPanes"));
    QVERIFY(first);
    QVERIFY(first->isCheckable());
    for (int n = 2; n <= 4; ++n)
        QCOMPARE(menuItem(w.pane(n), QStringLiteral("linkPanes")), first);
    for (int n = 1; n <= 4; ++n) {
        QVERIFY(menuItem(w.pane(n), QStringLiteral("alignPanes")));
        QVERIFY(menuItem(w.pane(n), QStringLiteral("nextFrame")));
        QVERIFY(menuItem(w.pane(n), QStringLiteral("previousFrame")));
    }
    // Panes without files: nothing is linked, and nothing shows it.
    first->trigger();
    QVERIFY(first->isChecked());
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w.pane(n).linkMark(), QString());
}

void PaneLinkTest::alignedPanesSeekStepPauseAndPlayAsOne()
{
    Window w;
    // Pane 2 a second ahead of pane 1, pane 3 a second behind, pane 4 (60 frames/s) half a second ahead.
    w.openPausedAt(1, k30, 2.0);
    w.openPausedAt(2, k30, 3.0);
    w.openPausedAt(3, k30, 1.0);
    w.openPausedAt(4, k60, 2.5);
    QAction *align = menuItem(w.pane(1), QStringLiteral("alignPanes"));
    QVERIFY(align && align->isEnabled());
    align->trigger();
    QVERIFY(w.link().isOn());
    QCOMPARE(w.pane(1).linkMark(), QStringLiteral("linked"));
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked +1.000 s"));
    QCOMPARE(w.pane(3).linkMark(), QStringLiteral("linked \u22121.000 s"));
    QCOMPARE(w.pane(4).linkMark(), QStringLiteral("linked +0.500 s"));
    // What a screen reader says of each mark.
    const QStringList spoken{"linked", "linked, plus 1.000 seconds", "linked, minus 1.000 seconds",
                             "linked, plus 0.500 seconds"};
    for (int n = 1; n <= 4; ++n) {
        auto *mark = w.pane(n).findChild<QWidget *>(QStringLiteral("linkMark"));
        QVERIFY(mark);
        QCOMPARE(QAccessible::queryAccessibleInterface(mark)->text(QAccessible::Name), spoken.at(n - 1));
    }
    const QList<int> all{1, 2, 3, 4};
    w.expectInStep(all, 2.0);

    // The arrow key on pane 2: five seconds on from its 3 s, so 7 s of common time.
    QTest::keyClick(&w.pane(2), Qt::Key_Right);
    w.expectInStep(all, 7.0);

    // One frame of pane 3's clip forward; the others show their frames for its new time.
    QTest::keyClick(&w.pane(3), Qt::Key_Period);
    w.expectInStep(all, 7.0 + 1.0 / 30);
    // And back, from pane 4's menu: one of its 60 frames/s.
    QAction *previousFrame = menuItem(w.pane(4), QStringLiteral("previousFrame"));
    QVERIFY(previousFrame);
    previousFrame->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(shownFrame(w.pane(4)), frameAt(k60, 7.5 + 1.0 / 30 - 1.0 / 60), kTimeoutMs);
    w.expectInStep(all, 7.0 + 1.0 / 30 - 1.0 / 60);

    // Skip back on pane 1: pane 3, whose clip starts a second later, shows its first frame.
    QToolButton *skipBack = button(w.pane(1), QStringLiteral("Skip back"));
    QVERIFY(skipBack);
    skipBack->click();
    w.expectInStep(all, 0.0);

    // Play from pane 1's picture key; pane 3 starts once its time comes.
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    for (int n : all)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Playing, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(3)) > 3, kTimeoutMs);
    // Paused from pane 3's controls: every pane stands on the frame for the clock's time.
    QToolButton *pause = button(w.pane(3), QStringLiteral("Pause"));
    QVERIFY(pause);
    pause->click();
    for (int n : all)
        QTRY_VERIFY_WITH_TIMEOUT(w.pane(n).engine().state() != PlaybackState::Playing, kTimeoutMs);
    // Every pane comes to show the frame for the time pane 3 shows.
    auto inStepWithPane3 = [&w, &all] {
        const double common = shownFrame(w.pane(3)) / 30.0 - w.link().offset(3);
        for (int n : all)
            if (shownFrame(w.pane(n)) != frameAt(w.clips.at(std::size_t(n - 1)), common + w.link().offset(n)))
                return false;
        return common > 1.0;
    };
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return inStepWithPane3(); }));
}

void PaneLinkTest::linkSurvivesABadFileInOnePane()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k60, 1.0);
    w.openPausedAt(3, k30, 1.0);
    w.link().setOn(true);
    w.pane(4).setFileName(mediaPath(QStringLiteral("damaged.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(w.pane(4).engine().state(), PlaybackState::Failed, kTimeoutMs);
    QCOMPARE(w.pane(4).linkMark(), QString());
    for (int n : {1, 2, 3})
        QCOMPARE(w.pane(n).linkMark(), QStringLiteral("linked"));

    QTest::keyClick(&w.pane(2), Qt::Key_Right);
    w.expectInStep({1, 2, 3}, 6.0);
    QTest::keyClick(&w.pane(1), Qt::Key_Period);
    w.expectInStep({1, 2, 3}, 6.0 + 1.0 / 30);

    // A playable file again: it joins, with no offset, on the frame of the others' time.
    w.clips.at(3) = k30;
    w.pane(4).setFileName(mediaPath(QStringLiteral("numbered30.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(w.pane(4).linkMark(), QStringLiteral("linked"), kTimeoutMs);
    w.expectInStep({1, 2, 3, 4}, 6.0 + 1.0 / 30);
}

void PaneLinkTest::seekWhilePlayingHoldsALatePaneOnItsFirstFrame()
{
    Window w;
    // Pane 2's clip starts a second after pane 1's.
    w.openPausedAt(1, k30, 2.0);
    w.openPausedAt(2, k30, 1.0);
    w.link().alignHere();
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked \u22121.000 s"));
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) > frameAt(k30, 2.5) && shownFrame(w.pane(2)) > frameAt(k30, 1.5),
                             kTimeoutMs);

    // Home on pane 1 while they play: pane 1 plays on from the start, pane 2 shows its first frame
    // and stands there until its time comes (every picture it shows until then is that one), then
    // plays in step.
    QTest::keyClick(&w.pane(1), Qt::Key_Home);
    // Meanwhile it is held to join, as a joint start holds a pane: it shows that it is to play.
    QList<int> whileWaiting;
    players::PlaybackEngine &late = w.pane(2).engine();
    connect(&late, &players::PlaybackEngine::frameChanged, &w.window, [&] {
        const QList<QRect> pictures = framenumber::findPictures(late.frame());
        if (frameOf(w.pane(1).engine()) < frameAt(k30, 0.9) && pictures.size() == 1)
            whileWaiting << framenumber::readNumber(late.frame(), pictures.first());
    });
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) >= 3 && shownFrame(w.pane(1)) < frameAt(k30, 0.8), kTimeoutMs);
    QCOMPARE(shownFrame(w.pane(2)), 0);
    QTRY_VERIFY_WITH_TIMEOUT(frameOf(w.pane(1).engine()) > frameAt(k30, 1.2), kTimeoutMs);
    QCOMPARE(w.pane(2).engine().state(), PlaybackState::Playing);
    QCOMPARE(whileWaiting.size(), whileWaiting.count(0));
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(2)) > 10, kTimeoutMs);
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    double common = -1.0;
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(1, {1, 2}, &common); }));
    QVERIFY2(common > 1.0, qPrintable(QString::number(common)));
}

void PaneLinkTest::scanWhileLinkedMovesEveryPane()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k60, 1.0);
    w.openPausedAt(3, k30, 1.0);
    w.link().setOn(true);
    const QList<int> all{1, 2, 3};
    w.expectInStep(all, 1.0);

    // Fast forward on pane 2: every picture runs on.
    QToolButton *fastForward = button(w.pane(2), QStringLiteral("Fast forward"));
    QVERIFY(fastForward && fastForward->isEnabled());
    fastForward->click();
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) > frameAt(k30, 3.0) && shownFrame(w.pane(2)) > frameAt(k60, 3.0) &&
                                 shownFrame(w.pane(3)) > frameAt(k30, 3.0),
                             kTimeoutMs);
    // Play ends the scan; paused again, every pane stands on the frame for pane 2's time.
    button(w.pane(2), QStringLiteral("Play"))->click();
    for (int n : all)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Playing, kTimeoutMs);
    button(w.pane(2), QStringLiteral("Pause"))->click();
    double common = -1.0;
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(2, all, &common); }));
    QVERIFY2(common > 3.0, qPrintable(QString::number(common)));

    // Rewind from pane 1: every picture goes back; paused there, they stand in step.
    const double before = common;
    QToolButton *rewind = button(w.pane(1), QStringLiteral("Rewind"));
    QVERIFY(rewind && rewind->isEnabled());
    rewind->click();
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) < frameAt(k30, before - 1.0) &&
                                 shownFrame(w.pane(2)) < frameAt(k60, before - 1.0) &&
                                 shownFrame(w.pane(3)) < frameAt(k30, before - 1.0),
                             kTimeoutMs);
    button(w.pane(1), QStringLiteral("Pause"))->click();
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(1, all, &common); }));
    QVERIFY2(common < before - 1.0, qPrintable(QString::number(common)));
}

void PaneLinkTest::clipThatEndsFirstKeepsItsLastFrame()
{
    Window w;
    w.openPausedAt(1, k30, 2.0);
    w.openPausedAt(2, kShort30, 2.0);
    w.openPausedAt(3, k60, 2.0);
    w.link().setOn(true);
    const QList<int> all{1, 2, 3};
    w.expectInStep(all, 2.0);

    // Played from pane 1 past the short clip's end: it keeps its last frame, the others play on.
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) > frameAt(k30, 5.5), kTimeoutMs);
    QCOMPARE(shownFrame(w.pane(2)), kShortLastFrame);
    QCOMPARE(w.pane(3).engine().state(), PlaybackState::Playing);
    const int later = shownFrame(w.pane(3));
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(3)) > later, kTimeoutMs);
    QCOMPARE(shownFrame(w.pane(2)), kShortLastFrame);

    // Paused, the short clip still shows its last frame, the others the clock's time.
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    double common = -1.0;
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(1, all, &common); }));
    QVERIFY2(common > 5.5, qPrintable(QString::number(common)));
    QCOMPARE(shownFrame(w.pane(2)), kShortLastFrame);

    // Sought back within its length, it comes in again, and plays with the others.
    QTest::keyClick(&w.pane(1), Qt::Key_Left);
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] {
        return w.inStepWith(1, all, &common) && common > 0.4 && common < 2.0;
    }));
    QVERIFY(shownFrame(w.pane(2)) < kShortLastFrame);
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    for (int n : all)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Playing, kTimeoutMs);
    const int from = shownFrame(w.pane(2));
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(2)) > from + 5 && shownFrame(w.pane(2)) < kShortLastFrame, kTimeoutMs);
}

void PaneLinkTest::unlinkedPanesStayIndependent()
{
    Window w;
    w.openPausedAt(1, k30, 2.0);
    w.openPausedAt(2, k30, 4.0);
    QVERIFY(!w.link().isOn());
    QTest::keyClick(&w.pane(1), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(shownFrame(w.pane(1)), frameAt(k30, 7.0), kTimeoutMs);
    QTest::keyClick(&w.pane(1), Qt::Key_Period);
    QTRY_COMPARE_WITH_TIMEOUT(shownFrame(w.pane(1)), frameAt(k30, 7.0) + 1, kTimeoutMs);
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(w.pane(1).engine().state(), PlaybackState::Playing, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) > frameAt(k30, 7.0) + 5, kTimeoutMs);
    // Pane 2 never moved, nor ever played.
    QCOMPARE(w.pane(2).engine().state(), PlaybackState::Paused);
    QCOMPARE(shownFrame(w.pane(2)), frameAt(k30, 4.0));
    QCOMPARE(w.pane(2).linkMark(), QString());
}

void PaneLinkTest::quickFrameStepsEachTakeOneFrame_data()
{
    QTest::addColumn<bool>("linked");
    QTest::newRow("one pane") << false;
    QTest::newRow("linked panes") << true;
}

// Keys pressed faster than a pane can step: each press is one frame, none is lost.
void PaneLinkTest::quickFrameStepsEachTakeOneFrame()
{
    QFETCH(bool, linked);
    Window w;
    w.openPausedAt(1, k30, 4.0);
    w.openPausedAt(2, k60, 4.0);
    w.link().setOn(linked);
    const int start = frameAt(k30, 4.0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&w.pane(1), Qt::Key_Comma);
    QTRY_COMPARE_WITH_TIMEOUT(shownFrame(w.pane(1)), start - 3, kTimeoutMs);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&w.pane(1), Qt::Key_Period);
    QTRY_COMPARE_WITH_TIMEOUT(shownFrame(w.pane(1)), start + 2, kTimeoutMs);
    if (linked)
        w.expectInStep({1, 2}, 4.0 + 2.0 / 30);
    else
        QCOMPARE(shownFrame(w.pane(2)), frameAt(k60, 4.0));
}

void PaneLinkTest::linkedFrameStepMovesEveryPane_data()
{
    QTest::addColumn<Clip>("clip");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("by"); // frames
    QTest::newRow("\",\" in 1080p at 60 frames/s") << k1080p60 << int(Qt::Key_Comma) << -1;
    QTest::newRow("\".\" in 1080p at 60 frames/s") << k1080p60 << int(Qt::Key_Period) << 1;
}

// One frame step in pane 1 of four linked panes of one clip, paused: every pane shows the frame it
// stepped to. Decoding four 1080p pictures at once, the others stayed on the frame they stood on.
void PaneLinkTest::linkedFrameStepMovesEveryPane()
{
    QFETCH(Clip, clip);
    QFETCH(int, key);
    QFETCH(int, by);
    Window w;
    const double at = 6.5;
    for (int n = 1; n <= 4; ++n)
        w.openPausedAt(n, clip, at);
    w.link().setOn(true);
    const QList<int> all{1, 2, 3, 4};
    w.expectInStep(all, at);
    // Played a moment and paused, as a user looks for the frame: they stand on one frame.
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) > frameAt(clip, at) + clip.framesPerSecond / 2, kTimeoutMs);
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    // Every pane on one frame, and still there a moment later.
    auto frames = [&w, &all] {
        QList<int> shown;
        for (int n : all)
            shown << shownFrame(w.pane(n));
        return shown;
    };
    QVERIFY(testing::steadyFor(300, kTimeoutMs, frames,
                               [](const QList<int> &shown) { return shown.count(shown.first()) == shown.size(); }));
    const int stood = shownFrame(w.pane(1));
    for (int round = 1; round <= 4; ++round) {
        QTest::keyClick(&w.pane(1), Qt::Key(key));
        const int expected = stood + round * by;
        for (int n : all)
            QTRY_VERIFY2_WITH_TIMEOUT(shownFrame(w.pane(n)) == expected,
                                      qPrintable(QStringLiteral("step %1: pane %2 shows frame %3, not %4 (frames %5)")
                                                     .arg(round).arg(n).arg(shownFrame(w.pane(n))).arg(expected)
                                                     .arg(QString::number(frames().at(0)) + ' ' + QString::number(frames().at(1)) + ' ' +
                                                          QString::number(frames().at(2)) + ' ' + QString::number(frames().at(3)))),
                                      kTimeoutMs);
        // And stays there.
        QTest::qWait(300);
        QCOMPARE(frames(), QList<int>({expected, expected, expected, expected}));
    }
}

void PaneLinkTest::windowCommandOnALinkedPaneTakesItOutOfTheLink()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k30, 1.0);
    w.openPausedAt(3, k30, 1.0);
    w.link().setOn(true);
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked"));

    // Play Player2 from the menu bar: pane 2 alone plays, and shows it is no longer linked.
    testing::trigger(w.window, "ply2");
    QTRY_COMPARE_WITH_TIMEOUT(w.pane(2).engine().state(), PlaybackState::Playing, kTimeoutMs);
    QCOMPARE(w.pane(2).linkMark(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(2)) > frameAt(k30, 1.0) + 5, kTimeoutMs);
    for (int n : {1, 3}) {
        QCOMPARE(w.pane(n).engine().state(), PlaybackState::Paused);
        QCOMPARE(shownFrame(w.pane(n)), frameAt(k30, 1.0));
        QCOMPARE(w.pane(n).linkMark(), QStringLiteral("linked"));
    }
    QVERIFY(w.link().isOn());

    // The linked panes still go as one; pane 2 goes its own way.
    QTest::keyClick(&w.pane(1), Qt::Key_Right);
    w.expectInStep({1, 3}, 6.0);
    QCOMPARE(w.pane(2).engine().state(), PlaybackState::Playing);

    // Unchecking the link lets every pane go its own way; checking it again takes pane 2 back.
    w.link().linkAction().trigger();
    QCOMPARE(w.pane(1).linkMark(), QString());
    w.link().linkAction().trigger();
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked"));
}

void PaneLinkTest::playAllAndStopAllKeepThePanesLinkedAndInStep()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k60, 3.0);
    w.openPausedAt(3, k30, 2.0);
    w.link().alignHere();
    const QList<int> linked{1, 2, 3};

    // Play All plays every pane, and the linked ones stay linked: paused, they stand in step.
    testing::trigger(w.window, "mnupall");
    for (int n : linked)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Playing, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) > frameAt(k30, 2.0), kTimeoutMs);
    QCOMPARE(w.pane(1).linkMark(), QStringLiteral("linked"));
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked +2.000 s"));
    QCOMPARE(w.pane(3).linkMark(), QStringLiteral("linked +1.000 s"));
    QTest::keyClick(&w.pane(2), Qt::Key_Space);
    double common = -1.0;
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(2, linked, &common); }));
    QVERIFY2(common > 1.0, qPrintable(QString::number(common)));

    // Stop All stops every pane, still linked and in step.
    QTest::keyClick(&w.pane(3), Qt::Key_Space);
    for (int n : linked)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Playing, kTimeoutMs);
    testing::trigger(w.window, "mnustopall");
    for (int n : linked)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Stopped, kTimeoutMs);
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked +2.000 s"));
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(1, linked); }));
}



void PaneLinkTest::draggedSeekBarMovesEveryLinkedPicture()
{
    Window w;
    // Pane 2 a second ahead of pane 1, pane 3 (60 frames/s) half a second ahead.
    w.openPausedAt(1, k30, 2.0);
    w.openPausedAt(2, k30, 3.0);
    w.openPausedAt(3, k60, 2.5);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    const QList<int> linked{1, 2, 3};
    w.expectInStep(linked, 2.0);

    auto *seek = w.pane(1).findChild<QSlider *>(QStringLiteral("seek"));
    QVERIFY(seek && seek->isEnabled());
    const int handle = seek->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, seek);
    auto xFor = [&](double seconds) {
        const int value = int(std::lround(seconds / w.pane(1).engine().duration() * seek->maximum()));
        return QStyle::sliderPositionFromValue(seek->minimum(), seek->maximum(), value, seek->width() - handle) +
               handle / 2;
    };
    auto mouse = [seek](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at(x, seek->height() / 2.0);
        QMouseEvent event(type, at, seek->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(seek, &event);
    };
    // Taken by its handle and dragged on to about 6 s, in small moves, and held there.
    mouse(QEvent::MouseButtonPress, xFor(2.0), Qt::LeftButton, Qt::LeftButton);
    QVERIFY(seek->isSliderDown());
    for (double at = 2.5; at <= 6.0; at += 0.5) {
        mouse(QEvent::MouseMove, xFor(at), Qt::NoButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Before the button is let go, every linked picture has moved on with it, each at its offset
    // (the pictures of a drag are the nearest key frames, a second apart in these clips).
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) >= frameAt(k30, 5.0) && shownFrame(w.pane(2)) >= frameAt(k30, 6.0) &&
                                 shownFrame(w.pane(3)) >= frameAt(k60, 5.0),
                             kTimeoutMs);
    QVERIFY(seek->isSliderDown());
    QVERIFY(shownFrame(w.pane(2)) <= frameAt(k30, 8.0) && shownFrame(w.pane(3)) <= frameAt(k60, 7.5));
    // Let go: pane 1 goes to the time the bar shows (its first frame from there), and every pane
    // lands on the frame for that pane's time, offsets kept.
    mouse(QEvent::MouseButtonRelease, xFor(6.0), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!seek->isSliderDown());
    const double releasedAt = w.pane(1).engine().duration() * seek->value() / seek->maximum();
    double common = -1.0;
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] {
        return w.inStepWith(1, linked, &common) && std::abs(common - releasedAt) < 1.0 / 30 + 0.001;
    }));
}

// The panes wait for each other's sound outputs before they start: nothing of that wait shows. Each
// pane's picture starts from the frame it stood on and only goes forward.
void PaneLinkTest::linkedPlayStartsEveryPaneFromTheFrameItStoodOn()
{
    Window w;
    w.openPausedAt(1, k30, 4.5);
    w.openPausedAt(2, k60, 2.0);
    w.openPausedAt(3, k30, 6.0);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    const QList<int> linked{1, 2, 3};
    std::array<QList<int>, 3> shown;
    for (int n : linked)
        recordFramesShown(w.window, w.pane(n).engine(), shown.at(std::size_t(n - 1)));
    const std::array<int, 3> stoodOn{frameAt(k30, 4.5), frameAt(k60, 2.0), frameAt(k30, 6.0)};
    QTest::keyClick(&w.pane(2), Qt::Key_Space);
    for (int n : linked)
        QTRY_VERIFY_WITH_TIMEOUT(shown.at(std::size_t(n - 1)).size() > 10, kTimeoutMs);
    for (int n : linked) {
        const QList<int> &seen = shown.at(std::size_t(n - 1));
        const int stood = stoodOn.at(std::size_t(n - 1));
        // The first new frame is one of the next few (a busy engine may drop one or two).
        const int firstNew = seen.first() == stood ? seen.at(1) : seen.first();
        QVERIFY2(firstNew > stood && firstNew <= stood + 6,
                 qPrintable(QStringLiteral("pane %1 stood on frame %2 and went on from %3").arg(n).arg(stood).arg(firstNew)));
        QVERIFY2(std::is_sorted(seen.begin(), seen.end()), qPrintable(QStringLiteral("pane %1 went back").arg(n)));
    }
    // Paused, they stand in step.
    QTest::keyClick(&w.pane(2), Qt::Key_Space);
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(2, linked); }));

    // Played again and, before they have started, sent back to pane 2's start: they play from
    // there (pane 1 from 2.5 s), in step.
    const int from = shownFrame(w.pane(1));
    QTest::keyClick(&w.pane(2), Qt::Key_Space);
    QTest::keyClick(&w.pane(2), Qt::Key_Home);
    for (int n : linked)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Playing, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(w.pane(1)) > frameAt(k30, 2.5) + 10 && shownFrame(w.pane(1)) < from, kTimeoutMs);
    QTest::keyClick(&w.pane(2), Qt::Key_Space);
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(2, linked); }));
}

void PaneLinkTest::linkedPlayShowsEveryPaneStartingAtOnce_data()
{
    QTest::addColumn<QString>("thenAlso");
    QTest::newRow("Play alone") << QString();
    QTest::newRow("then Play All") << QStringLiteral("mnupall");
    QTest::newRow("then Play Player3") << QStringLiteral("ply3");
}

// A linked Play from standing waits for every pane's sound before the pictures move; meanwhile each
// pane shows at once that it is starting to play, and a second Play does not upset the joint start.
void PaneLinkTest::linkedPlayShowsEveryPaneStartingAtOnce()
{
    QFETCH(QString, thenAlso);
    Window w;
    w.openPausedAt(1, k30, 3.0);
    w.openPausedAt(2, k60, 1.0);
    w.openPausedAt(3, k30, 2.0);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    const QList<int> linked{1, 2, 3};
    for (int n : linked)
        QCOMPARE(offered(w.pane(n)), QStringLiteral("Pl--St"));
    std::array<QList<int>, 3> shown;
    for (int n : linked)
        recordFramesShown(w.window, w.pane(n).engine(), shown.at(std::size_t(n - 1)));
    const std::array<int, 3> stoodOn{frameAt(k30, 3.0), frameAt(k60, 1.0), frameAt(k30, 2.0)};

    button(w.pane(1), QStringLiteral("Play"))->click();
    // Before any event has been handled, so before the joint start can have let the panes go.
    for (int n : linked)
        QCOMPARE(offered(w.pane(n)), QStringLiteral("--PaSt"));
    // From the menu bar: Play All plays the linked panes as one, Play Player3 plays pane 3 alone
    // and takes it out of the link.
    if (!thenAlso.isEmpty())
        testing::trigger(w.window, qPrintable(thenAlso));
    const QList<int> stillLinked = thenAlso == QLatin1String("ply3") ? QList<int>{1, 2} : linked;
    for (int n : linked) {
        QCOMPARE(offered(w.pane(n)), QStringLiteral("--PaSt"));
        QCOMPARE(w.pane(n).isLinked(), stillLinked.contains(n));
    }

    for (int n : linked)
        QTRY_VERIFY_WITH_TIMEOUT(shown.at(std::size_t(n - 1)).size() > 10, kTimeoutMs);
    for (int n : linked) {
        QCOMPARE(offered(w.pane(n)), QStringLiteral("--PaSt"));
        const QList<int> &seen = shown.at(std::size_t(n - 1));
        const int stood = stoodOn.at(std::size_t(n - 1));
        // Started together from where they stood, so the first new frame is one of the next few.
        const int firstNew = seen.first() == stood ? seen.at(1) : seen.first();
        QVERIFY2(firstNew > stood && firstNew <= stood + 6,
                 qPrintable(QStringLiteral("pane %1 stood on frame %2 and went on from %3").arg(n).arg(stood).arg(firstNew)));
    }
    QTest::keyClick(&w.pane(2), Qt::Key_Space);
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] { return w.inStepWith(2, stillLinked); }));
    for (int n : linked)
        QTRY_COMPARE_WITH_TIMEOUT(offered(w.pane(n)), stillLinked.contains(n) ? QStringLiteral("Pl--St") : QStringLiteral("--PaSt"),
                                  kTimeoutMs);
}

void PaneLinkTest::aFollowerKnockedOffComesBackAtOnce_data()
{
    QTest::addColumn<int>("knocked");
    QTest::addColumn<double>("by"); // sought by this much, from where it plays
    // Sought back a little while it plays, a pane lands further back by as long as its seek took:
    // about 0.3 s behind in all.
    QTest::newRow("the 60 fps follower falls behind") << 2 << -0.1;
    QTest::newRow("the clock falls behind: every follower is ahead") << 1 << -0.1;
    QTest::newRow("the follower of sparse keyframes falls behind") << 3 << -0.1;
}

// A follower that comes away from the others while they play (a stall, a late sound, a seek that
// landed late) is brought back within about a second, never left to drift back over many.
void PaneLinkTest::aFollowerKnockedOffComesBackAtOnce()
{
    QFETCH(int, knocked);
    QFETCH(double, by);
    Window w;
    // Pane 2 (60 frames/s) half a second ahead of pane 1, pane 3 (one keyframe) half a second behind.
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k60, 1.5);
    w.openPausedAt(3, kSparse30, 0.5);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    const QList<int> linked{1, 2, 3};
    TogetherAgain::Panes panes;
    for (int n : linked)
        panes.push_back({&w.pane(n).engine(), {w.clips.at(std::size_t(n - 1)), w.link().offset(n)}});
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    TogetherAgain started(panes);
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] { return started(); }),
             qPrintable(started.last()));
    // Past the joint start's own catch-up, the follower's engine is moved by something other than the
    // user: the link did not ask for it.
    QTest::qWait(1600);
    players::PlaybackEngine &engine = w.pane(knocked).engine();
    engine.showFrameAt(engine.playbackPosition() + by);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(apartNow(panes)) > 0.2, kTimeoutMs);
    TogetherAgain back(panes);
    QVERIFY2(testing::passesWithin(kBackTogetherMs, [&] { return back(); }),
             qPrintable(back.last()));
    for (int n : linked)
        QCOMPARE(w.pane(n).engine().state(), PlaybackState::Playing);
}

// Open In All's panes of one file stay held together for as long as they play together: one that
// falls behind when the machine stalls is brought back to the others, not let go.
void PaneLinkTest::openInAllPanesComeBackTogetherAfterAStall()
{
    Window w;
    QList<players::PlaybackEngine *> engines;
    TogetherAgain::Panes panes;
    for (int n = 1; n <= 4; ++n) {
        w.pane(n).setFileNameForJointStart(mediaPath(QString::fromLatin1(kSparse30.name)));
        engines << &w.pane(n).engine();
        panes.push_back({&w.pane(n).engine(), {kSparse30, 0.0}});
    }
    new players::StartTogether(engines, &w.pane(1)); // as Open In All starts them
    TogetherAgain started(panes);
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] { return started(); }),
             qPrintable(started.last()));
    // Past the first rounds of the start's catch-up: pane 3 falls half a second behind, its picture
    // and its sound alike, as a pane whose engine gets no core for a while. Held at half speed for a
    // second, whatever else sets its speed meanwhile.
    QTest::qWait(3000);
    players::PlaybackEngine &stalled = w.pane(3).engine();
    QElapsedTimer stalling;
    stalling.start();
    while (stalling.elapsed() < 1000) {
        stalled.setSpeedTrim(0.5);
        QTest::qWait(20);
    }
    stalled.setSpeedTrim(1.0);
    // The sound already handed to its output plays out at the old speed first.
    QTRY_VERIFY_WITH_TIMEOUT(apartNow(panes) > 0.1, 1500);
    TogetherAgain back(panes);
    QVERIFY2(testing::passesWithin(kBackTogetherMs, [&] { return back(); }),
             qPrintable(back.last()));
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w.pane(n).engine().state(), PlaybackState::Playing);
}

// Four clips of one 60 frames/s timeline, as one compares encodes: pane 1 with half a second more at
// its head, pane 3 at 30 frames/s, pane 4 with one keyframe in its 10 s. Linked, and playing.
struct FourEncodes {
    explicit FourEncodes(double at = 2.0)
    {
        w.openPausedAt(1, k60, at + 0.5);
        w.openPausedAt(2, k60, at);
        w.openPausedAt(3, k30, at);
        w.openPausedAt(4, kSparse60, at);
        menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
        for (int n = 1; n <= 4; ++n)
            panes.push_back({&w.pane(n).engine(), {w.clips.at(std::size_t(n - 1)), w.link().offset(n)}});
    }
    void play()
    {
        QTest::keyClick(&w.pane(1), Qt::Key_Space);
        TogetherAgain started(panes);
        QVERIFY2(testing::passesWithin(kTimeoutMs, [&] { return started(); }),
                 qPrintable(started.last()));
    }
    // Together within a moment of a move (a loaded machine given its slack), and staying so: within a
    // frame of the coarsest clip for a second, but for one frame drawn late once (at one reading) on
    // a loaded machine.
    void expectTogetherAndStaying(const char *after)
    {
        TogetherAgain back(panes);
        QVERIFY2(testing::passesWithin(kTogetherAfterAMoveMs, [&] { return back(); }),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(after), back.last())));
        // Standing together, or playing: from 0.3 s after they play on (a start's sound comes a
        // step of the output's late now and then, and is caught up at once), staying together.
        QList<int> stood;
        for (const auto &pane : panes)
            stood << frameOf(*pane.first);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(panes.begin(), panes.end(),
                                             [&](const auto &pane) { return frameOf(*pane.first) > stood.at(&pane - &panes.front()); }),
                                 kTimeoutMs);
        QTest::qWait(300);
        QElapsedTimer staying;
        staying.start();
        for (bool apartBefore = false; staying.elapsed() < 1000;) {
            back();
            const bool apart = back.worst() > 1.0 / 30 + 1e-6;
            QVERIFY2(!(apart && apartBefore), qPrintable(QStringLiteral("%1: apart again, %2").arg(QLatin1String(after), back.last())));
            apartBefore = apart;
            QTest::qWait(20);
        }
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(w.pane(n).engine().state(), PlaybackState::Playing);
    }
    Window w;
    TogetherAgain::Panes panes;
};

void PaneLinkTest::everyLinkedMoveEndsWithThePanesTogether_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<double>("from");
    QTest::addColumn<int>("forMs");
    // Scans of five times the speed, in 10 s clips.
    QTest::newRow("fast forward, then off") << QStringLiteral("Fast forward") << 1.0 << 1000;
    QTest::newRow("rewind, then off") << QStringLiteral("Rewind") << 7.0 << 1000;
    QTest::newRow("a skip on while playing") << QStringLiteral("Right") << 2.0 << 0;
}

// A scan or a seek of playing linked panes: each engine ended it at moments of its own and played on
// from there, the panes a fifth of a second to a second and a half apart, for many seconds. They
// start together from where the move ends.
void PaneLinkTest::everyLinkedMoveEndsWithThePanesTogether()
{
    QFETCH(QString, move);
    QFETCH(double, from);
    QFETCH(int, forMs);
    FourEncodes four(from);
    four.play();
    QTest::qWait(500);
    // The panes play throughout, as the user sees them: while they stand for each other too.
    ShowsPlaying shown(four.w.window);
    if (move == QLatin1String("Right")) {
        QTest::keyClick(&four.w.pane(2), Qt::Key_Right);
    } else {
        // While it scans, the pictures the panes show are of one moment at every reading: each step
        // is shown in all four at once.
        button(four.w.pane(2), move)->click();
        QElapsedTimer scanning;
        scanning.start();
        TogetherAgain during(four.panes);
        while (scanning.elapsed() < forMs) {
            during();
            QVERIFY2(during.worst() <= 1.0 / 60 + 1e-6,
                     qPrintable(QStringLiteral("%1 ms into the scan: %2").arg(scanning.elapsed()).arg(during.last())));
            QTest::qWait(10);
        }
        button(four.w.pane(2), move)->click();
    }
    four.expectTogetherAndStaying(qPrintable(move));
    QVERIFY2(shown.first().isEmpty(), qPrintable(shown.first()));
}

// Skip back in the pane with the longer head, then Play: the others wait on their first frames, and
// each starts when its time comes, on its frame, not a fifth of a second late.
void PaneLinkTest::aPaneWhoseTimeComesJoinsOnItsFrame()
{
    FourEncodes four;
    // Played a while first, as a user does before going back.
    four.play();
    QTest::qWait(1000);
    QTest::keyClick(&four.w.pane(1), Qt::Key_Space);
    button(four.w.pane(1), QStringLiteral("Skip back"))->click();
    for (int n = 2; n <= 4; ++n)
        QTRY_COMPARE_WITH_TIMEOUT(shownFrame(four.w.pane(n)), 0, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(shownFrame(four.w.pane(1)), 0, kTimeoutMs);
    QTest::keyClick(&four.w.pane(1), Qt::Key_Space);
    // The others' time comes at half a second; 0.3 s after it they are within a frame of pane 1.
    QTRY_VERIFY_WITH_TIMEOUT(shownFrame(four.w.pane(1)) >= frameAt(k60, 0.8), kTimeoutMs);
    const double apart = apartNow(four.panes);
    QVERIFY2(apart <= 1.0 / 30 + 1e-6, qPrintable(QStringLiteral("%1 ms apart 0.3 s after their time came").arg(apart * 1000)));
    four.expectTogetherAndStaying("after joining");
}

// Play from standing still, linked, with the four encodes: from the first frame they move, no pane is
// off by more than a frame of the coarsest clip at any reading of their first second (one frame drawn
// late once let pass, on a loaded machine). One pane stood 67-117 ms off in that second, now and then.
void PaneLinkTest::linkedPlayFromStandingHoldsEveryPaneFromItsFirstFrame()
{
    FourEncodes four;
    QList<int> stood;
    for (const auto &pane : four.panes)
        stood << frameOf(*pane.first);
    QTest::keyClick(&four.w.pane(2), Qt::Key_Space);
    TogetherAgain together(four.panes);
    QElapsedTimer pressed, first;
    pressed.start();
    bool apartBefore = false;
    for (;;) {
        together();
        const bool moved = std::all_of(four.panes.begin(), four.panes.end(), [&](const auto &pane) {
            return frameOf(*pane.first) > stood.at(&pane - &four.panes.front());
        });
        if (moved && !first.isValid())
            first.start();
        if (first.isValid()) {
            const bool apart = together.worst() > 1.0 / 30 + 1e-6;
            QVERIFY2(!(apart && apartBefore),
                     qPrintable(QStringLiteral("%1 ms after they moved: %2").arg(first.elapsed()).arg(together.last())));
            apartBefore = apart;
            if (first.elapsed() > 1000)
                break;
        }
        QVERIFY2(first.isValid() || pressed.elapsed() < kTimeoutMs, qPrintable(together.last()));
        QTest::qWait(10);
    }
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(four.w.pane(n).engine().state(), PlaybackState::Playing);
}

QTEST_MAIN(PaneLinkTest)
#include "tst_panelink.moc"
