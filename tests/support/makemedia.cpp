// Makes the test media that takes ffmpeg a while, once, at build time, for every test that plays it:
//   fourplayers_makemedia zoo|soundclips DIR STAMP
// STAMP is written last, when every file is made.
#include "soundclips.h"
#include "support/zoo.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("zoo") && args[1] != QLatin1String("soundclips"))) {
        std::fprintf(stderr, "usage: %s zoo|soundclips DIR STAMP\n", argv[0]);
        return 2;
    }
    const QString error = args[1] == QLatin1String("zoo") ? testing::makeZoo(args[2]) : soundclips::makeClips(args[2]);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QFile stamp(args[3]);
    return stamp.open(QIODevice::WriteOnly) ? 0 : 1;
}
