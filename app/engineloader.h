#pragma once

#include "engine/enginefactory.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QThread;
class QWidget;

namespace players {
class QueueingEngine;
}

namespace app {

// The panes' engines, from the engine module loaded once the window has painted: the window comes
// up without waiting for the media engine's libraries. The module is loaded on a thread of its own,
// so that the window answers meanwhile; the engines are made on this thread, one at a time. When
// the module cannot be loaded, or an engine not made, each pane concerned shows why.
class EngineLoader final : public QObject {
    Q_OBJECT

public:
    // modulePath: the module's absolute path; it is never looked for anywhere else.
    explicit EngineLoader(QString modulePath);
    ~EngineLoader() override;

    // Makes the stand-in engines of the panes; they play once the real ones are made.
    players::EngineFactory factory();

    // Starts loading once something in the window has been painted.
    void loadAfterFirstPaint(QWidget &window);
    // Starts loading now.
    void load();

    // Every pane has its engine, or knows why it has none.
    bool isDone() const { return m_done; }

signals:
    void done();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Waiting {
        int pane;
        players::PaneSettings settings;
        QPointer<players::QueueingEngine> engine;
    };

    void loaded();
    void makeNext();
    void refuseAll(const QString &reason);
    void finish();

    QString m_modulePath;
    QLibrary m_module;
    std::unique_ptr<QThread> m_loading;
    bool m_loadedOk = false; // written by the loading thread, read once it has finished
    bool m_started = false;
    bool m_done = false;
    QWidget *m_window = nullptr;
    players::EngineFactory m_engines;
    QString m_failure; // why there are no engines, once that is known
    std::vector<Waiting> m_waiting;
};

} // namespace app
