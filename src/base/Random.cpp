#include "base/Random.h"

#include <chrono>

#include "base/Log.h"

namespace ox {

namespace {
std::mt19937::result_type systemSeed() {
    try {
        std::random_device device("/dev/urandom");
        return device();
    } catch (const std::exception &e) {
        // Without the device the ids are still unique, only less unpredictable.
        OX_LOGW("RandomHelper: no random device (%s), seeding from the clock", e.what());
        return static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
}
} // namespace

std::mt19937 &RandomHelper::getEngine() {
    static std::mt19937 engine(systemSeed());
    return engine;
}

} // namespace ox
