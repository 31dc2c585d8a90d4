// The reference for start-up: a bare Qt window of the given size, linked against Qt Widgets only.
// Prints the monotonic time of its first paint on screen and exits.
#include "firstpaint.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    QWidget window;
    window.setFixedSize(args.at(1).toInt(), args.at(2).toInt());
    bench::FirstPaint firstPaint(window, [](std::int64_t shownAt) {
        std::printf("RESULT {\"first_paint_ns\": %lld}\n", static_cast<long long>(shownAt));
        std::fflush(stdout);
        QApplication::quit();
    });
    window.show();
    return QApplication::exec();
}
