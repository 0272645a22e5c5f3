#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class Scheduler;

// What the areas below the application need of the running program, so that none of them
// includes the engine or the application. The application installs the record at start (its
// registry does, when it makes an application current); each entry answers for the application
// current at the time of the call. An empty entry means that no application offers it.
struct EngineServices {
    // The current engine's scheduler: engine-thread timers and functions posted from other
    // threads. Null while no engine runs; work meant for the engine thread is then dropped.
    std::function<std::shared_ptr<Scheduler>()> scheduler;
    // The command line the current application was started with.
    std::function<std::vector<std::string>()> arguments;
    // Restarts the script VM at the next frame; closes the application's window.
    std::function<void()> restart;
    std::function<void()> close;
    // Brings the current application up again once an engine restart has torn the engine down.
    std::function<int()> initAgain;
    // Lets go of every application once the platform's loop has ended.
    std::function<void()> releaseApplications;
};

void setEngineServices(EngineServices services);
// A copy, so that callers run the entries without a lock held; callable from any thread.
EngineServices engineServices();
// The current engine's scheduler, or null.
std::shared_ptr<Scheduler> engineScheduler();

} // namespace ox
