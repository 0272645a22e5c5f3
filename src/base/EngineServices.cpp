#include "base/EngineServices.h"

#include <mutex>
#include <utility>

namespace ox {

namespace {

// Never destroyed: threads and destructors that run while the process exits may still ask.
std::mutex &servicesMutex() {
    static auto *mutex = new std::mutex;
    return *mutex;
}

EngineServices &installed() {
    static auto *services = new EngineServices;
    return *services;
}

} // namespace

void setEngineServices(EngineServices services) {
    std::lock_guard<std::mutex> lock(servicesMutex());
    installed() = std::move(services);
}

EngineServices engineServices() {
    std::lock_guard<std::mutex> lock(servicesMutex());
    return installed();
}

std::shared_ptr<Scheduler> engineScheduler() {
    std::function<std::shared_ptr<Scheduler>()> scheduler;
    {
        std::lock_guard<std::mutex> lock(servicesMutex());
        scheduler = installed().scheduler;
    }
    return scheduler ? scheduler() : nullptr;
}

} // namespace ox
