#include "dialoganswerer.h"

#include "clock.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace bench {

DialogAnswerer::DialogAnswerer()
{
    qApp->installEventFilter(this);
}

DialogAnswerer::~DialogAnswerer()
{
    qApp->removeEventFilter(this);
}

bool DialogAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto *dialog = qobject_cast<QFileDialog *>(watched);
    if (!dialog)
        return false;
    // Answered from the event loop, once the dialog runs modally.
    QTimer::singleShot(0, this, [this, dialog = QPointer<QFileDialog>(dialog)] {
        if (!dialog)
            return;
        dialog->selectFile(m_path);
        m_acceptedAtNs = nowNs();
        ++m_answered;
        static_cast<QDialog *>(dialog.data())->accept(); // as the Open button does
    });
    return false;
}

} // namespace bench
