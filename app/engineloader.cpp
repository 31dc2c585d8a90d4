#include "app/engineloader.h"

#include "engine/enginemodule.h"
#include "engine/queueingengine.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <exception>

namespace app {

EngineLoader::EngineLoader(QString modulePath) : m_modulePath(std::move(modulePath)) {}

EngineLoader::~EngineLoader()
{
    // A load cannot be broken off: wait for it, so that its thread never outlives what it reports to.
    if (m_loading)
        m_loading->wait();
}

players::EngineFactory EngineLoader::factory()
{
    return [this](int pane, const players::PaneSettings &settings) -> std::unique_ptr<players::PlaybackEngine> {
        auto engine = std::make_unique<players::QueueingEngine>();
        m_waiting.push_back({pane, settings, engine.get()});
        // A pane made after the load has ended gets its engine the same way.
        if (m_done) {
            m_done = false;
            QTimer::singleShot(0, this, &EngineLoader::makeNext);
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
    // Only the module beside the program: a relative path would be looked up in the working
    // directory or the library search path, where anyone may have put a file of that name.
    if (!QFileInfo(m_modulePath).isAbsolute()) {
        refuseAll(tr("the media engine was not loaded: %1 is not an absolute path").arg(m_modulePath));
        return;
    }
    m_module.setFileName(m_modulePath);
    // Every symbol now, so that a module that does not fit fails here with a reason, never later
    // in the middle of playing; global, so that the sound libraries it brings can be quietened.
    m_module.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::ExportExternalSymbolsHint);
    // Loading is no call into the engine: it may run off this thread.
    m_loading.reset(QThread::create([this] { m_loadedOk = m_module.load(); }));
    connect(m_loading.get(), &QThread::finished, this, &EngineLoader::loaded);
    m_loading->start();
}

void EngineLoader::loaded()
{
    m_loading->wait();
    if (!m_loadedOk) {
        refuseAll(tr("the media engine could not be loaded: %1").arg(m_module.errorString()));
        return;
    }
    auto entry = reinterpret_cast<players::EngineModuleEntry>(m_module.resolve(players::kEngineModuleEntry));
    if (!entry) {
        refuseAll(tr("the media engine could not be loaded: %1 has no %2")
                      .arg(m_modulePath, QString::fromLatin1(players::kEngineModuleEntry)));
        return;
    }
    try {
        entry(m_engines);
    } catch (const std::exception &error) {
        refuseAll(tr("the media engine could not be loaded: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    if (!m_engines) {
        refuseAll(tr("the media engine could not be loaded: %1 made no engines").arg(m_modulePath));
        return;
    }
    makeNext();
}

// One engine per turn of the event loop: making one takes a few milliseconds, and the window keeps
// answering in between.
void EngineLoader::makeNext()
{
    while (!m_waiting.empty() && !m_waiting.front().engine)
        m_waiting.erase(m_waiting.begin());
    if (m_waiting.empty()) {
        finish();
        return;
    }
    const Waiting waiting = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    if (!m_engines) {
        waiting.engine->refuse(m_failure);
    } else {
        try {
            waiting.engine->attach(m_engines(waiting.pane, waiting.settings));
        } catch (const std::exception &error) {
            waiting.engine->refuse(QString::fromUtf8(error.what()));
        }
    }
    QTimer::singleShot(0, this, &EngineLoader::makeNext);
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
