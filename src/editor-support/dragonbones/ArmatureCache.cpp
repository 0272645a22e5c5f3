#include "editor-support/dragonbones/ArmatureCache.h"

#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "editor-support/dragonbones/OXSlot.h"
#include "editor-support/dragonbones/SlotWalk.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"

namespace dragonBones {

float ArmatureCache::FrameTime = 1.0F / 60.0F;
float ArmatureCache::MaxCacheTime = 120.0F;

namespace {
// Frames are baked in the one-colour format the cached display draws them in.
constexpr std::size_t VERTEX_FLOATS = ox::middleware::VF_XYZUVC;
} // namespace

// What the walk of one frame carries from slot to slot.
struct ArmatureCache::FrameState {
    ox::middleware::Color4B previousColor;
    int previousBlendMode{-1};
    int previousTextureIndex{-1};
    long openSegmentAt{-1}; // index position where the open segment began
    std::size_t segmentIndexCount{0};
    std::size_t segmentVertexFloatCount{0};
    std::size_t segmentCount{0};
    std::size_t colorCount{0};

    void closeSegment(FrameData &frame) const {
        if (openSegmentAt < 0 || segmentCount == 0) {
            return;
        }
        if (SegmentData *segment = frame.buildSegmentData(segmentCount - 1)) {
            segment->indexCount = segmentIndexCount;
            segment->vertexFloatCount = segmentVertexFloatCount;
        }
    }
};

ArmatureCache::ArmatureCache(const std::string &armatureName, const std::string &armatureKey, const std::string &atlasUUID) {
    OXFactory *factory = OXFactory::getFactory();
    _armatureDisplay = factory != nullptr ? factory->buildArmatureDisplay(armatureName, armatureKey, "", atlasUUID) : nullptr;
    if (_armatureDisplay != nullptr) {
        _armatureDisplay->addRef();
    }
}

ArmatureCache::~ArmatureCache() {
    if (_armatureDisplay != nullptr) {
        // The baked armature goes back to the runtime's pool; with the world gone there is none.
        if (OXFactory::isInit()) {
            _armatureDisplay->dispose();
        }
        _armatureDisplay->release();
    }
}

ArmatureCache::AnimationData *ArmatureCache::buildAnimationData(const std::string &animationName) {
    if (_armatureDisplay == nullptr || _armatureDisplay->armature() == nullptr) {
        return nullptr;
    }
    if (AnimationData *cached = getAnimationData(animationName)) {
        return cached;
    }
    Animation *animation = _armatureDisplay->getAnimation();
    if (animation == nullptr || !animation->hasAnimation(animationName)) {
        return nullptr;
    }
    auto data = std::make_unique<AnimationData>();
    data->animationName = animationName;
    return _animationCaches.emplace(animationName, std::move(data)).first->second.get();
}

ArmatureCache::AnimationData *ArmatureCache::getAnimationData(const std::string &animationName) const {
    auto it = _animationCaches.find(animationName);
    return it != _animationCaches.end() ? it->second.get() : nullptr;
}

void ArmatureCache::updateToFrame(const std::string &animationName, int toFrameIndex) {
    AnimationData *data = getAnimationData(animationName);
    if (data == nullptr || data->isComplete || !data->needUpdate(toFrameIndex)) {
        return;
    }
    Armature *armature = _armatureDisplay != nullptr ? _armatureDisplay->armature() : nullptr;
    if (armature == nullptr) {
        return;
    }
    if (_curAnimationName != animationName) {
        // The armature bakes one animation at a time: the one in progress is finished first.
        updateToFrame(_curAnimationName, -1);
        _curAnimationName = animationName;
    }
    Animation *animation = armature->getAnimation();
    if (data->getFrameCount() == 0) {
        animation->play(animationName, 1);
    }
    while (true) {
        armature->advanceTime(FrameTime);
        renderAnimationFrame(data);
        data->totalTime += FrameTime;
        if (animation->isCompleted()) {
            data->isComplete = true;
            return;
        }
        if (data->totalTime > MaxCacheTime) {
            return;
        }
        if (toFrameIndex != -1 && data->getFrameCount() >= static_cast<std::size_t>(toFrameIndex) + 1) {
            return;
        }
    }
}

void ArmatureCache::renderAnimationFrame(AnimationData *animationData) {
    _frameData = animationData->buildFrameData(animationData->getFrameCount());
    FrameState state;
    traverseArmature(_armatureDisplay->armature(), 1.0F, state);
    state.closeSegment(*_frameData);
    if (state.colorCount > 0) {
        _frameData->buildColorData(state.colorCount - 1)->vertexFloatOffset = _frameData->vb.getCurPos() / sizeof(float);
    }
    _frameData = nullptr;
}

void ArmatureCache::traverseArmature(Armature *armature, float parentOpacity, FrameState &state) {
    FrameData &frame = *_frameData;
    auto onArmature = [&frame, &state](Armature *walked) {
        for (Bone *bone : walked->getBones()) {
            boneMatrix(bone->globalTransformMatrix, frame.buildBoneData(frame.getBoneCount())->m);
        }
        state.previousColor = {};
    };
    auto onSlot = [&frame, &state](OXSlot *slot, ox::middleware::Texture2D *texture, float opacity) {
        const int textureIndex = texture->getRealTextureIndex();
        const std::size_t vertexCount = static_cast<std::size_t>(slot->vertexCount);
        const std::size_t vertexBytes = vertexCount * sizeof(OXSlot::Vertex);
        frame.vb.reserve(vertexBytes);
        const int blendMode = static_cast<int>(slot->_blendMode);
        // A segment's indices are 16-bit and relative to its first vertex: one that would pass a
        // mesh buffer's vertices starts anew.
        const bool segmentFull =
            state.segmentVertexFloatCount / VERTEX_FLOATS + vertexCount > ox::middleware::MeshBuffer::DEFAULT_MAX_VERTICES;
        if (textureIndex != state.previousTextureIndex || blendMode != state.previousBlendMode || segmentFull) {
            state.closeSegment(frame);
            SegmentData *segment = frame.buildSegmentData(state.segmentCount);
            segment->setTexture(texture);
            segment->blendMode = blendMode;
            state.openSegmentAt = static_cast<long>(frame.ib.getCurPos() / ox::middleware::INDEX_BYTES);
            state.previousBlendMode = blendMode;
            state.previousTextureIndex = textureIndex;
            state.segmentIndexCount = 0;
            state.segmentVertexFloatCount = 0;
            ++state.segmentCount;
        }
        const ox::middleware::Color4B color{slot->color.r, slot->color.g, slot->color.b,
                                            colorChannel(slot->color.a * opacity)};
        if (!(color == state.previousColor)) {
            state.previousColor = color;
            if (state.colorCount > 0) {
                frame.buildColorData(state.colorCount - 1)->vertexFloatOffset = frame.vb.getCurPos() / sizeof(float);
            }
            frame.buildColorData(state.colorCount++)->color = color;
        }
        slot->fillWorldVertices(slot->worldMatrix, color);
        if (!frame.vb.checkSpace(vertexBytes)) {
            return;
        }
        frame.vb.writeBytes(slot->worldVertices.get(), vertexBytes);
        const std::size_t indexCount = static_cast<std::size_t>(slot->indexCount);
        writeRebasedIndices(frame.ib, slot->indices.get(), indexCount, state.segmentVertexFloatCount / VERTEX_FLOATS);
        state.segmentIndexCount += indexCount;
        state.segmentVertexFloatCount += vertexCount * VERTEX_FLOATS;
    };
    walkDrawnSlots(armature, parentOpacity, onArmature, onSlot);
}

void ArmatureCache::resetAllAnimationData() {
    for (auto &entry : _animationCaches) {
        entry.second->reset();
    }
}

void ArmatureCache::resetAnimationData(const std::string &animationName) {
    if (AnimationData *data = getAnimationData(animationName)) {
        data->reset();
    }
}

} // namespace dragonBones
