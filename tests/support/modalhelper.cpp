#include "modalhelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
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
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept(); // as the Open button does
    });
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
    if (!modal) {
        m_lastHandled = nullptr; // the next dialog may reuse the address of the last one
        return;
    }
    if (modal == m_lastHandled || m_answers.isEmpty() || !modal->isVisible())
        return;
    m_lastHandled = modal;
    m_answers.takeFirst()(modal);
}
