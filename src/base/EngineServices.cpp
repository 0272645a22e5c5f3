#include "base/EngineServices.h"

#include <utility>

#include "base/SharedSlot.h"

namespace ox {

namespace {

SharedSlot<EngineServices> &installed() {
    static SharedSlot<EngineServices> &slot = SharedSlot<EngineServices>::make();
    return slot;
}

} // namespace

void setEngineServices(EngineServices services) { installed().set(std::move(services)); }

EngineServices engineServices() { return installed().get(); }

std::shared_ptr<Scheduler> engineScheduler() {
    const auto scheduler = installed().get(&EngineServices::scheduler);
    return scheduler ? scheduler() : nullptr;
}

} // namespace ox
