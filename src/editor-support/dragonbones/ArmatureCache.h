#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/MiddlewareColor.h"
#include "math/Mat4.h"

namespace ox::middleware {
class Texture2D;
}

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

    // A run of triangles drawn with one texture and blend mode.
    class SegmentData {
    public:
        SegmentData() = default;
        ~SegmentData();
        SegmentData(const SegmentData &) = delete;
        SegmentData &operator=(const SegmentData &) = delete;
        void setTexture(ox::middleware::Texture2D *texture);
        ox::middleware::Texture2D *getTexture() const { return _texture; }

        int32_t blendMode{0};
        std::size_t indexCount{0};
        std::size_t vertexFloatCount{0};

    private:
        ox::middleware::Texture2D *_texture{nullptr};
    };

    // The vertices up to vertexFloatOffset (in floats of the frame's vertex data) have this colour.
    struct ColorData {
        ox::middleware::Color4B color;
        std::size_t vertexFloatOffset{0};
    };

    class FrameData {
    public:
        FrameData() = default;
        FrameData(const FrameData &) = delete;
        FrameData &operator=(const FrameData &) = delete;

        ox::Mat4 *buildBoneData(std::size_t index) { return buildEntry(_bones, index); }
        ColorData *buildColorData(std::size_t index) { return buildEntry(_colors, index); }
        SegmentData *buildSegmentData(std::size_t index) { return buildEntry(_segments, index); }
        std::size_t getBoneCount() const { return _bones.size(); }
        std::size_t getColorCount() const { return _colors.size(); }
        std::size_t getSegmentCount() const { return _segments.size(); }
        const std::vector<std::unique_ptr<ox::Mat4>> &bones() const { return _bones; }
        const std::vector<std::unique_ptr<ColorData>> &colors() const { return _colors; }
        const std::vector<std::unique_ptr<SegmentData>> &segments() const { return _segments; }

        ox::middleware::IOBuffer ib;
        ox::middleware::IOBuffer vb;

    private:
        // Entry index, appended when index is the count; null past that.
        template <class T>
        static T *buildEntry(std::vector<std::unique_ptr<T>> &entries, std::size_t index) {
            if (index > entries.size()) {
                return nullptr;
            }
            if (index == entries.size()) {
                entries.push_back(std::make_unique<T>());
            }
            return entries[index].get();
        }

        std::vector<std::unique_ptr<ox::Mat4>> _bones;
        std::vector<std::unique_ptr<ColorData>> _colors;
        std::vector<std::unique_ptr<SegmentData>> _segments;
    };

    class AnimationData {
    public:
        AnimationData() = default;
        AnimationData(const AnimationData &) = delete;
        AnimationData &operator=(const AnimationData &) = delete;

        void reset();
        bool needUpdate(int toFrameIndex) const;
        FrameData *buildFrameData(std::size_t index);
        FrameData *getFrameData(std::size_t index) const { return index < _frames.size() ? _frames[index].get() : nullptr; }
        std::size_t getFrameCount() const { return _frames.size(); }

        std::string animationName;
        bool isComplete{false};
        float totalTime{0.0F};

    private:
        std::vector<std::unique_ptr<FrameData>> _frames;
    };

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
