#pragma once

#include <cstdint>
#include <string>

#include "base/RefCounted.h"
#include "editor-support/dragonbones/DisplaySupport.h"
#include "layers/dragonbones/IArmatureProxy.h"
#include "math/Vec2.h"

namespace dragonBones {

class Armature;

// The engine's display of one armature: each render its slots (and those of the armatures its
// slots show) become vertices in the shared middleware mesh buffer and draw infos on the render
// entity script gave it; bone matrices go to the attach buffer, events to one script callback.
class OXArmatureDisplay : public ox::RefCounted, public ArmatureDrawState, public virtual IArmatureProxy {
public:
    // Largest debug array, in bytes.
    static constexpr std::size_t MAX_DEBUG_BUFFER_SIZE = 409600;

    static OXArmatureDisplay *create();
    OXArmatureDisplay();
    ~OXArmatureDisplay() override;
    OXArmatureDisplay(const OXArmatureDisplay &) = delete;
    OXArmatureDisplay &operator=(const OXArmatureDisplay &) = delete;

    void dbInit(Armature *armature) override { _armature = armature; }
    void dbClear() override;
    void dbUpdate() override {}
    void dbRender() override;
    void dispose() override;
    bool hasDBEventListener(const std::string &type) const override { return _events.has(type); }
    void dispatchDBEvent(const std::string &type, EventObject *value) override { _events.dispatch(type, value); }
    void addDBEventListener(const std::string &type, const EventListener &) override { _events.add(type); }
    void removeDBEventListener(const std::string &type, const EventListener &) override { _events.remove(type); }
    Armature *armature() const override { return _armature; }
    Animation *getAnimation() const override;

    const ox::Vec2 &convertToRootSpace(float x, float y);
    OXArmatureDisplay *getRootDisplay();
    se::Object *getDebugData() const;
    ox::middleware::IOTypedArray *debugArray() const { return _debugBuffer; }
    void setDebugBonesEnabled(bool enabled) { _debugDraw = enabled; }

private:
    struct Segment;
    void traverseArmature(Armature *armature, float parentOpacity, Segment &segment);
    void exportBones();

    bool _debugDraw{false};
    Armature *_armature{nullptr};
    ox::Vec2 _rootSpace;
    ox::middleware::IOTypedArray *_debugBuffer{nullptr};
};

} // namespace dragonBones
