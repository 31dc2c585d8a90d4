#pragma once

#include "engine/enginefactory.h"
#include "engine/mpvoptions.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWidget;

namespace players {
class QueueingEngine;
}

namespace app {

// The panes' engines, each in a process of its own (the engine's program beside this one), started
// once the window has painted: the window comes up without waiting for the media engine, and never
// waits for one. When the engine's program is not there, each pane shows why.
class EngineLoader final : public QObject {
    Q_OBJECT

public:
    // program: the engine's program, by its absolute path; it is never looked for anywhere else.
    // extraOptions go to every engine on top of its pane's own: tests and benchmarks use them.
    explicit EngineLoader(QString program, players::EngineOptions extraOptions = {});
    ~EngineLoader() override;

    // Makes the stand-in engines of the panes; they play once the real ones are started.
    players::EngineFactory factory();

    // Starts the engines once something in the window has been painted.
    void loadAfterFirstPaint(QWidget &window);
    // Starts them now.
    void load();

    // Every pane has its engine, or knows why it has none.
    bool isDone() const { return m_done; }

signals:
    void done();
    // Every engine started so far has made its engine and takes calls: for benchmarks.
    void allReady();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Waiting {
        int pane;
        players::PaneSettings settings;
        QPointer<players::QueueingEngine> engine;
    };

    void startNext();
    void refuseAll(const QString &reason);
    void finish();

    QString m_program;
    players::EngineOptions m_extraOptions;
    bool m_started = false;
    bool m_done = false;
    int m_starting = 0; // engines started and not yet ready
    QWidget *m_window = nullptr;
    QString m_failure; // why there are no engines, once that is known
    std::vector<Waiting> m_waiting;
};

} // namespace app
