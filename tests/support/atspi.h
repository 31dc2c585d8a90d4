#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

#include <functional>

// What a screen reader finds of a running program, read through AT-SPI by a small Python helper.
namespace testing {

// The program's tree of accessible objects, after pressing the object of that name when one is
// given; empty when the program is not (yet) on the accessibility bus. Asking once also starts the
// session's accessibility bus, as a desktop login does.
QJsonObject accessibleTree(qint64 pid, const QString &press = QString());

// Every node, depth first, in the order a reader meets them, that fits.
QList<QJsonObject> accessibleNodes(const QJsonObject &root, const std::function<bool(const QJsonObject &)> &fits);
// The first node of that name, or an empty object.
QJsonObject accessibleNamed(const QJsonObject &root, const QString &name);
QStringList accessibleStates(const QJsonObject &node);
// Where the node is on the screen, in the program's own (device-independent) pixels.
QRect accessibleExtents(const QJsonObject &node);
// The names of the nodes that say they have the keyboard focus: one, in a program that shows where
// its focus is.
QStringList accessibleFocused(const QJsonObject &root);

// What a screen reader is told of the focus: each object, of any program, that gains it. Start it
// before the program it listens to, so that the program knows from its start that someone listens.
class FocusListener {
public:
    FocusListener();
    ~FocusListener();
    FocusListener(const FocusListener &) = delete;
    FocusListener &operator=(const FocusListener &) = delete;

    // Waits until the listener hears; false if it never came to.
    bool waitUntilListening(int timeoutMs = 30000);
    // The names of the objects of that process that were said to gain the focus since the last
    // forget(), oldest first.
    QStringList heard(qint64 pid);
    void forget();

private:
    void read();

    QProcess m_process;
    QByteArray m_pending;
    bool m_listening = false;
    QList<QJsonObject> m_heard;
};

} // namespace testing
