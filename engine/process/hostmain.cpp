// The engine's process: one pane's engine, beside the window, in a sandbox.
#include "engine/process/enginehost.h"

int main(int argc, char *argv[])
{
    return players::runEngineHost(argc, argv);
}
