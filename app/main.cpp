#include "app/startup.h"
#include "engine/mpvengine.h"

#include <QApplication>

#include <clocale>

int main(int argc, char *argv[])
{
    // The program takes no arguments: not even Qt's own options may change it.
    int noArguments = argc > 0 ? 1 : 0;
    QApplication application(noArguments, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs it
    return app::run(application, players::mpvEngineFactory());
}
