#include "recordingengine.h"
#include "recordedwindow.h"

#include <QtTest>

void RecordingEngine::perform(const players::EngineCommand &command)
{
    // Picture sizes and regions follow the layout and the zoom: they are kept apart, without the call's name.
    const QString call = players::describe(command);
    if (std::holds_alternative<players::calls::SetFrameSize>(command))
        m_log.frameSizes << QStringLiteral("%1 %2").arg(m_pane).arg(call.section(QLatin1Char(' '), 1));
    else if (std::holds_alternative<players::calls::SetPictureRegion>(command))
        m_log.regions << QStringLiteral("%1 %2").arg(m_pane).arg(call.section(QLatin1Char(' '), 1));
    else
        record(call);
    // Hands back the picture it shows, as a real engine would the file's frame.
    if (std::holds_alternative<players::calls::GrabFrame>(command))
        emit frameGrabbed(m_frame, position());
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
