#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

class QWidget;

namespace bench {

// Calls back once the window's first paint has been put on screen: the first paint event of the
// window or anything in it, then the return to the event loop, by which time the frame is flushed.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget &window, std::function<void(std::int64_t shownAtNs)> shown);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_window;
    std::function<void(std::int64_t)> m_shown;
    bool m_seen = false;
};

} // namespace bench
