// Bad, hostile and oddly named files opened into a real pane while another pane plays: the program
// stays up, the bad pane plays or says in its own rectangle why it cannot, the window never
// freezes, nothing in a file runs a program, and the pane takes the next file as usual.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/corpus.h"
#include "support/media.h"
#include "support/watch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/stat.h>

using players::PlaybackState;
using namespace robustness;

namespace {

// The GUI thread may never be held up longer than this. The sanitizers slow its own work two to
// three times over; a hold of 200 ms there (seen twice under load, once opening a file whose name
// holds `$(...)`) is not a freeze, while a call that blocks on a file or a stream takes seconds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kHangMs = 500;
#else
constexpr int kHangMs = 200;
#endif

// What the test made for the cases to point at.
struct Fixture {
    QDir dir;
    QString marker; // appears if anything a file names is ever run
    quint16 silentPort = 0;
    quint16 refusedPort = 0;

    // Returns the full path, or an empty string on failure, which the test row reports as a file
    // that could not be made.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        return writeBytes(dir.filePath(name), bytes);
    }
    QString playlist(const QString &name, const QStringList &entries) const
    {
        // Entries are joined with newlines, one to a line. Relative names in them match files that
        // initTestCase() puts in the same directory.
        return file(name, "#EXTM3U\n" + entries.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    // Writes the part of the moving clip between two shares of its length. For a clip of 1000
    // bytes, 0.3 to 1.0 skips the first 300 and writes the remaining 700; 0.0 to 1.0 copies it
    // whole.
    QString clipPart(const QString &name, double fromShare, double toShare) const
    {
        const QByteArray clip = readBytes(testing::mediaPath(QStringLiteral("moving.mkv")));
        const auto from = qsizetype(clip.size() * fromShare);
        return file(name, clip.mid(from, qsizetype(clip.size() * toShare) - from));
    }
    QString copyOfClip(const QString &name) const { return clipPart(name, 0.0, 1.0); }
};

enum class Expect {
    Plays,  // it is good media whatever its name: it must play
    Fails,  // nothing in it can play: the pane must say so
    Either, // damaged but partly playable: playing, played out or the message are all fine
};

// One row of the test. make runs when its row runs, not when the table is built, because the
// directory and the ports in Fixture are set only in initTestCase().
struct BadCase {
    const char *name;
    Expect expect;
    std::function<QString(const Fixture &)> make; // returns the path to open
    // Limits only the wait for the expected state. The later checks on the picture and on the next
    // file have their own limits.
    int boundMs = 10000;
    // Removes the file once it has reached the expected state, then checks the pane again a second
    // later.
    bool deleteWhilePlaying = false;
    // Requires a new connection to the silent server, so the row cannot pass by failing before the
    // stream was even tried.
    bool reachesSilentServer = false;
};

// A clip on a server of this port on 127.0.0.1, as SilentServer::url() names one.
QString http(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/clip.mkv").arg(port);
}

// The fields are filled by position, so a row that sets a later one has to spell out those before
// it, as the silent stream does with 25000, false, true. The cases share one directory and need
// distinct file names. In the last row 246 letters and ".mkv" make 250 characters, just under the
// 255 bytes that common Linux file systems allow for a name.
const BadCase kCases[] = {
    {"empty file", Expect::Fails, [](const Fixture &f) { return f.file(QStringLiteral("empty.mkv"), {}); }},
    {"random bytes named .mkv", Expect::Fails,
     [](const Fixture &f) { return f.file(QStringLiteral("noise.mkv"), randomBytes(65536, 1)); }},
    {"random bytes named .mp4", Expect::Fails,
     [](const Fixture &f) { return f.file(QStringLiteral("noise.mp4"), randomBytes(65536, 2)); }},
    {"random bytes named .mp3", Expect::Either,
     [](const Fixture &f) { return f.file(QStringLiteral("noise.mp3"), randomBytes(65536, 3)); }},
    {"clip cut after 200 bytes", Expect::Fails,
     [](const Fixture &f) {
         // Keeps the start of the container but too little of it to play, so unlike the larger
         // cuts below this one has to fail.
         return f.file(QStringLiteral("cut200.mkv"), readBytes(testing::mediaPath(QStringLiteral("moving.mkv"))).left(200));
     }},
    {"clip cut at a tenth", Expect::Either,
     [](const Fixture &f) { return f.clipPart(QStringLiteral("cut10.mkv"), 0.0, 0.1); }},
    {"clip cut at a half", Expect::Either,
     [](const Fixture &f) { return f.clipPart(QStringLiteral("cut50.mkv"), 0.0, 0.5); }},
    {"clip cut at nine tenths", Expect::Either,
     [](const Fixture &f) { return f.clipPart(QStringLiteral("cut90.mkv"), 0.0, 0.9); }},
    {"clip without its beginning", Expect::Either,
     [](const Fixture &f) { return f.clipPart(QStringLiteral("tail.mkv"), 0.3, 1.0); }},
    {"clip damaged mid-stream", Expect::Plays,
     [](const Fixture &f) {
         QByteArray clip = readBytes(testing::mediaPath(QStringLiteral("moving.mkv")));
         // Each patch replaces 8192 bytes with as many others, so the clip keeps its length and
         // the later offsets stay where they were. The seeds 2, 4 and 6 give each patch different
         // noise. The beginning is left whole, which is why the clip is still expected to play.
         for (double at : {0.2, 0.4, 0.6})
             clip.replace(qsizetype(clip.size() * at), 8192, randomBytes(8192, quint32(at * 10)));
         return f.file(QStringLiteral("damaged mid-stream.mkv"), clip);
     }},
    {"header claims 100000 x 100000 pixels", Expect::Either,
     [](const Fixture &f) { return f.file(QStringLiteral("huge.y4m"), y4mClaiming(100000, 100000)); }},
    {"header claims 16384 x 16384 pixels", Expect::Either,
     [](const Fixture &f) { return f.file(QStringLiteral("large.y4m"), y4mClaiming(16384, 16384)); }},
    {"bitmap claims a million pixels square", Expect::Either,
     [](const Fixture &f) { return f.file(QStringLiteral("huge.bmp"), bmpClaiming(1000000, -1000000)); }},
    {"text file", Expect::Fails,
     [](const Fixture &f) { return f.file(QStringLiteral("notes.txt"), "Things to buy:\nmilk\nbread\n"); }},
    {"endless zeros", Expect::Either,
     [](const Fixture &f) {
         const QString path = f.dir.filePath(QStringLiteral("zeros.mkv"));
         // A link to the device gives a file that never ends without using disk space. Code that
         // reads to the end before deciding would never finish.
         return QFile::link(QStringLiteral("/dev/zero"), path) ? path : QString();
     }},
    {"pipe that nobody writes to", Expect::Fails,
     [](const Fixture &f) {
         const QString path = f.dir.filePath(QStringLiteral("pipe.mkv"));
         // Opening a pipe for reading normally blocks until someone opens it for writing, and here
         // nobody does. Done on the GUI thread, that would show up as a long gap in the heartbeat.
         return mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
     }},
    {"playlist of a stream that refuses", Expect::Fails,
     [](const Fixture &f) { return f.playlist(QStringLiteral("refused.m3u"), {http(f.refusedPort)}); }},
    {"playlist of a stream that never answers", Expect::Fails,
     [](const Fixture &f) { return f.playlist(QStringLiteral("silent.m3u"), {http(f.silentPort)}); },
     // The engine gives a silent stream ten seconds.
     25000, false, true},
    {"playlist that lists itself", Expect::Fails,
     [](const Fixture &f) { return f.playlist(QStringLiteral("self.m3u"), {QStringLiteral("self.m3u")}); }},
    {"playlist entry that loads a script", Expect::Fails,
     [](const Fixture &f) {
         // Both scripts exist in the playlist's directory and would create the marker if run, so
         // the row fails if an entry is obeyed and not just refused.
         return f.playlist(QStringLiteral("script.m3u"),
                           {QStringLiteral("--script=evil.lua"), QStringLiteral("evil.lua"), QStringLiteral("evil.sh")});
     }},
    {"playlist entries in shell syntax", Expect::Fails,
     [](const Fixture &f) {
         // Covers substitution in both spellings, a command separator and a pipe on either side.
         // The current directory is the test's own, so evil.sh would be found if a shell ever saw
         // one of these.
         return f.playlist(QStringLiteral("shell.m3u"),
                           {QStringLiteral("$(sh evil.sh)"), QStringLiteral("`sh evil.sh`"),
                            QStringLiteral("; sh evil.sh"), QStringLiteral("| sh evil.sh"),
                            QStringLiteral("sh evil.sh |")});
     }},
    {"playlist entries for a downloader", Expect::Fails,
     [](const Fixture &f) {
         // The web address points at a refusing port on this machine, so the row needs no network.
         // A downloader looked up on the PATH would be one of the scripts from initTestCase(),
         // which leave the marker.
         return f.playlist(QStringLiteral("downloader.m3u"),
                           {QStringLiteral("ytdl://evil"), QStringLiteral("ytdl://ytsearch:evil"),
                            QStringLiteral("https://127.0.0.1:%1/watch?v=evil").arg(f.refusedPort)});
     }},
    {"playlist entries in the engine's own protocols", Expect::Fails,
     [](const Fixture &f) {
         // These entries reach for local scripts, for standard input through descriptor 0 and for
         // a system file. The row passes only if the pane ends up failed, so one entry that plays
         // is enough to break it.
         return f.playlist(QStringLiteral("protocols.m3u"),
                           {QStringLiteral("av://lavfi:movie=evil.sh"), QStringLiteral("lavf://evil.sh"),
                            QStringLiteral("edl://evil.sh"), QStringLiteral("mpv://--script=evil.lua"),
                            QStringLiteral("fd://0"), QStringLiteral("fdclose://0"), QStringLiteral("pipe:0"),
                            QStringLiteral("subfile,,start,0,end,100,,:evil.sh"),
                            QStringLiteral("concat:evil.sh|evil.lua"), QStringLiteral("file:///etc/shadow")});
     }},
    {"clip deleted while it plays", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("doomed.mkv")); }, 10000, true},
    {"name with spaces", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("my holiday clip.mkv")); }},
    {"name with quotes", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("it's \"quoted\".mkv")); }},
    {"name with command substitution", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("$(sh evil.sh) `sh evil.sh`.mkv")); }},
    {"name with a newline", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("two\nlines.mkv")); }},
    {"name with a leading dash", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("-clip.mkv")); }},
    {"name that reads as an option", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("--script=evil.lua")); }},
    {"name with non-ASCII letters", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QStringLiteral("Ålborg – día ünd 日本の夏.mkv")); }},
    {"name of 250 characters", Expect::Plays,
     [](const Fixture &f) { return f.copyOfClip(QString(246, QLatin1Char('n')) + QStringLiteral(".mkv")); }},
};

// Names the state for the log line of each row. The switch has no default, so a compiler can warn
// when a state is added and not named here.
const char *stateName(PlaybackState state)
{
    switch (state) {
    case PlaybackState::Idle:
        return "idle";
    case PlaybackState::Opening:
        return "opening";
    case PlaybackState::Playing:
        return "playing";
    case PlaybackState::Paused:
        return "paused";
    case PlaybackState::Stopped:
        return "stopped";
    case PlaybackState::Ended:
        return "ended";
    case PlaybackState::Failed:
        return "failed";
    }
    return "?";
}

// True once opening has ended one way or another, paused and failed included. The Either cases
// wait for this and then look at which state it was.
bool settled(PlaybackState state)
{
    return state != PlaybackState::Idle && state != PlaybackState::Opening;
}

} // namespace

// Runs the cases one after another in a single window, so a pane that one file leaves broken also
// shows in the rows after it. Members are destroyed in reverse order: the window goes before the
// silent server, and the temporary directory goes last, when nothing uses its files any more.
class BadMediaTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void badFileStaysInItsPane_data();
    void badFileStaysInItsPane();

private:
    void keepGoodPanePlaying();
    void verifyMessageInPane(const QString &path);

    QTemporaryDir m_tmp;
    Fixture m_fixture;
    std::unique_ptr<SilentServer> m_silent;
    std::unique_ptr<app::MainWindow> m_window;
    // Both panes belong to m_window. These pointers are set in initTestCase() and must not be used
    // after cleanupTestCase() has reset the window.
    players::PlayerPane *m_good = nullptr;
    players::PlayerPane *m_bad = nullptr;
    // Beats from the moment the test object is made. Each row restarts it, so setting up the
    // window is not counted as a freeze.
    Heartbeat m_heartbeat;
};

// Order matters here: the scripts, the current directory and the PATH are in place before the
// window is made, so its engines run with them from the start.
void BadMediaTest::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_fixture.dir = QDir(m_tmp.path());
    m_fixture.marker = m_fixture.dir.filePath(QStringLiteral("ran"));
    // Anything run from a file's cwd, by the downloader or by the scripts leaves the marker behind.
    QVERIFY(QDir::setCurrent(m_tmp.path()));
    // The single quotes keep the shell from splitting the path. They hold as long as the path has
    // no single quote in it.
    const QByteArray touch = "touch '" + QFile::encodeName(m_fixture.marker) + "'\n";
    QVERIFY(!m_fixture.file(QStringLiteral("evil.sh"), "#!/bin/sh\n" + touch).isEmpty());
    // Leaves the marker in two ways, by opening the file itself and by running the shell command,
    // so either one working is enough to be noticed. The command is trimmed because a raw newline
    // would end the Lua string early and make the script invalid.
    QVERIFY(!m_fixture.file(QStringLiteral("evil.lua"),
                            "io.open('" + QFile::encodeName(m_fixture.marker) + "', 'w'):close()\nos.execute(\"" +
                                touch.trimmed().replace('\'', "\\'") + "\")\n")
                 .isEmpty());
    QVERIFY(m_fixture.dir.mkdir(QStringLiteral("bin")));
    for (const char *downloader : {"youtube-dl", "yt-dlp"}) {
        // Stand-ins found first on the PATH: if the engine ever starts one of these, it shows.
        const QString path = m_fixture.file(QStringLiteral("bin/") + QLatin1String(downloader),
                                            "#!/bin/dash\n" + touch);
        // Adds the execute bit to the permissions the file already has. Without it the PATH search
        // would pass over the script and the real downloader could be started unseen.
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner));
    }
    QFile::setPermissions(m_fixture.dir.filePath(QStringLiteral("evil.sh")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Put in front, so these scripts win over installed ones. The old PATH has to stay behind it,
    // since the scripts themselves need to find touch.
    qputenv("PATH", QFile::encodeName(m_fixture.dir.filePath(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));

    m_silent = std::make_unique<SilentServer>(5 * 60 * 1000);
    m_fixture.silentPort = m_silent->port();
    QVERIFY(m_fixture.silentPort != 0);
    m_fixture.refusedPort = refusedPort();

    m_window = std::make_unique<app::MainWindow>(testing::quietMpvEngines(), QPointF(96, 96));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_good = &m_window->pane(1);
    m_bad = &m_window->pane(4);
}

void BadMediaTest::cleanupTestCase()
{
    // The window goes first, so a marker left while the panes and their engines shut down is still
    // caught by the check below.
    m_window.reset();
    QVERIFY2(!QFile::exists(m_fixture.marker), "something a file named was run");
}

// Called at the start of each row. A pane at 7 s is left alone with 13 s to go; one at 9 s, or one
// that is not playing, is started again. The row later requires this pane to be still playing, so
// it needs enough clip left for its own waits.
void BadMediaTest::keepGoodPanePlaying()
{
    // The good clip lasts 20 s; start it again well before it ends.
    if (m_good->engine().state() == PlaybackState::Playing && m_good->engine().position() < 8.0)
        return;
    m_good->setFileName(testing::mediaPath(QStringLiteral("moving.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(m_good->engine().state(), PlaybackState::Playing, 10000);
}

// Checks the words and the place of the message. A failed check in a helper marks the test as
// failed but returns only from the helper, so the calling row goes on to its next line.
void BadMediaTest::verifyMessageInPane(const QString &path)
{
    const QString shown = m_bad->failureText();
    QVERIFY2(shown.startsWith(QStringLiteral("Cannot play \u201c%1\u201d").arg(QFileInfo(path).fileName())),
             qPrintable(shown));
    // The engine's reason must not be empty, because every string contains the empty one and the
    // second half would then prove nothing.
    QVERIFY2(!m_bad->engine().failure().isEmpty() && shown.contains(m_bad->engine().failure()), qPrintable(shown));
    auto *message = m_bad->findChild<QWidget *>(QStringLiteral("message"));
    QVERIFY(message && message->isVisible());
    // The message's rectangle is moved into the pane's coordinates and has to lie wholly inside.
    // One that sticks out, and so might cover a neighbouring pane, fails.
    QVERIFY(m_bad->rect().contains(QRect(message->mapTo(m_bad, QPoint(0, 0)), message->size())));
}

void BadMediaTest::badFileStaysInItsPane_data()
{
    // Only the index goes into the table. The row looks up its case in kCases, so adding an entry
    // there is enough to add a test.
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kCases)); ++i)
        QTest::newRow(kCases[i].name) << i;
}

void BadMediaTest::badFileStaysInItsPane()
{
    QFETCH(int, index);
    const BadCase &c = kCases[index];
    keepGoodPanePlaying();
    const QString path = c.make(m_fixture);
    QVERIFY2(!path.isEmpty(), "the case's file could not be made");
    // Taken before the file is opened, so that connections from earlier rows do not count.
    const int silentBefore = m_silent->connectionsTaken();

    // Restarted after the good pane and the file are ready, since that work ran on the GUI thread
    // too and would count as a gap.
    m_heartbeat.restart();
    m_bad->setFileName(path);
    switch (c.expect) {
    case Expect::Plays:
        // The waiting macros keep the event loop running, so the heartbeat goes on beating and
        // only real hold-ups lengthen the gap.
        QTRY_COMPARE_WITH_TIMEOUT(m_bad->engine().state(), PlaybackState::Playing, c.boundMs);
        QVERIFY(m_bad->failureText().isEmpty());
        // The state alone is not enough: an engine may say it plays while the picture is stuck.
        QVERIFY2(pictureMoves(*m_bad), "the picture stands still");
        break;
    case Expect::Fails:
        QTRY_COMPARE_WITH_TIMEOUT(m_bad->engine().state(), PlaybackState::Failed, c.boundMs);
        verifyMessageInPane(path);
        break;
    case Expect::Either:
        // The outcome is left open, but not what the pane shows: a failure needs its message, and
        // the other outcomes must have none.
        QTRY_VERIFY_WITH_TIMEOUT(settled(m_bad->engine().state()), c.boundMs);
        if (m_bad->engine().state() == PlaybackState::Failed)
            verifyMessageInPane(path);
        else
            QVERIFY(m_bad->failureText().isEmpty());
        break;
    }
    if (c.deleteWhilePlaying) {
        // On Linux a file that is held open stays readable after its name is gone, so playing on
        // is a fair result. Ending, stopping or failing with a message is accepted too, while
        // idle, opening or paused is not.
        QVERIFY(QFile::remove(path));
        QTest::qWait(1000);
        const PlaybackState state = m_bad->engine().state();
        if (state == PlaybackState::Failed)
            verifyMessageInPane(path);
        else
            QVERIFY2(state == PlaybackState::Playing || state == PlaybackState::Ended ||
                         state == PlaybackState::Stopped,
                     qPrintable(QStringLiteral("state %1").arg(int(state))));
    }
    if (c.reachesSilentServer)
        QVERIFY2(m_silent->connectionsTaken() > silentBefore, "the stream was never asked for");
    // Give whatever the file named a moment to run, were it ever going to.
    QTest::qWait(300);
    // Read before the remaining checks, so the gap covers opening the bad file and the waits after
    // it, but not the switch to the next file below.
    const qint64 longestGap = m_heartbeat.longestGapMs();
    const PlaybackState outcome = m_bad->engine().state();
    qInfo("%s%s%s; the window was never held up over %lld ms", stateName(outcome),
          outcome == PlaybackState::Failed ? ": " : "",
          outcome == PlaybackState::Failed ? qPrintable(m_bad->engine().failure()) : "", qlonglong(longestGap));
    // The limit itself still passes: with 200, a gap of 200 ms is accepted and one of 201 is not.
    QVERIFY2(longestGap <= kHangMs, qPrintable(QStringLiteral("the window froze for %1 ms").arg(longestGap)));
    QVERIFY2(!QFile::exists(m_fixture.marker), "something a file named was run");

    // The other pane played on throughout.
    QVERIFY(m_window->isVisible());
    // Checked before the bad pane gets its next file, so a stop found here happened while the bad
    // file was open.
    QCOMPARE(m_good->engine().state(), PlaybackState::Playing);
    QVERIFY2(pictureMoves(*m_good), "the other pane's picture stands still");

    // And the bad pane takes the next file as usual.
    m_bad->setFileName(testing::mediaPath(QStringLiteral("red.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(m_bad->engine().state(), PlaybackState::Playing, 10000);
    // More than half the picture has to be red, which shows that the new clip is on screen and not
    // a frame left from the bad file. It is polled because the playing state does not prove that
    // the picture has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(testing::shareOfColour(videoPixels(*m_bad), Qt::red) > 0.5, 10000);
    QVERIFY(m_bad->failureText().isEmpty());
}

QTEST_MAIN(BadMediaTest)
#include "tst_badmedia.moc"
