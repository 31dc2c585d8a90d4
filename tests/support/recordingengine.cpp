#include "recordingengine.h"

void RecordingEngine::open(const QString &path)
{
    record(QStringLiteral("open ") + path);
}

players::EngineFactory recordingEngineFactory(CallLog &log)
{
    return [&log](int pane, const players::PaneSettings &) { return std::make_unique<RecordingEngine>(pane, log); };
}
