#include "app/mainwindow.h"

#include "app/focusreturn.h"
#include "app/windowgeometry.h"
#include "app/menubar.h"
#include "app/windowhints.h"

#include "engine/queueingengine.h"
#include "help/helpcommands.h"
#include "settings/opendialog.h"
#include "app/playercommands.h"
#include "link/panelink.h"
#include "soundalign/soundaligner.h"
#include "pane/playerpane.h"
#include "pane/solosound.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>

namespace app {

namespace {

const QString kTitle = QStringLiteral("Four Media Playes By My BrenWick");

// Red 1, green 0, blue 66: the near-black blue the window was designed with. It shows only in the
// margins, the gaps and the label's strip, where it keeps the white shortcut list readable.
const QColor kBackground(1, 0, 66);

// Read as the PNG it is: a reader left to find the format asks every image plugin, loading them all.
QIcon readWindowIcon()
{
    QImageReader reader(QStringLiteral(":/icons/fourplayers.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

// A pane whose engine cannot be made still comes up, and says why in its picture.
std::unique_ptr<players::PlaybackEngine> engineFor(const players::EngineFactory &engines, int pane,
                                                  const players::PaneSettings &settings)
{
    QString reason;
    try {
        if (std::unique_ptr<players::PlaybackEngine> engine = engines(pane, settings))
            return engine;
    } catch (const players::EngineError &error) {
        reason = QString::fromUtf8(error.what());
    }
    auto none = std::make_unique<players::QueueingEngine>();
    none->refuse(reason);
    return none;
}

} // namespace

MainWindow::MainWindow(const players::EngineFactory &engines, std::optional<QPointF> dotsPerInch, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kTitle);
    setWindowIcon(readWindowIcon());

    const QScreen *screen = this->screen();
    const QPointF dpi = dotsPerInch.value_or(QPointF(screen ? screen->logicalDotsPerInchX() : 96.0,
                                                     screen ? screen->logicalDotsPerInchY() : 96.0));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(clientSize(dpi.x(), dpi.y()));
    client->setAutoFillBackground(true);
    QPalette background = client->palette();
    background.setColor(QPalette::Window, kBackground);
    client->setPalette(background);
    setCentralWidget(client);

    // Created before the panes so that it lies beneath them.
    m_label = new QLabel(client);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setGeometry(toPixels(kLabelRect, dpi.x(), dpi.y()));
    QFont font(QStringLiteral("Sans Serif"), 12, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    m_label->setFont(font);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setFocusPolicy(Qt::NoFocus);

    const players::PaneSettings &settings = players::defaultPaneSettings();
    for (int number = 4; number >= 1; --number) {
        auto *pane = new players::PlayerPane(number, settings, engineFor(engines, number, settings), client);
        pane->setGeometry(toPixels(kPaneRects.at(std::size_t(number - 1)), dpi.x(), dpi.y()));
        m_panes.at(std::size_t(number - 1)) = pane;
    }
    // Files dropped on a pane go on into the panes after it.
    for (players::PlayerPane *pane : m_panes)
        pane->setPaneFinder([this](int number) {
            return number >= 1 && number <= int(m_panes.size()) ? m_panes.at(std::size_t(number - 1)) : nullptr;
        });
    // One solo sound for the four panes; made after them, it goes after them too.
    m_soloSound = new players::SoloSound({1, 2, 3, 4}, this);
    for (players::PlayerPane *pane : m_panes)
        pane->setSoloSound(*m_soloSound);
    // Listed 1 to 4, as a screen reader goes through them.
    for (players::PlayerPane *pane : m_panes)
        pane->raise();
    m_label->lower();
    for (std::size_t i = 0; i + 1 < m_panes.size(); ++i)
        setTabOrder(m_panes.at(i), m_panes.at(i + 1));
    setTabOrder(m_panes.back(), m_label);

    m_dialog = std::make_unique<players::OpenFileDialog>(*this, players::defaultDialogSettings());
    m_playerCommands = std::make_unique<players::PlayerCommands>(m_panes, *m_dialog);
    m_paneLink = std::make_unique<players::PaneLink>(m_panes);
    m_soundAligner = std::make_unique<players::SoundAligner>(m_panes, *m_paneLink);
    m_helpCommands = std::make_unique<help::HelpCommands>(*m_label, *this);
    buildMenuBar(*menuBar(), MenuTargets{*m_playerCommands, *m_helpCommands, *this});

    layout()->setSizeConstraint(QLayout::SetFixedSize);
    keepOffTaskbar(*this);
    new FocusReturn(*this);
    m_panes.front()->setFocus();
}

MainWindow::~MainWindow() = default;

void MainWindow::mnuexit()
{
    close();
    // Not quit(), which any window may refuse by refusing to close.
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    for (players::PlayerPane *pane : m_panes)
        pane->setFullScreen(false);
    QMainWindow::closeEvent(event);
}

} // namespace app
