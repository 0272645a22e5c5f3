#include "editor-support/spine/SkeletonCache.h"

#include <cmath>
#include <cstring>

#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonDrawSupport.h"
#include "editor-support/spine/SkeletonRendererInternal.h"
#include "spine/Animation.h"
#include "spine/Bone.h"
#include "spine/ClippingAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonClipping.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace ox {

float SkeletonCache::FrameTime = 1.0F / 60.0F;
float SkeletonCache::MaxCacheTime = 120.0F;

namespace {

// Baked vertices keep both colours: the two-colour format.
constexpr size_t kBakedStrideFloats = middleware::VF_XYZUVCC;
constexpr size_t kBakedStride = middleware::vertexBytesOf(middleware::VF_XYZUVCC);

// Nearest, halves away from zero, then into a byte.
uint8_t roundToByte(float value) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= 255 ? 255 : static_cast<uint8_t>(std::lround(value));
}

// Room for n more bytes at the write position; false when the buffer cannot grow that far.
bool reserveRoom(middleware::IOBuffer &buffer, size_t n) {
    buffer.reserve(n);
    if (buffer.getCapacity() < buffer.getCurPos() + n) {
        buffer.setOutRange(true);
        return false;
    }
    return true;
}

} // namespace

// What the bake of one frame carries from slot to slot: the colour of the open colour run and
// the texture, blend mode and size of the open segment.
struct SkeletonCache::FrameBake {
    struct Color4 {
        float r, g, b, a;
        bool operator==(const Color4 &) const = default;
    };
    FrameData &frame;
    SkeletonDataInfo &info;
    Color4 color{-1, -1, -1, -1};
    Color4 dark{-1, -1, -1, -1};
    middleware::Texture2D *texture{nullptr};
    int blendMode{-1};
    bool segmentOpen{false};
    size_t segmentCount{0};
    size_t segmentIndexCount{0};
    size_t segmentVertexFloats{0};

    void closeSegment() const {
        if (SegmentData *segment = frame.buildSegmentData(segmentCount - 1)) {
            segment->indexCount = segmentIndexCount;
            segment->vertexFloatCount = segmentVertexFloats;
        }
    }
    // The open colour run ends where the vertices written so far end.
    void endColorRun() const {
        if (const size_t count = frame.getColorCount(); count > 0) {
            frame.buildColorData(count - 1)->vertexFloatOffset = frame.vb.getCurPos() / sizeof(float);
        }
    }
};

// One slot's vertices and indices staged at the frame's write positions.
struct SkeletonCache::BakedSlot {
    spine::Attachment *attachment{nullptr};
    AttachmentVertices *vertices{nullptr};
    const spine::Color *attachmentColor{nullptr};
    float *out{nullptr};
    uint16_t *indices{nullptr};
    size_t vertexCount{0};
    size_t indexCount{0};
    middleware::Color4B light;
    middleware::Color4B dark;
    size_t vertexBytes() const { return vertexCount * kBakedStride; }
    size_t indexBytes() const { return indexCount * middleware::INDEX_BYTES; }
};

SkeletonCache::~SkeletonCache() {
    for (auto &entry : _animationCaches) {
        delete entry.second;
    }
    _animationCaches.clear();
}

void SkeletonCache::update(float deltaTime) {
    if (_skeleton == nullptr || _state == nullptr) {
        return;
    }
    if (_ownsSkeleton) {
        _skeleton->update(deltaTime);
    }
    _state->update(deltaTime);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
    dispatchEvents();
}

void SkeletonCache::onAnimationStateEvent(spine::TrackEntry *entry, spine::EventType type, spine::Event *event) {
    SkeletonAnimation::onAnimationStateEvent(entry, type, event);
    if (type != spine::EventType_Complete || entry == nullptr || entry->getAnimation() == nullptr) {
        return;
    }
    const std::string name = entry->getAnimation()->getName().buffer();
    if (name == _curAnimationName) {
        if (AnimationData *data = getAnimationData(name)) {
            data->isComplete = true;
        }
    }
}

SkeletonCache::AnimationData *SkeletonCache::buildAnimationData(const std::string &animationName) {
    if (AnimationData *data = getAnimationData(animationName)) {
        return data;
    }
    if (findAnimation(animationName) == nullptr) {
        return nullptr;
    }
    auto *data = new AnimationData();
    data->animationName = animationName;
    _animationCaches[animationName] = data;
    return data;
}

SkeletonCache::AnimationData *SkeletonCache::getAnimationData(const std::string &animationName) const {
    auto it = _animationCaches.find(animationName);
    return it == _animationCaches.end() ? nullptr : it->second;
}

void SkeletonCache::updateToFrame(const std::string &animationName, int toFrameIdx) {
    AnimationData *data = getAnimationData(animationName);
    if (data == nullptr || !data->needUpdate(toFrameIdx)) {
        return;
    }
    if (_curAnimationName != animationName) {
        updateToFrame(_curAnimationName, -1);
        _curAnimationName = animationName;
    }
    if (data->getFrameCount() == 0) {
        setAnimation(0, animationName, false);
    }
    do {
        update(FrameTime);
        renderAnimationFrame(data);
        data->totalTime += FrameTime;
    } while (!data->isComplete && data->totalTime <= MaxCacheTime &&
             (toFrameIdx == -1 || data->getFrameCount() < static_cast<size_t>(toFrameIdx) + 1));
}

void SkeletonCache::releaseSkeleton() {
    resetAllAnimationData();
    SkeletonAnimation::releaseSkeleton();
}

void SkeletonCache::resetAllAnimationData() {
    for (auto &entry : _animationCaches) {
        entry.second->reset();
    }
}

void SkeletonCache::resetAnimationData(const std::string &animationName) {
    if (AnimationData *data = getAnimationData(animationName)) {
        data->reset();
    }
}

void SkeletonCache::renderAnimationFrame(AnimationData *animationData) {
    FrameData *frame = animationData->buildFrameData(animationData->getFrameCount());
    if (_skeleton == nullptr || _skeleton->getColor().a == 0) {
        return;
    }
    bakeBones(*frame);
    SkeletonDataInfo *info = _dataInfo != nullptr ? _dataInfo.get()
                                                  : SkeletonDataMgr::getInstance()->getSkeletonDataInfo(_uuid);
    if (info == nullptr) {
        return;
    }
    FrameBake bake{*frame, *info};
    forEachActiveSlot([&](spine::Slot &slot) { bakeSlot(bake, slot); });
    if (bake.segmentOpen) {
        bake.closeSegment();
    }
    bake.endColorRun();
}

void SkeletonCache::bakeBones(FrameData &frame) {
    spine::Vector<spine::Bone *> &bones = _skeleton->getBones();
    for (size_t i = 0; i < bones.size(); ++i) {
        const spine::Bone &bone = *bones[i];
        Mat4 *m = frame.buildBoneData(i);
        m->setIdentity();
        m->m[0] = bone.getA();
        m->m[1] = bone.getC();
        m->m[4] = bone.getB();
        m->m[5] = bone.getD();
        m->m[12] = bone.getWorldX();
        m->m[13] = bone.getWorldY();
    }
}

void SkeletonCache::bakeSlot(FrameBake &bake, spine::Slot &slot) {
    BakedSlot baked;
    baked.attachment = slot.getAttachment();
    if (baked.attachment != nullptr && baked.attachment->getRTTI().isExactly(spine::ClippingAttachment::rtti)) {
        // Clipping attachments have no template: their clip starts before the template lookup.
        _clipper->clipStart(slot, static_cast<spine::ClippingAttachment *>(baked.attachment));
        return;
    }
    if (bakedTemplate(bake, slot, baked) && bakedColors(bake, slot, baked) &&
        (!_clipper->isClipping() || clipBaked(bake, baked))) {
        for (size_t i = 0; i < baked.vertexCount; ++i) {
            auto *v = reinterpret_cast<uint8_t *>(baked.out + i * kBakedStrideFloats);
            std::memcpy(v + middleware::VERTEX_COLOR_BYTE, &baked.light, sizeof(baked.light));
            std::memcpy(v + middleware::VERTEX_DARK_COLOR_BYTE, &baked.dark, sizeof(baked.dark));
        }
        if (joinSegment(bake, slot, baked)) {
            bake.frame.vb.move(baked.vertexBytes());
            bake.frame.ib.move(baked.indexBytes());
            bake.segmentIndexCount += baked.indexCount;
            bake.segmentVertexFloats += baked.vertexBytes() / sizeof(float);
        }
    }
    _clipper->clipEnd(slot);
}

bool SkeletonCache::bakedTemplate(FrameBake &bake, spine::Slot &slot, BakedSlot &baked) {
    if (baked.attachment == nullptr) {
        return false;
    }
    baked.vertices = bake.info.findAttachmentVertices(baked.attachment);
    baked.attachmentColor = drawnAttachmentColor(baked.attachment);
    const bool isRegion = baked.attachment->getRTTI().isExactly(spine::RegionAttachment::rtti);
    if (baked.vertices == nullptr || baked.attachmentColor == nullptr || (isRegion && baked.attachmentColor->a == 0) ||
        !bake.info.drawsTexture(*baked.vertices)) {
        return false;
    }
    const middleware::Triangles &triangles = *baked.vertices->_triangles;
    baked.vertexCount = static_cast<size_t>(triangles.vertCount);
    baked.indexCount = static_cast<size_t>(triangles.indexCount);
    if (!reserveBaked(bake, baked)) {
        return false;
    }
    for (size_t i = 0; i < baked.vertexCount; ++i) {
        float *v = baked.out + i * kBakedStrideFloats;
        v[2] = 0;
        v[middleware::VERTEX_UV_FLOAT] = triangles.verts[i].u;
        v[middleware::VERTEX_UV_FLOAT + 1] = triangles.verts[i].v;
    }
    if (baked.indexCount > 0) {
        std::memcpy(baked.indices, triangles.indices, baked.indexBytes());
    }
    computeDrawnPositions(slot, baked.attachment, baked.vertexCount, baked.out, kBakedStrideFloats);
    return true;
}

bool SkeletonCache::reserveBaked(FrameBake &bake, BakedSlot &baked) {
    if (!reserveRoom(bake.frame.vb, baked.vertexBytes()) || !reserveRoom(bake.frame.ib, baked.indexBytes())) {
        return false;
    }
    baked.out = reinterpret_cast<float *>(bake.frame.vb.getCurBuffer());
    baked.indices = reinterpret_cast<uint16_t *>(bake.frame.ib.getCurBuffer());
    return true;
}

bool SkeletonCache::bakedColors(FrameBake &bake, spine::Slot &slot, BakedSlot &baked) {
    const spine::Color &skeletonColor = _skeleton->getColor();
    const spine::Color &attachmentColor = *baked.attachmentColor;
    const spine::Color &slotColor = slot.getColor();
    const float alpha = skeletonColor.a * slotColor.a * attachmentColor.a * 255;
    if (!(alpha > 0)) {
        return false;
    }
    const float red = skeletonColor.r * attachmentColor.r * 255;
    const float green = skeletonColor.g * attachmentColor.g * 255;
    const float blue = skeletonColor.b * attachmentColor.b * 255;
    const FrameBake::Color4 color{red * slotColor.r, green * slotColor.g, blue * slotColor.b, alpha};
    FrameBake::Color4 dark{0, 0, 0, 0};
    if (slot.hasDarkColor()) {
        const spine::Color &d = slot.getDarkColor();
        dark = {red * d.r, green * d.g, blue * d.b, 0};
    }
    baked.light = {roundToByte(color.r), roundToByte(color.g), roundToByte(color.b), roundToByte(color.a)};
    baked.dark = {roundToByte(dark.r), roundToByte(dark.g), roundToByte(dark.b), 0};
    // A new colour starts a run where this slot's vertices begin.
    if (!(color == bake.color) || !(dark == bake.dark)) {
        bake.color = color;
        bake.dark = dark;
        bake.endColorRun();
        ColorData *run = bake.frame.buildColorData(bake.frame.getColorCount());
        run->finalColor = baked.light;
        run->darkColor = baked.dark;
    }
    return true;
}

bool SkeletonCache::clipBaked(FrameBake &bake, BakedSlot &baked) {
    _clipper->clipTriangles(baked.out, baked.indices, baked.indexCount, baked.out + middleware::VERTEX_UV_FLOAT, kBakedStrideFloats);
    spine::Vector<unsigned short> &clippedTriangles = _clipper->getClippedTriangles();
    spine::Vector<float> &clippedVertices = _clipper->getClippedVertices();
    spine::Vector<float> &clippedUVs = _clipper->getClippedUVs();
    if (clippedTriangles.size() == 0) {
        return false;
    }
    baked.vertexCount = clippedVertices.size() / 2;
    baked.indexCount = clippedTriangles.size();
    if (!reserveBaked(bake, baked)) {
        return false;
    }
    std::memcpy(baked.indices, clippedTriangles.buffer(), baked.indexBytes());
    for (size_t i = 0; i < baked.vertexCount; ++i) {
        float *v = baked.out + i * kBakedStrideFloats;
        v[0] = clippedVertices[2 * i];
        v[1] = clippedVertices[2 * i + 1];
        v[2] = 0;
        v[middleware::VERTEX_UV_FLOAT] = clippedUVs[2 * i];
        v[middleware::VERTEX_UV_FLOAT + 1] = clippedUVs[2 * i + 1];
    }
    return true;
}

bool SkeletonCache::joinSegment(FrameBake &bake, spine::Slot &slot, BakedSlot &baked) {
    // Segments split on the texture itself: two textures script gave one index draw apart.
    middleware::Texture2D *texture = baked.vertices->_texture;
    const int blendMode = static_cast<int>(slot.getData().getBlendMode());
    const bool advance = baked.vertexBytes() > 0 && baked.indexBytes() > 0;
    if (bake.segmentOpen && texture == bake.texture && blendMode == bake.blendMode) {
        // Indices count from the segment's first vertex.
        if (advance && bake.segmentVertexFloats >= kBakedStrideFloats) {
            const auto offset = static_cast<uint16_t>(bake.segmentVertexFloats / kBakedStrideFloats);
            for (size_t i = 0; i < baked.indexCount; ++i) {
                baked.indices[i] = static_cast<uint16_t>(baked.indices[i] + offset);
            }
        }
        return advance;
    }
    if (bake.segmentOpen) {
        bake.closeSegment();
    }
    SegmentData *segment = bake.frame.buildSegmentData(bake.segmentCount);
    segment->setTexture(texture);
    segment->blendMode = blendMode;
    bake.segmentOpen = true;
    bake.blendMode = blendMode;
    bake.texture = texture;
    ++bake.segmentCount;
    bake.segmentIndexCount = 0;
    bake.segmentVertexFloats = 0;
    return advance;
}

} // namespace ox
