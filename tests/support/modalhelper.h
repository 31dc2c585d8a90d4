#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QFileDialog;
class QWidget;

// Answers modal dialogs as a user would: polls for the active modal widget, hands it to the next
// answer in line, and records what each message box showed.
class ModalHelper final : public QObject {
    Q_OBJECT

public:
    struct SeenBox {
        QString title;
        QString text;
        QStringList buttons;
        bool hasIcon = false;
    };

    ModalHelper();

    // Each answer gets the modal widget and must close it.
    void queue(std::function<void(QWidget *)> answer);
    // Fills the open-file dialog with the path and accepts it.
    void chooseFile(const QString &path);
    // Cancels the open-file dialog.
    void cancelDialog();
    // Records a message box and presses its OK button.
    void acceptMessageBox();

    const QList<SeenBox> &boxes() const { return m_boxes; }
    int dialogsSeen() const { return m_dialogsSeen; }
    // Fills in the file name box and accepts.
    static void typeAndAccept(QFileDialog &dialog, const QString &path);

    // Modal widgets left open for ten seconds, and then closed by the helper.
    int unanswered() const { return m_unanswered; }
    int pending() const { return int(m_answers.size()); }

private:
    void poll();

    QTimer m_timer;
    QList<std::function<void(QWidget *)>> m_answers;
    QList<SeenBox> m_boxes;
    QElapsedTimer m_stuck;
    QPointer<QWidget> m_stuckWidget;
    int m_dialogsSeen = 0;
    int m_unanswered = 0;
};
