#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace players {

class PlayerPane;

// "Save the four frames": a picture of the frame each pane shows, at its file's own resolution,
// and a sheet of the four panes as the window shows them, written as PNG files into a folder the
// user chooses once in each run. Nothing is written over a file that is there already. The frames
// are taken by the engines and written on a worker thread: the window goes on meanwhile.
class FourFrames final : public QObject {
    Q_OBJECT

public:
    // Asks for the folder the first time, then saves what the window's panes show now; what was
    // saved, or why not, is told in the asking pane's picture.
    static void save(PlayerPane &asking);
    // The folder chosen in this run; empty until one is.
    static QString folder();
    static void setFolder(const QString &folder);

    // "clip1 0-01-23.456.png" for clip1.mkv at 83.456 s.
    static QString nameFor(const QString &clipPath, double seconds);
    // Writes the picture as a PNG file of that name in the folder, or where a file of that name is
    // there already, of that name with " (2)", " (3)"... added. The path written; empty, with the
    // reason, when nothing could be.
    static QString writeNew(const QImage &picture, const QString &folder, const QString &name, QString *why);

signals:
    // Every picture is written, or failed: the paths written, and why any failed.
    void finished(const QStringList &written, const QString &why);

private:
    struct Shot {
        QPointer<PlayerPane> pane;
        QString name;
        bool answered = false;
        bool written = false; // a picture came, and went to be written
    };

    FourFrames(PlayerPane &asking, const QString &folder);
    void start();
    void grabbed(std::size_t index, const QImage &picture, double seconds);
    // Writes a picture on a worker thread; written() follows on this thread.
    void write(const QImage &picture, const QString &name);
    void written(const QString &path, const QString &why);
    void finishIfDone();
    void tell(const QStringList &written, const QString &why);

    QPointer<PlayerPane> m_asking;
    QString m_folder;
    std::vector<Shot> m_shots;
    QImage m_sheet;
    bool m_sheetWritten = false;
    bool m_anyTaken = false;
    int m_writing = 0; // pictures on their way to their files
    QStringList m_written;
    QString m_why;
};

} // namespace players
