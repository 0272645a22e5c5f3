// Any bytes read as a Spine binary skeleton (.skel); what is taken is posed in every skin.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "SpineFuzz.h"
#include "spine/SkeletonBinary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > INT_MAX) {
        return 0;
    }
    ox::fuzz::AnyRegionLoader loader;
    spine::SkeletonBinary binary(&loader);
    spine::SkeletonData *skeleton = binary.readSkeletonData(data, static_cast<int>(size));
    ox::fuzz::verdict(skeleton != nullptr);
    if (skeleton == nullptr) {
        if (binary.getError().isEmpty()) {
            __builtin_trap(); // a refusal always says why
        }
        return 0;
    }
    ox::fuzz::poseEverything(*skeleton);
    delete skeleton;
    return 0;
}
