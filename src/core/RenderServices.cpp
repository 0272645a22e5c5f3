#include "core/RenderServices.h"
#include "base/ProcessLifetime.h"

// Apart from the root: assets reach the factories without pulling in the root and the platform it
// drives.
namespace ox::services {

RenderServices &renderServices() {
    static ProcessLifetime<RenderServices> services;
    return *services;
}

} // namespace ox::services
