/*
 * Both overloads of run() build the window through one helper, which turns an exception into a
 * message box and a null pointer, so a failed build returns 1 before the event loop is entered.
 */
#include "app/startup.h"

#include "app/appstyle.h"
#include "app/engineloader.h"
#include "app/fontwarmup.h"
#include "app/mainwindow.h"

#include <QApplication>
#include <QMessageBox>

namespace app {

namespace {

std::unique_ptr<MainWindow> buildWindow(const players::EngineFactory &engines)
{
    try {
        return std::make_unique<MainWindow>(engines);
    } catch (const std::exception &error) {
        // The box runs its own modal loop, so it works although exec() has not been called yet.
        QMessageBox::critical(nullptr, QStringLiteral("Four Media Players"),
                              QStringLiteral("Four Media Players could not start: %1")
                                  .arg(QString::fromLocal8Bit(error.what())));
        return nullptr;
    }
}

} // namespace

int run(QApplication &application, const players::EngineFactory &engines)
{
    installStyle();
    std::unique_ptr<MainWindow> window = buildWindow(engines);
    if (!window)
        return 1;
    window->show();
    // The window is a local, so it lives until the event loop ends and is destroyed before the
    // caller's QApplication.
    return application.exec();
}

int run(QApplication &application, const QString &engineProgram)
{
    FontWarmUp fonts;
    installStyle();
    // Made before the window and gone after it: the window's panes hold its stand-in engines.
    EngineLoader loader(engineProgram);
    std::unique_ptr<MainWindow> window = buildWindow(loader.factory());
    if (!window)
        return 1;
    fonts.wait();
    // Must precede show(), so that the first paint cannot come before the loader has been given
    // the window.
    loader.loadAfterFirstPaint(*window);
    window->show();
    return application.exec();
}

} // namespace app
