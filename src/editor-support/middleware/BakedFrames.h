#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"
#include "math/Mat4.h"

namespace ox::middleware {

class IOTypedArray;
class Texture2D;

// What the skeletal-animation caches bake, at a fixed step, for each frame of an animation: the
// bone matrices, the vertices (in the skeleton's space) and indices, the runs of triangles drawn
// with one texture and blend mode (segments) and the runs of one colour, so a display playing
// the animation only copies a frame each render.

// Entry index of a frame's list, appended when index is the count; null past that.
template <typename T>
T *buildEntry(std::vector<std::unique_ptr<T>> &entries, size_t index) {
    if (index > entries.size()) {
        return nullptr;
    }
    if (index == entries.size()) {
        entries.push_back(std::make_unique<T>());
    }
    return entries[index].get();
}

// A run of triangles drawn with one texture (held by the segment) and blend mode.
class BakedSegment {
public:
    BakedSegment() = default;
    ~BakedSegment();
    BakedSegment(const BakedSegment &) = delete;
    BakedSegment &operator=(const BakedSegment &) = delete;
    void setTexture(Texture2D *texture);
    Texture2D *getTexture() const { return _texture; }

    int32_t blendMode{0};
    size_t indexCount{0};
    size_t vertexFloatCount{0};

private:
    Texture2D *_texture{nullptr};
};

// One baked frame; ColorRun is the cache's colour run, which ends at its vertexFloatOffset.
template <typename ColorRun>
class BakedFrame {
public:
    BakedFrame() = default;
    BakedFrame(const BakedFrame &) = delete;
    BakedFrame &operator=(const BakedFrame &) = delete;

    Mat4 *buildBoneData(size_t index) { return buildEntry(_bones, index); }
    ColorRun *buildColorData(size_t index) { return buildEntry(_colors, index); }
    BakedSegment *buildSegmentData(size_t index) { return buildEntry(_segments, index); }
    size_t getBoneCount() const { return _bones.size(); }
    size_t getColorCount() const { return _colors.size(); }
    size_t getSegmentCount() const { return _segments.size(); }
    const std::vector<std::unique_ptr<Mat4>> &bones() const { return _bones; }
    const std::vector<std::unique_ptr<ColorRun>> &colors() const { return _colors; }
    const std::vector<std::unique_ptr<BakedSegment>> &segments() const { return _segments; }

    IOBuffer ib;
    IOBuffer vb;

private:
    std::vector<std::unique_ptr<Mat4>> _bones;
    std::vector<std::unique_ptr<ColorRun>> _colors;
    std::vector<std::unique_ptr<BakedSegment>> _segments;
};

// The frames of one animation, baked until it completes or Cache::MaxCacheTime has passed.
template <typename Frame, typename Cache>
class BakedAnimation {
public:
    BakedAnimation() = default;
    BakedAnimation(const BakedAnimation &) = delete;
    BakedAnimation &operator=(const BakedAnimation &) = delete;

    void reset() {
        _frames.clear();
        isComplete = false;
        totalTime = 0;
    }
    // Whether frames up to toFrameIndex (-1: all) are still to bake.
    bool needUpdate(int toFrameIndex) const {
        if (isComplete || totalTime > Cache::MaxCacheTime) {
            return false;
        }
        return toFrameIndex == -1 || _frames.size() < static_cast<size_t>(toFrameIndex) + 1;
    }
    Frame *buildFrameData(size_t index) { return buildEntry(_frames, index); }
    Frame *getFrameData(size_t index) const { return index < _frames.size() ? _frames[index].get() : nullptr; }
    size_t getFrameCount() const { return _frames.size(); }

    std::string animationName;
    bool isComplete{false};
    float totalTime{0};

private:
    std::vector<std::unique_ptr<Frame>> _frames;
};

// A baked frame's bone matrices appended to the attach-info array script reads.
void writeBakedBones(IOTypedArray &attachInfo, const std::vector<std::unique_ptr<Mat4>> &bones);

} // namespace ox::middleware
