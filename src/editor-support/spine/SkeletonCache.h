#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/middleware/BakedFrames.h"
#include "editor-support/middleware/MiddlewareColor.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "math/Mat4.h"

namespace spine {
class Slot;
}

namespace ox {

// Bakes Spine animations into frames at a fixed step: bone matrices, two-colour vertices in
// skeleton space, indices, draw segments and colour runs. Never scheduled or drawn itself.
class SkeletonCache : public SkeletonAnimation {
public:
    static float FrameTime;
    static float MaxCacheTime;

    // The vertices up to vertexFloatOffset (in floats of the frame's vertex data) have these colours.
    struct ColorData {
        middleware::Color4B finalColor;
        middleware::Color4B darkColor;
        size_t vertexFloatOffset{0};
    };
    using SegmentData = middleware::BakedSegment;
    using FrameData = middleware::BakedFrame<ColorData>;
    using AnimationData = middleware::BakedAnimation<FrameData, SkeletonCache>;

    SkeletonCache() = default;
    ~SkeletonCache() override;

    void update(float deltaTime) override;
    void render(float /*deltaTime*/) override {}
    void beginSchedule() override {}
    void stopSchedule() override {}
    void onAnimationStateEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event) override;

    AnimationData *buildAnimationData(const std::string &animationName);
    AnimationData *getAnimationData(const std::string &animationName) const;
    // toFrameIdx -1 bakes to the end.
    void updateToFrame(const std::string &animationName, int toFrameIdx = -1);
    void renderAnimationFrame(AnimationData *animationData);
    void resetAllAnimationData();
    void resetAnimationData(const std::string &animationName);

protected:
    // Frames baked from the old skeleton name its textures: they are baked again from the new one.
    void releaseSkeleton() override;

private:
    // The bake of one frame, in the order its steps run: the bone matrices, then each drawn slot's
    // template staged, coloured (opening a colour run when the colour changes), clipped and
    // joined to the open segment or opening one of its own.
    struct FrameBake;
    struct BakedSlot;
    void bakeBones(FrameData &frame);
    void bakeSlot(FrameBake &bake, spine::Slot &slot);
    bool bakedTemplate(FrameBake &bake, spine::Slot &slot, BakedSlot &baked);
    bool reserveBaked(FrameBake &bake, BakedSlot &baked);
    bool bakedColors(FrameBake &bake, spine::Slot &slot, BakedSlot &baked);
    bool clipBaked(FrameBake &bake, BakedSlot &baked);
    bool joinSegment(FrameBake &bake, spine::Slot &slot, BakedSlot &baked);

    std::string _curAnimationName;
    std::map<std::string, AnimationData *> _animationCaches;
};

} // namespace ox
