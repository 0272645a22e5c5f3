#include "base/Log.h"
#include "platform/BasePlatform.h"

int main(int argc, const char **argv) {
    ox::BasePlatform *platform = ox::BasePlatform::getPlatform();
    if (platform->init() != 0) {
        OX_LOGF("Platform initialization failed");
        return -1;
    }
    return platform->run(argc, argv);
}
