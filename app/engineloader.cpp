#include "app/engineloader.h"

#include "engine/process/remoteengine.h"
#include "engine/queueingengine.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace app {

namespace {

// The window's panes, among whose processes the cores are shared.
constexpr int kPanes = 4;

} // namespace

EngineLoader::EngineLoader(QString program, players::EngineOptions extraOptions)
    : m_program(std::move(program)), m_extraOptions(std::move(extraOptions))
{
}

EngineLoader::~EngineLoader() = default;

players::EngineFactory EngineLoader::factory()
{
    return [this](int pane, const players::PaneSettings &settings) -> std::unique_ptr<players::PlaybackEngine> {
        auto engine = std::make_unique<players::QueueingEngine>();
        m_waiting.push_back({pane, settings, engine.get()});
        // A pane made after the start has ended gets its engine the same way.
        if (m_done) {
            m_done = false;
            QTimer::singleShot(0, this, &EngineLoader::startNext);
        }
        return engine;
    };
}

void EngineLoader::loadAfterFirstPaint(QWidget &window)
{
    if (m_started || m_window)
        return;
    m_window = &window;
    qApp->installEventFilter(this);
}

bool EngineLoader::eventFilter(QObject *watched, QEvent *event)
{
    if (m_window && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == m_window) {
        qApp->removeEventFilter(this);
        m_window = nullptr;
        // After the paint has gone to the screen.
        QTimer::singleShot(0, this, &EngineLoader::load);
    }
    return false;
}

void EngineLoader::load()
{
    if (m_started)
        return;
    m_started = true;
    if (m_window) {
        qApp->removeEventFilter(this);
        m_window = nullptr;
    }
    // Only the program beside this one: a relative path would be looked up in the working
    // directory or the search path, where anyone may have put a file of that name.
    const QFileInfo program(m_program);
    if (!program.isAbsolute()) {
        refuseAll(tr("the media engine was not started: %1 is not an absolute path").arg(m_program));
        return;
    }
    if (!program.exists()) {
        refuseAll(tr("the media engine is missing: No such file: %1").arg(m_program));
        return;
    }
    if (!program.isFile() || !program.isExecutable()) {
        refuseAll(tr("the media engine could not be started: %1 is not a program").arg(m_program));
        return;
    }
    startNext();
}

// One engine per turn of the event loop: starting a process takes a moment, and the window keeps
// answering in between.
void EngineLoader::startNext()
{
    while (!m_waiting.empty() && !m_waiting.front().engine)
        m_waiting.erase(m_waiting.begin());
    if (m_waiting.empty()) {
        finish();
        return;
    }
    const Waiting waiting = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    if (!m_failure.isEmpty())
        waiting.engine->refuse(m_failure);
    else {
        auto engine = std::make_unique<players::RemoteEngine>(m_program, waiting.pane, waiting.settings,
                                                              QThread::idealThreadCount(), kPanes, m_extraOptions);
        ++m_starting;
        connect(engine.get(), &players::RemoteEngine::engineReady, this, [this] {
            if (--m_starting == 0 && m_waiting.empty())
                emit allReady();
        }, Qt::SingleShotConnection);
        waiting.engine->attach(std::move(engine));
    }
    QTimer::singleShot(0, this, &EngineLoader::startNext);
}

void EngineLoader::refuseAll(const QString &reason)
{
    m_failure = reason;
    for (const Waiting &waiting : m_waiting)
        if (waiting.engine)
            waiting.engine->refuse(reason);
    m_waiting.clear();
    finish();
}

void EngineLoader::finish()
{
    if (m_done)
        return;
    m_done = true;
    emit done();
}

} // namespace app
