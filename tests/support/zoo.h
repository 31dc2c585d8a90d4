#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Files in the shapes that cameras, phones, encoders and the web make, each carrying the mark that
// tells its orientation (mark.h). Made once with ffmpeg into the build's media folder, for every test
// that plays them.
namespace testing {

struct ZooFile {
    const char *name;
    QStringList ffmpeg;        // arguments before the output file
    double aspect = 0;         // displayed width over height; 0: no mark in its picture
    bool sound = false;
    int rotation = 0;          // shown turned by so much
};

// Every file of the zoo.
const QList<ZooFile> &zoo();
const ZooFile *zooFile(const QString &name);

// Where the build made them.
QString zooPath(const QString &name);

// Makes every file of the zoo in dir, with the subtitle files they need, several at once. Empty on
// success, else what went wrong.
QString makeZoo(const QString &dir);

} // namespace testing
