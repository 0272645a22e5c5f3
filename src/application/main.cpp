#include <cstdio>

#include "application/AccountSecurityBridge.h"
#include "base/Log.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "engine/Engine.h"
#include "platform/BasePlatform.h"

int main(int argc, const char **argv) {
    // Log lines go to standard output; keep them whole and current when it is a pipe or a file,
    // so a crash or a kill does not swallow the last ones.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    ox::AccountSecurityBridge::install("mireth417-desktop");

    // The platform starts alone: opening the window system changes the process's environment for
    // a moment, which no other thread may read meanwhile.
    ox::BasePlatform *platform = ox::BasePlatform::getPlatform();
    if (platform->init() != 0) {
        OX_LOGF("Platform initialization failed");
        return -1;
    }
    // The graphics device is the longest step of start-up and needs neither the application nor
    // the window until its swapchain: it starts now, and the engine takes it over. So does the
    // script engine's isolate, which the first start takes over.
    ox::Engine::startDeviceEarly();
    se::ScriptEngine::prepareIsolateEarly();
    return platform->run(argc, argv);
}
