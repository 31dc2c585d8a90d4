#pragma once

#include <QPointer>
#include <QWidget>

namespace players {

// A frame drawn over another widget to show where the keyboard focus is. It lies on top of its
// parent's other children and lets every mouse event through to them.
class FocusMark final : public QWidget {
    Q_OBJECT

public:
    explicit FocusMark(QWidget *parent);

    // Frames the target, a child of the mark's parent at any depth, or the parent itself; nullptr hides it.
    void follow(QWidget *target);
    QWidget *target() const { return m_target; }

    static constexpr int kWidth = 2;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_target;
};

} // namespace players
