#include "app/startup.h"

#include "app/mainwindow.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

int run(QApplication &application, const players::EngineFactory &engines)
{
    std::unique_ptr<MainWindow> window;
    try {
        window = std::make_unique<MainWindow>(engines);
    } catch (const std::exception &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Four Media Players"),
                              QStringLiteral("Four Media Players could not start: %1")
                                  .arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }
    window->show();
    return application.exec();
}

} // namespace app
