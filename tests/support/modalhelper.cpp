#include "modalhelper.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

ModalHelper::ModalHelper()
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalHelper::poll);
    m_timer.start();
}

void ModalHelper::queue(std::function<void(QWidget *)> answer)
{
    m_answers << std::move(answer);
}

void ModalHelper::chooseFile(const QString &path)
{
    queue([this, path](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog)
            return;
        ++m_dialogsSeen;
        typeAndAccept(*dialog, path);
    });
}

void ModalHelper::typeAndAccept(QFileDialog &dialog, const QString &path)
{
    // Typed into the file name box, as a user would, then confirmed as the Open button does. A file
    // still selected in the list would win over the typed name, so the selection goes first.
    for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
        view->clearSelection();
    if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog.selectFile(path);
    static_cast<QDialog &>(dialog).accept();
}

void ModalHelper::cancelDialog()
{
    queue([this](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog)
            return;
        ++m_dialogsSeen;
        dialog->reject();
    });
}

void ModalHelper::acceptMessageBox()
{
    queue([this](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box)
            return;
        SeenBox seen{box->windowTitle(), box->text(), {}, box->icon() != QMessageBox::NoIcon};
        for (QAbstractButton *button : box->buttons())
            seen.buttons << button->text().remove(QLatin1Char('&'));
        m_boxes << seen;
        box->accept();
    });
}

void ModalHelper::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (m_stuckWidget != modal) {
        m_stuckWidget = modal;
        m_stuck.start();
    } else if (m_stuck.elapsed() > 10000) {
        // Unexpected, or not closed by its answer: close it so that the test fails instead of hanging.
        ++m_unanswered;
        m_stuck.start();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // Marked rather than remembered by address: the next dialog may live where the last one did.
    if (m_answers.isEmpty() || modal->property("answeredByModalHelper").toBool())
        return;
    modal->setProperty("answeredByModalHelper", true);
    m_answers.takeFirst()(modal);
}
