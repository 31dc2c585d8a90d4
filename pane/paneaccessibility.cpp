/*
 * Gives Qt's accessibility layer descriptions of its own for three kinds of widget. A factory,
 * installed once, is handed an object and answers with a grouping, a graphic or a slider that has
 * a value; for other objects it returns null, which leaves them to Qt. The slider's interface
 * keeps no state: it looks up the control bar above the slider at each question, reads times from
 * it and passes seeks to it.
 */
#include "pane/paneaccessibility.h"

#include "pane/controlbar.h"
#include "pane/playerpane.h"
#include "pane/videoview.h"

#include <QAccessibleWidget>

#include <cmath>
#include <utility>

namespace players {

namespace {

class PaneAccessible final : public QAccessibleWidget {
public:
    explicit PaneAccessible(QWidget *pane) : QAccessibleWidget(pane, QAccessible::Grouping) {}
};

class PictureAccessible final : public QAccessibleWidget {
public:
    explicit PictureAccessible(QWidget *picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}
};

// The seek bar's value in seconds, and as a clock reading: "0:07 of 0:40".
class SeekBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SeekBarAccessible(QWidget *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // Qt asks for the value interface by type and gets a void pointer, so the cast to that base
    // must be made here, where the class is known.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value && bar())
            return bar()->duration() > 0 ? ControlBar::tr("%1 of %2")
                                               .arg(ControlBar::clock(bar()->shownPosition()),
                                                    ControlBar::clock(bar()->duration()))
                                         : QString();
        return QAccessibleWidget::text(t);
    }

    // Whole seconds, rounded down: 7.9 is told as 7.
    QVariant currentValue() const override { return bar() ? std::floor(bar()->shownPosition()) : 0.0; }
    void setCurrentValue(const QVariant &value) override
    {
        if (bar())
            bar()->requestSeek(value.toDouble());
    }
    QVariant maximumValue() const override { return bar() ? std::floor(bar()->duration()) : 0.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    // Null when the slider's parent is no ControlBar, so callers test it first.
    ControlBar *bar() const { return qobject_cast<ControlBar *>(widget()->parentWidget()); }
};

QAccessibleInterface *paneAccessibleFor(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (qobject_cast<PlayerPane *>(object))
        return new PaneAccessible(widget);
    if (qobject_cast<VideoView *>(object))
        return new PictureAccessible(widget);
    // The class, the object name and the parent must all match, so that other sliders keep Qt's
    // own description.
    if (className == QLatin1String("QSlider") && object->objectName() == QLatin1String("seek") &&
        qobject_cast<ControlBar *>(widget->parentWidget()))
        return new SeekBarAccessible(widget);
    return nullptr;
}

} // namespace

void installPaneAccessibility()
{
    static bool installed = false;
    // The exchange gives back the old value, so only the first call finds false and installs.
    if (!std::exchange(installed, true))
        QAccessible::installFactory(paneAccessibleFor);
}

} // namespace players
