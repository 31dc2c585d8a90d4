#include "recordingengine.h"
#include "recordedwindow.h"

#include <QtTest>

void RecordingEngine::perform(const players::EngineCommand &command)
{
    if (const auto *size = std::get_if<players::calls::SetFrameSize>(&command))
        m_log.frameSizes << QStringLiteral("%1 %2x%3").arg(m_pane).arg(size->argument.width()).arg(size->argument.height());
    else
        record(players::describe(command));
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
