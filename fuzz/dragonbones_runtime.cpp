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
#include "layers/dragonbones/TextureAtlasData.h"

namespace {

using namespace dragonBones;

class FuzzProxy : public IArmatureProxy {
public:
    bool hasDBEventListener(const std::string &) const override { return true; }
    void dispatchDBEvent(const std::string &, EventObject *value) override { (void)value->name.size(); }
    void addDBEventListener(const std::string &, const EventListener &) override {}
    void removeDBEventListener(const std::string &, const EventListener &) override {}
    void dbInit(Armature *value) override { _armature = value; }
    void dbClear() override { _armature = nullptr; }
    void dbUpdate() override {}
    void dbRender() override {}
    void dispose() override {}
    Armature *armature() const override { return _armature; }
    Animation *getAnimation() const override { return _armature != nullptr ? _armature->getAnimation() : nullptr; }

private:
    Armature *_armature{nullptr};
};

class FuzzSlot : public Slot {
    DRAGONBONES_CLASS_TYPE(FuzzSlot)
public:
    FuzzSlot() = default;
    ~FuzzSlot() override { _onClear(); }
    void _initDisplay(void *, bool) override {}
    void _disposeDisplay(void *, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void *, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override {}
    void _updateMesh() override {}
    void _updateTransform() override {}
    void _identityTransform() override {}
    void _updateVisible() override {}
    void _updateBlendMode() override {}
    void _updateColor() override {}
};

class FuzzAtlas : public TextureAtlasData {
    DRAGONBONES_CLASS_TYPE(FuzzAtlas)
public:
    FuzzAtlas() = default;
    TextureData *createTexture() const override { return nullptr; }
};

class FuzzFactory : public BaseFactory {
public:
    using BaseFactory::BaseFactory;
    std::vector<std::unique_ptr<FuzzProxy>> proxies;

protected:
    TextureAtlasData *_buildTextureAtlasData(TextureAtlasData *atlas, void *) const override {
        return atlas != nullptr ? atlas : BaseObject::borrowObject<FuzzAtlas>();
    }
    Armature *_buildArmature(const BuildArmaturePackage &package) const override {
        auto &self = const_cast<FuzzFactory &>(*this);
        self.proxies.push_back(std::make_unique<FuzzProxy>());
        auto *armature = BaseObject::borrowObject<Armature>();
        armature->init(package.armature, self.proxies.back().get(), nullptr, _dragonBones);
        return armature;
    }
    Slot *_buildSlot(const BuildArmaturePackage &, SlotData *slotData, Armature *armature) const override {
        auto *slot = BaseObject::borrowObject<FuzzSlot>();
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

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
        FuzzFactory factory(&world);
        DragonBonesData *data = factory.parseDragonBonesData(reinterpret_cast<const char *>(bytes), size, "fuzz", 1.0F);
        taken = data != nullptr;
        std::vector<Armature *> armatures;
        for (const std::string &name : taken ? data->armatureNames : std::vector<std::string>{}) {
            if (Armature *armature = factory.buildArmature(name, "fuzz")) {
                armatures.push_back(armature);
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
