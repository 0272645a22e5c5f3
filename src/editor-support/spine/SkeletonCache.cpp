#include "editor-support/spine/SkeletonCache.h"

#include <cmath>
#include <cstring>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/AttachmentVertices.h"
#include "editor-support/spine/SkeletonDrawSupport.h"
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

constexpr size_t kStride = 28;
constexpr size_t kStrideFloats = 7;

// Nearest, halves away from zero, then into a byte.
uint8_t roundToByte(float value) {
    if (!(value > 0)) {
        return 0;
    }
    return value >= 255 ? 255 : static_cast<uint8_t>(std::lround(value));
}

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

// Room for n more bytes at the write position; false when the buffer cannot grow that far.
bool reserveRoom(middleware::IOBuffer &buffer, size_t n) {
    buffer.reserve(n);
    if (buffer.getCapacity() < buffer.getCurPos() + n) {
        buffer.setOutRange(true);
        return false;
    }
    return true;
}

struct Color4 {
    float r, g, b, a;
    bool operator==(const Color4 &) const = default;
};

} // namespace

SkeletonCache::SegmentData::~SegmentData() { setTexture(nullptr); }

void SkeletonCache::SegmentData::setTexture(middleware::Texture2D *texture) {
    if (texture != nullptr) {
        texture->addRef();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
}

Mat4 *SkeletonCache::FrameData::buildBoneData(size_t index) { return buildEntry(_bones, index); }
SkeletonCache::ColorData *SkeletonCache::FrameData::buildColorData(size_t index) { return buildEntry(_colors, index); }
SkeletonCache::SegmentData *SkeletonCache::FrameData::buildSegmentData(size_t index) {
    return buildEntry(_segments, index);
}

void SkeletonCache::AnimationData::reset() {
    _frames.clear();
    _isComplete = false;
    _totalTime = 0;
}

bool SkeletonCache::AnimationData::needUpdate(int toFrameIdx) const {
    if (_isComplete || _totalTime > MaxCacheTime) {
        return false;
    }
    return toFrameIdx == -1 || _frames.size() < static_cast<size_t>(toFrameIdx) + 1;
}

SkeletonCache::FrameData *SkeletonCache::AnimationData::buildFrameData(size_t index) {
    return buildEntry(_frames, index);
}

SkeletonCache::FrameData *SkeletonCache::AnimationData::getFrameData(size_t index) const {
    return index < _frames.size() ? _frames[index].get() : nullptr;
}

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
            data->_isComplete = true;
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
    data->_animationName = animationName;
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
        data->_totalTime += FrameTime;
    } while (!data->_isComplete && data->_totalTime <= MaxCacheTime &&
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
    spine::Vector<spine::Bone *> &bones = _skeleton->getBones();
    for (size_t i = 0; i < bones.size(); ++i) {
        const spine::Bone &bone = *bones[i];
        Mat4 *m = frame->buildBoneData(i);
        m->setIdentity();
        m->m[0] = bone.getA();
        m->m[1] = bone.getC();
        m->m[4] = bone.getB();
        m->m[5] = bone.getD();
        m->m[12] = bone.getWorldX();
        m->m[13] = bone.getWorldY();
    }
    SkeletonDataInfo *info = _dataInfo != nullptr ? _dataInfo.get()
                                                  : SkeletonDataMgr::getInstance()->getSkeletonDataInfo(_uuid);
    if (info == nullptr) {
        return;
    }

    middleware::IOBuffer &vb = frame->vb;
    middleware::IOBuffer &ib = frame->ib;
    Color4 prevColor{-1, -1, -1, -1};
    Color4 prevDark{-1, -1, -1, -1};
    middleware::Texture2D *prevTexture = nullptr;
    int prevBlendMode = -1;
    bool segmentOpen = false;
    size_t segmentCount = 0;
    int32_t segmentIndexCount = 0;
    int32_t segmentVertexFloats = 0;
    auto closeSegment = [&]() {
        if (SegmentData *segment = frame->buildSegmentData(segmentCount - 1)) {
            segment->indexCount = segmentIndexCount;
            segment->vertexFloatCount = segmentVertexFloats;
        }
    };
    const spine::Color &skeletonColor = _skeleton->getColor();

    spine::Vector<spine::Slot *> &drawOrder = _skeleton->getDrawOrder();
    for (size_t s = 0; s < drawOrder.size(); ++s) {
        spine::Slot *slot = drawOrder[s];
        if (!slot->getBone().isActive()) {
            continue;
        }
        spine::Attachment *attachment = slot->getAttachment();
        if (attachment == nullptr) {
            _clipper->clipEnd(*slot);
            continue;
        }
        const spine::RTTI &type = attachment->getRTTI();
        // Clipping attachments have no template: their clip starts before the template lookup.
        if (type.isExactly(spine::ClippingAttachment::rtti)) {
            _clipper->clipStart(*slot, static_cast<spine::ClippingAttachment *>(attachment));
            continue;
        }
        AttachmentVertices *vertices = info->findAttachmentVertices(attachment);
        const spine::Color *drawnColor = drawnAttachmentColor(attachment);
        const bool isRegion = type.isExactly(spine::RegionAttachment::rtti);
        if (vertices == nullptr || drawnColor == nullptr || (isRegion && drawnColor->a == 0) ||
            !info->drawsTexture(*vertices)) {
            _clipper->clipEnd(*slot);
            continue;
        }
        const spine::Color &attachmentColor = *drawnColor;
        const middleware::Triangles &triangles = *vertices->_triangles;
        size_t vertexCount = static_cast<size_t>(triangles.vertCount);
        size_t indexCount = static_cast<size_t>(triangles.indexCount);
        size_t vertexBytes = vertexCount * kStride;
        size_t indexBytes = indexCount * 2;
        if (!reserveRoom(vb, vertexBytes) || !reserveRoom(ib, indexBytes)) {
            _clipper->clipEnd(*slot);
            continue;
        }
        auto *out = reinterpret_cast<float *>(vb.getCurBuffer());
        auto *indices = reinterpret_cast<uint16_t *>(ib.getCurBuffer());
        for (size_t i = 0; i < vertexCount; ++i) {
            out[i * kStrideFloats + 2] = 0;
            out[i * kStrideFloats + 3] = triangles.verts[i].u;
            out[i * kStrideFloats + 4] = triangles.verts[i].v;
        }
        if (indexBytes > 0) {
            std::memcpy(indices, triangles.indices, indexBytes);
        }
        computeDrawnPositions(*slot, attachment, vertexCount, out, kStrideFloats);

        const spine::Color &slotColor = slot->getColor();
        const float alpha = skeletonColor.a * slotColor.a * attachmentColor.a * 255;
        if (!(alpha > 0)) {
            _clipper->clipEnd(*slot);
            continue;
        }
        const float red = skeletonColor.r * attachmentColor.r * 255;
        const float green = skeletonColor.g * attachmentColor.g * 255;
        const float blue = skeletonColor.b * attachmentColor.b * 255;
        const Color4 color{red * slotColor.r, green * slotColor.g, blue * slotColor.b, alpha};
        Color4 dark{0, 0, 0, 0};
        if (slot->hasDarkColor()) {
            const spine::Color &d = slot->getDarkColor();
            dark = {red * d.r, green * d.g, blue * d.b, 0};
        }
        const middleware::Color4B light{roundToByte(color.r), roundToByte(color.g), roundToByte(color.b),
                                        roundToByte(color.a)};
        const middleware::Color4B darkBytes{roundToByte(dark.r), roundToByte(dark.g), roundToByte(dark.b), 0};
        if (!(color == prevColor) || !(dark == prevDark)) {
            prevColor = color;
            prevDark = dark;
            const size_t colorCount = frame->getColorCount();
            if (colorCount > 0) {
                frame->buildColorData(colorCount - 1)->vertexFloatOffset = vb.getCurPos() / 4;
            }
            ColorData *run = frame->buildColorData(colorCount);
            run->finalColor = light;
            run->darkColor = darkBytes;
        }

        if (_clipper->isClipping()) {
            _clipper->clipTriangles(out, indices, indexCount, out + 3, kStrideFloats);
            spine::Vector<unsigned short> &clippedTriangles = _clipper->getClippedTriangles();
            spine::Vector<float> &clippedVertices = _clipper->getClippedVertices();
            spine::Vector<float> &clippedUVs = _clipper->getClippedUVs();
            if (clippedTriangles.size() == 0) {
                _clipper->clipEnd(*slot);
                continue;
            }
            vertexCount = clippedVertices.size() / 2;
            indexCount = clippedTriangles.size();
            vertexBytes = vertexCount * kStride;
            indexBytes = indexCount * 2;
            if (!reserveRoom(vb, vertexBytes) || !reserveRoom(ib, indexBytes)) {
                _clipper->clipEnd(*slot);
                continue;
            }
            out = reinterpret_cast<float *>(vb.getCurBuffer());
            indices = reinterpret_cast<uint16_t *>(ib.getCurBuffer());
            std::memcpy(indices, clippedTriangles.buffer(), indexBytes);
            for (size_t i = 0; i < vertexCount; ++i) {
                float *v = out + i * kStrideFloats;
                v[0] = clippedVertices[2 * i];
                v[1] = clippedVertices[2 * i + 1];
                v[2] = 0;
                v[3] = clippedUVs[2 * i];
                v[4] = clippedUVs[2 * i + 1];
            }
        }
        for (size_t i = 0; i < vertexCount; ++i) {
            auto *v = reinterpret_cast<uint8_t *>(out + i * kStrideFloats);
            std::memcpy(v + 20, &light, 4);
            std::memcpy(v + 24, &darkBytes, 4);
        }

        // Segments split on the texture itself: two textures script gave one index draw apart.
        middleware::Texture2D *texture = vertices->_texture;
        const int blendMode = static_cast<int>(slot->getData().getBlendMode());
        const bool advance = vertexBytes > 0 && indexBytes > 0;
        if (segmentOpen && texture == prevTexture && blendMode == prevBlendMode) {
            if (!advance) {
                _clipper->clipEnd(*slot);
                continue;
            }
            if (segmentVertexFloats >= static_cast<int32_t>(kStrideFloats)) {
                const auto offset = static_cast<uint16_t>(segmentVertexFloats / kStrideFloats);
                for (size_t i = 0; i < indexCount; ++i) {
                    indices[i] = static_cast<uint16_t>(indices[i] + offset);
                }
            }
        } else {
            if (segmentOpen) {
                closeSegment();
            }
            SegmentData *segment = frame->buildSegmentData(segmentCount);
            segment->setTexture(texture);
            segment->blendMode = blendMode;
            segmentOpen = true;
            prevBlendMode = blendMode;
            prevTexture = texture;
            ++segmentCount;
            segmentIndexCount = 0;
            segmentVertexFloats = 0;
            if (!advance) {
                _clipper->clipEnd(*slot);
                continue;
            }
        }
        vb.move(vertexBytes);
        ib.move(indexBytes);
        segmentIndexCount += static_cast<int32_t>(indexBytes / 2);
        segmentVertexFloats += static_cast<int32_t>(vertexBytes / 4);
        _clipper->clipEnd(*slot);
    }
    _clipper->clipEnd();
    if (segmentOpen) {
        closeSegment();
    }
    if (frame->getColorCount() > 0) {
        frame->buildColorData(frame->getColorCount() - 1)->vertexFloatOffset = vb.getCurPos() / 4;
    }
}

} // namespace ox
