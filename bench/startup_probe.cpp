// Start-up as the program starts: the same steps as its main, with the engines' processes started
// from the program beside this binary once the window has painted. Prints the monotonic times of
// the window's first paint on screen and of every pane's engine being made in its process and
// taking calls, and exits.
#include "clock.h"
#include "firstpaint.h"

#include "app/appstyle.h"
#include "app/engineloader.h"
#include "app/fontwarmup.h"
#include "app/mainwindow.h"
#include "engine/process/engineprogram.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    const std::int64_t mainAt = bench::nowNs();
    QApplication application(argc, argv);
    const std::int64_t applicationAt = bench::nowNs();
    app::FontWarmUp fonts;
    app::installStyle();
    app::EngineLoader loader(QDir(QCoreApplication::applicationDirPath())
                                 .absoluteFilePath(QString::fromLatin1(players::kEngineProgramFile)));
    app::MainWindow window(loader.factory());
    const std::int64_t windowAt = bench::nowNs();

    std::int64_t shownAt = 0;
    std::int64_t paintedAt = 0;
    std::int64_t enginesAt = 0;
    const auto report = [&] {
        if (paintedAt == 0 || enginesAt == 0)
            return;
        std::printf("RESULT {\"main_ns\": %lld, \"application_ns\": %lld, \"window_built_ns\": %lld, "
                    "\"shown_ns\": %lld, \"first_paint_ns\": %lld, \"engines_ready_ns\": %lld, \"width\": %d, "
                    "\"height\": %d}\n",
                    static_cast<long long>(mainAt), static_cast<long long>(applicationAt),
                    static_cast<long long>(windowAt), static_cast<long long>(shownAt),
                    static_cast<long long>(paintedAt),
                    static_cast<long long>(enginesAt), window.width(), window.height());
        std::fflush(stdout);
        QApplication::quit();
    };
    bench::FirstPaint firstPaint(window, [&](std::int64_t shownAt) {
        paintedAt = shownAt;
        report();
    });
    QObject::connect(&loader, &app::EngineLoader::allReady, &window, [&] {
        enginesAt = bench::nowNs();
        report();
    });
    fonts.wait();
    loader.loadAfterFirstPaint(window);
    window.show();
    shownAt = bench::nowNs();
    return QApplication::exec();
}
