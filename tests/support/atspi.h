#pragma once

#include <QJsonObject>
#include <QList>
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

} // namespace testing
