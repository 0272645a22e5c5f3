#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/MiddlewareColor.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "math/Mat4.h"

namespace ox {

namespace middleware {
class Texture2D;
}

// Bakes Spine animations into frames at a fixed step: bone matrices, two-colour vertices in
// skeleton space, indices, draw segments and colour runs. Never scheduled or drawn itself.
class SkeletonCache : public SkeletonAnimation {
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
        void setTexture(middleware::Texture2D *texture);
        middleware::Texture2D *getTexture() const { return _texture; }

        int32_t indexCount{0};
        int32_t vertexFloatCount{0};
        int32_t blendMode{0};

    private:
        middleware::Texture2D *_texture{nullptr};
    };

    // The vertices up to vertexFloatOffset (in floats of the frame's vertex data) have these colours.
    struct ColorData {
        middleware::Color4B finalColor;
        middleware::Color4B darkColor;
        size_t vertexFloatOffset{0};
    };

    class FrameData {
    public:
        FrameData() = default;
        FrameData(const FrameData &) = delete;
        FrameData &operator=(const FrameData &) = delete;

        Mat4 *buildBoneData(size_t index);
        ColorData *buildColorData(size_t index);
        SegmentData *buildSegmentData(size_t index);
        size_t getBoneCount() const { return _bones.size(); }
        size_t getColorCount() const { return _colors.size(); }
        size_t getSegmentCount() const { return _segments.size(); }
        const std::vector<std::unique_ptr<Mat4>> &bones() const { return _bones; }
        const std::vector<std::unique_ptr<ColorData>> &colors() const { return _colors; }
        const std::vector<std::unique_ptr<SegmentData>> &segments() const { return _segments; }

        middleware::IOBuffer ib;
        middleware::IOBuffer vb;

    private:
        std::vector<std::unique_ptr<Mat4>> _bones;
        std::vector<std::unique_ptr<ColorData>> _colors;
        std::vector<std::unique_ptr<SegmentData>> _segments;
    };

    class AnimationData {
    public:
        AnimationData() = default;
        AnimationData(const AnimationData &) = delete;
        AnimationData &operator=(const AnimationData &) = delete;

        void reset();
        bool needUpdate(int toFrameIdx) const;
        FrameData *buildFrameData(size_t index);
        FrameData *getFrameData(size_t index) const;
        size_t getFrameCount() const { return _frames.size(); }

        std::string _animationName;
        bool _isComplete{false};
        float _totalTime{0};

    private:
        std::vector<std::unique_ptr<FrameData>> _frames;
    };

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
    std::string _curAnimationName;
    std::map<std::string, AnimationData *> _animationCaches;
};

} // namespace ox
