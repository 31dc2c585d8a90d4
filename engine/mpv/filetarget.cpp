#include "engine/mpv/filetarget.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace players {

namespace {

// A pipe or socket gives data only while something writes to it: opened without a writer, the pane
// would wait for ever.
bool isPipeOrSocket(const QByteArray &path)
{
#ifdef Q_OS_UNIX
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString refused(const char *why)
{
    return QCoreApplication::translate("players::MpvEngine", why);
}

} // namespace

FileTarget fileTargetFor(const QString &name)
{
    if (name.isEmpty())
        return {{}, refused("no file name was given")};
    const QByteArray path = QFile::encodeName(QFileInfo(name).absoluteFilePath());
    if (isPipeOrSocket(path))
        return {{}, refused("it is a pipe or a socket, not a media file")};
    return {path, {}};
}

} // namespace players
