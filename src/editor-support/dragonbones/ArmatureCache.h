#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "editor-support/middleware/BakedFrames.h"
#include "editor-support/middleware/MiddlewareColor.h"

namespace dragonBones {

class Armature;
class OXArmatureDisplay;

// Bakes the animations of one armature, frame by frame at a fixed step, into bone matrices,
// vertices in armature space, indices, draw segments and colour runs, so displays showing them
// only copy a frame each render.
class ArmatureCache : public ox::RefCounted {
public:
    static float FrameTime;
    static float MaxCacheTime;

    // The vertices up to vertexFloatOffset (in floats of the frame's vertex data) have this colour.
    struct ColorData {
        ox::middleware::Color4B color;
        std::size_t vertexFloatOffset{0};
    };
    using SegmentData = ox::middleware::BakedSegment;
    using FrameData = ox::middleware::BakedFrame<ColorData>;
    using AnimationData = ox::middleware::BakedAnimation<FrameData, ArmatureCache>;

    ArmatureCache(const std::string &armatureName, const std::string &armatureKey, const std::string &atlasUUID);
    ~ArmatureCache() override;
    ArmatureCache(const ArmatureCache &) = delete;
    ArmatureCache &operator=(const ArmatureCache &) = delete;

    AnimationData *buildAnimationData(const std::string &animationName);
    AnimationData *getAnimationData(const std::string &animationName) const;
    // toFrameIndex -1 bakes to the end.
    void updateToFrame(const std::string &animationName, int toFrameIndex = -1);
    void renderAnimationFrame(AnimationData *animationData);
    void resetAllAnimationData();
    void resetAnimationData(const std::string &animationName);
    OXArmatureDisplay *getArmatureDisplay() const { return _armatureDisplay; }

private:
    struct FrameState;
    void traverseArmature(Armature *armature, float parentOpacity, FrameState &state);

    FrameData *_frameData{nullptr};
    OXArmatureDisplay *_armatureDisplay{nullptr}; // holds one reference
    std::string _curAnimationName;
    std::map<std::string, std::unique_ptr<AnimationData>> _animationCaches;
};

} // namespace dragonBones
