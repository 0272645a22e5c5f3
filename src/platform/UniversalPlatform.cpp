#include "platform/UniversalPlatform.h"

#include "base/EngineServices.h"
#include "platform/interfaces/modules/ISystem.h"

namespace ox {

int32_t UniversalPlatform::run(int argc, const char **argv) {
    if (gameMain(argc, argv) != 0) {
        return -1;
    }
    return loop();
}

int32_t UniversalPlatform::getOSType() {
    auto *system = getInterface<ISystem>();
    return system ? static_cast<int32_t>(system->getOSType()) : -1;
}

void UniversalPlatform::runTask() {
    if (_mainTask) {
        _mainTask();
    }
}

void UniversalPlatform::onDestroy() {
    if (const auto releaseApplications = engineServices().releaseApplications) releaseApplications();
}

} // namespace ox
