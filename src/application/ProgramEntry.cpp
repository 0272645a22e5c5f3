#include "application/ProgramEntry.h"

#include <cstdio>

#include "application/AccountSecurityBridge.h"
#include "base/Log.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "engine/Engine.h"
#include "platform/BasePlatform.h"

// The library exports this name alone (engine-exports.map): its own symbols bind inside it.
extern "C" int OX_PROGRAM_ENTRY(int argc, const char **argv) {
    // Log lines go to standard output; keep them whole and current when it is a pipe or a file,
    // so a crash or a kill does not swallow the last ones.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The graphics device is the longest step of start-up and needs neither the platform nor the
    // window until its swapchain: it starts before them, and the engine takes it over. So does
    // the script engine's isolate, which the first start takes over.
    ox::Engine::startDeviceEarly();
    se::ScriptEngine::prepareIsolateEarly();

    ox::AccountSecurityBridge::install("mireth417-desktop");

    ox::BasePlatform *platform = ox::BasePlatform::getPlatform();
    if (platform->init() != 0) {
        OX_LOGF("Platform initialization failed");
        return -1;
    }
    return platform->run(argc, argv);
}
