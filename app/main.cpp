#include "app/startup.h"
#include "engine/enginemodule.h"
#include "engine/soundoutput.h"

#include <QApplication>
#include <QDir>

#include <clocale>

int main(int argc, char *argv[])
{
    // The program takes no arguments: not even Qt's own options may change it.
    int noArguments = argc > 0 ? 1 : 0;
    // Changes the environment, so before Qt starts any thread that could read it.
    players::quietenSoundLibraries();
    QApplication application(noArguments, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs it
    // The engine module beside the program, by its absolute path alone.
    return app::run(application, QDir(QCoreApplication::applicationDirPath())
                                     .absoluteFilePath(QString::fromLatin1(players::kEngineModuleFile)));
}
