// What mpv is given to open for a file name, and where a file is not opened at all: a name is
// always a file's (never the standard input or a protocol), and a pipe or a socket, which would
// keep the pane waiting for a writer, is refused with the reason the pane shows.
#include "engine/mpv/filetarget.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <sys/stat.h>

using players::FileTarget;
using players::PlaylistHops;
using players::fileTargetFor;

class FileTargetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void namesAreFilesHere_data();
    void namesAreFilesHere();
    void pipesAndSocketsAreRefused_data();
    void pipesAndSocketsAreRefused();
    void playlistsLeadingOnlyToPlaylistsEnd();

private:
    QTemporaryDir m_dir;
};

void FileTargetTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QFile clip(m_dir.filePath("clip.mp4"));
    QVERIFY(clip.open(QIODevice::WriteOnly));
}

void FileTargetTest::namesAreFilesHere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path"); // within the current folder

    QTest::newRow("a file by its name") << "clip.mp4" << "clip.mp4";
    QTest::newRow("a file by its whole path") << m_dir.filePath("clip.mp4") << "clip.mp4";
    QTest::newRow("a file that is not there: mpv says why") << "gone.mp4" << "gone.mp4";
    QTest::newRow("a dash: a file, not the standard input") << "-" << "-";
    QTest::newRow("a protocol's form: a file") << "proto://clip" << "proto:/clip";
    QTest::newRow("an option's form: a file") << "--ao=null" << "--ao=null";
}

void FileTargetTest::namesAreFilesHere()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    const FileTarget target = fileTargetFor(name);
    QCOMPARE(target.refusal, QString());
    QCOMPARE(QString::fromLocal8Bit(target.path), m_dir.filePath(path));
}

void FileTargetTest::pipesAndSocketsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("no name") << QString() << "no file name was given";
    QTest::newRow("a pipe") << "pipe" << "it is a pipe or a socket, not a media file";
    QTest::newRow("a socket") << "socket" << "it is a pipe or a socket, not a media file";
}

void FileTargetTest::pipesAndSocketsAreRefused()
{
    QFETCH(QString, name);
    QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath("pipe")).constData(), 0600) == 0 || errno == EEXIST);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QVERIFY(server.listen(m_dir.filePath("socket")));
    const FileTarget target = fileTargetFor(name);
    QTEST(target.refusal, "refusal");
    QCOMPARE(target.path, QByteArray());
}

void FileTargetTest::playlistsLeadingOnlyToPlaylistsEnd()
{
    // A hundred in a row are followed; the next is not.
    PlaylistHops hops;
    for (int i = 0; i < 100; ++i)
        QVERIFY2(hops.hop(), qPrintable(QString::number(i)));
    QVERIFY(!hops.hop());
    // A file with media between: another hundred.
    hops.reset();
    for (int i = 0; i < 100; ++i)
        QVERIFY2(hops.hop(), qPrintable(QString::number(i)));
    QVERIFY(!hops.hop());
}

QTEST_GUILESS_MAIN(FileTargetTest)
#include "tst_filetarget.moc"
