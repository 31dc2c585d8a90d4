#include "app/startup.h"
#include "engine/process/engineprogram.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    // The program takes no arguments: not even Qt's own options may change it.
    int noArguments = argc > 0 ? 1 : 0;
    QApplication application(noArguments, argv);
    // The engines' program beside this one, by its absolute path alone.
    return app::run(application, QDir(QCoreApplication::applicationDirPath())
                                     .absoluteFilePath(QString::fromLatin1(players::kEngineProgramFile)));
}
