#include "recordingengine.h"
#include "recordedwindow.h"

#include <QtTest>

void RecordingEngine::open(const QString &path)
{
    record(QStringLiteral("open ") + path);
}

void RecordingEngine::openHeld(const QString &path)
{
    record(QStringLiteral("openHeld ") + path);
}

void RecordingEngine::setVideoScale(players::VideoScale scale)
{
    using players::VideoScale;
    switch (scale) {
    case VideoScale::Fit:
        record(QStringLiteral("scale fit"));
        return;
    case VideoScale::Half:
        record(QStringLiteral("scale half"));
        return;
    case VideoScale::Original:
        record(QStringLiteral("scale original"));
        return;
    case VideoScale::Double:
        record(QStringLiteral("scale double"));
        return;
    }
}

void RecordingEngine::setFrameSize(QSize devicePixels)
{
    m_log.frameSizes << QStringLiteral("%1 %2x%3").arg(m_pane).arg(devicePixels.width()).arg(devicePixels.height());
}

void RecordingEngine::setPictureRegion(const players::PictureRegion &region)
{
    if (region.isWhole()) {
        m_log.regions << QStringLiteral("%1 whole").arg(m_pane);
        return;
    }
    const QRectF &r = region.region;
    m_log.regions << QStringLiteral("%1 %2,%3 %4x%5 at %6x%7%8")
                         .arg(m_pane)
                         .arg(r.x(), 0, 'f', 3)
                         .arg(r.y(), 0, 'f', 3)
                         .arg(r.width(), 0, 'f', 3)
                         .arg(r.height(), 0, 'f', 3)
                         .arg(region.size.width())
                         .arg(region.size.height())
                         .arg(region.smooth ? QString() : QStringLiteral(" sharp"));
}

players::EngineFactory recordingEngineFactory(CallLog &log)
{
    return [&log](int pane, const players::PaneSettings &) { return std::make_unique<RecordingEngine>(pane, log); };
}

namespace testing {

bool RecordedWindow::shown()
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

} // namespace testing
