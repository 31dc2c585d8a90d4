// The engine module's entry: what the program finds in it once loaded (see enginemodule.h).
#include "engine/enginemodule.h"
#include "engine/mpvengine.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void fourplayers_engine_factory(players::EngineFactory &factory)
{
    factory = players::mpvEngineFactory();
}

// The entry's type and name are the program's; a mismatch fails to build rather than to load.
static_assert(std::is_same_v<decltype(&fourplayers_engine_factory), players::EngineModuleEntry>);
