// Any bytes read as a Spine skeleton JSON; what is taken is posed in every skin.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "SpineFuzz.h"
#include "spine/SkeletonJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ox::fuzz::AnyRegionLoader loader;
    spine::SkeletonJson json(&loader);
    spine::SkeletonData *skeleton = json.readSkeletonData(reinterpret_cast<const char *>(data), size);
    ox::fuzz::verdict(skeleton != nullptr);
    if (skeleton == nullptr) {
        if (json.getError().isEmpty()) {
            __builtin_trap(); // a refusal always says why
        }
        return 0;
    }
    ox::fuzz::poseEverything(*skeleton);
    delete skeleton;
    return 0;
}
