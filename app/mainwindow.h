#pragma once

#include "players/enginefactory.h"

#include <QMainWindow>

#include <array>
#include <optional>

class QLabel;

namespace players {
class PlayerPane;
}

namespace app {

// The one window: four player panes in a fixed grid, the label beneath them, and the menu bar.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // dotsPerInch: the resolution that twips are converted at; the screen's logical one if not given.
    explicit MainWindow(const players::EngineFactory &engines,
                        std::optional<QPointF> dotsPerInch = std::nullopt, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Pane 1..4.
    players::PlayerPane &pane(int number) const { return *m_panes.at(std::size_t(number - 1)); }
    QLabel &label() const { return *m_label; }

private:
    std::array<players::PlayerPane *, 4> m_panes{};
    QLabel *m_label = nullptr;
};

} // namespace app
