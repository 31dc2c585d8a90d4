#pragma once

#include "engine/enginefactory.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

class QLabel;

namespace players {
class OpenFileDialog;
class PaneLink;
class SoundAligner;
class PlayerCommands;
class PlayerPane;
class SoloSound;
} // namespace players
namespace help {
class HelpCommands;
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
    // The open-file dialog every open command shares.
    players::OpenFileDialog &openDialog() const { return *m_dialog; }
    // The link between the panes, that every pane's menu turns on and off.
    players::PaneLink &paneLink() const { return *m_paneLink; }
    players::SoundAligner &soundAligner() const { return *m_soundAligner; }
    // Which pane alone is heard, if any.
    players::SoloSound &soloSound() const { return *m_soloSound; }

    // Ends the program at once: nothing is asked or saved.
    void mnuexit();

protected:
    // The program ends with its window: a pane's full screen ends first, so that no window of
    // ours is left on the screen.
    void closeEvent(QCloseEvent *event) override;

private:
    std::array<players::PlayerPane *, 4> m_panes{};
    QLabel *m_label = nullptr;
    players::SoloSound *m_soloSound = nullptr; // a child of the window
    std::unique_ptr<players::OpenFileDialog> m_dialog;
    std::unique_ptr<players::PlayerCommands> m_playerCommands;
    std::unique_ptr<players::PaneLink> m_paneLink;
    std::unique_ptr<players::SoundAligner> m_soundAligner; // after the link, which it sets
    std::unique_ptr<help::HelpCommands> m_helpCommands;
};

} // namespace app
