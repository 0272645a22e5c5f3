// Arbitrary bytes as a DragonBones JSON export driven through the runtime: every armature of an
// accepted export is built, every animation played (alone, faded in on a second layer, and
// seeked), the world advanced, every slot hit-tested, then the armatures disposed. No crash, and
// afterwards every borrowed object is back in its pool.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BaseFactory.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/IArmatureProxy.h"
#include "layers/dragonbones/Slot.h"
#include "layers/dragonbones/TestRuntime.h"

namespace {

using namespace dragonBones;

std::size_t liveOutsidePools() {
    std::size_t count = 0;
    for (BaseObject *object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

void drive(DragonBones &world, Armature &armature) {
    world.getClock()->add(&armature);
    Animation &animation = *armature.getAnimation();
    const std::vector<std::string> names = animation.getAnimationNames();
    for (const std::string &name : names) {
        animation.play(name);
        world.advanceTime(0.05F);
        animation.fadeIn(name, 0.1F, 2, 1, "g", AnimationFadeOutMode::SameGroup);
        world.advanceTime(0.37F);
        animation.gotoAndStopByProgress(name, 0.5F);
        world.advanceTime(1.0F);
    }
    for (Slot *slot : armature.getSlots()) {
        armature.containsPoint(slot->globalTransformMatrix.tx, slot->globalTransformMatrix.ty);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    ox::Log::slogLevel = -1;
    const std::size_t before = liveOutsidePools();
    bool taken = false;
    {
        DragonBones world(nullptr);
        testing::TestFactory factory(&world);
        DragonBonesData *data = factory.parseDragonBonesData(reinterpret_cast<const char *>(bytes), size, "fuzz", 1.0F);
        taken = data != nullptr;
        std::vector<Armature *> armatures;
        for (const std::string &name : taken ? data->armatureNames : std::vector<std::string>{}) {
            if (Armature *armature = factory.buildArmature(name, "fuzz")) {
                armatures.push_back(armature);
                factory.proxyOf(armature)->listenToAll();
                drive(world, *armature);
            }
        }
        for (Armature *armature : armatures) {
            armature->dispose();
        }
        // Child armatures return one advance after their parents; nesting is bounded.
        for (int i = 0; i < 20; ++i) {
            world.advanceTime(0.0F);
        }
        factory.clear(true);
    }
    if (liveOutsidePools() != before) {
        std::abort();
    }
    ox::fuzz::verdict(taken);
    BaseObject::clearPool(0);
    return 0;
}
