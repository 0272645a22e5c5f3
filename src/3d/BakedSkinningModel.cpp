#include "3d/BakedSkinningModel.h"

#include <algorithm>
#include <cmath>

#include "3d/MorphTextures.h"
#include "base/Log.h"
#include "core/assets/Mesh.h"
#include "core/assets/Skeleton.h"
#include "core/scene-graph/Node.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"
#include "scene/SubModel.h"

namespace ox {

namespace {

constexpr uint32_t INFO_BYTES = 16;

const std::vector<scene::IMacroPatch> &bakedPatches() {
    static const std::vector<scene::IMacroPatch> patches{{"OX_USE_SKINNING", true}, {"OX_USE_BAKED_ANIMATION", true}};
    return patches;
}

// The instanced view at index of the sub-model, or null.
TypedArray *instancedView(scene::SubModel &subModel, int32_t index) {
    auto &views = subModel.getInstancedAttributeBlock().views;
    if (index < 0 || static_cast<size_t>(index) >= views.size()) return nullptr;
    return &views[index];
}

} // namespace

BakedSkinningModel::BakedSkinningModel() { type = 2; }

BakedSkinningModel::~BakedSkinningModel() = default;

void BakedSkinningModel::bindSkeleton(Skeleton *skeleton, Node *skinningRoot, Mesh *mesh) {
    _skeleton = skeleton;
    _mesh = mesh;
    if (!skeleton || !skinningRoot || !mesh) return;
    setTransform(skinningRoot);
    if (_jointTextureInfoBuffer || !device) return;
    gfx::BufferInfo info;
    info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
    info.memUsage = gfx::MemoryUsageBit::DEVICE;
    // Before the pipeline sized the skinning block the info's own 16 bytes still need room.
    info.size = std::max(pipeline::UBOSkinning::size, INFO_BYTES);
    info.stride = info.size;
    _jointTextureInfoBuffer = device->createBuffer(info);
}

void BakedSkinningModel::syncAnimInfoForJS(gfx::Buffer *buffer, Float32Array data, Uint8Array dirty) {
    OX_FAIL_IF(data.byteLength() < sizeof(float) || !data.data() || dirty.byteLength() == 0 || !dirty.data(), ,
               "BakedSkinningModel: animation info needs a frame (4 bytes) and a dirty byte; ignored");
    _animInfoBuffer = buffer;
    _animInfoData = std::move(data);
    _animInfoDirty = std::move(dirty);
}

std::optional<float> BakedSkinningModel::currentFrame() const {
    if (_animInfoData.byteLength() < sizeof(float) || !_animInfoData.data()) return std::nullopt;
    return _animInfoData.data()[0];
}

void BakedSkinningModel::setModelBounds(const geometry::AABB &box) {
    if (!modelBounds) modelBounds = new geometry::AABB();
    modelBounds->valid = true;
    modelBounds->center = box.center;
    modelBounds->halfExtents = box.halfExtents;
}

void BakedSkinningModel::updateModelBounds(const geometry::AABB *box) {
    if (box) setModelBounds(*box);
}

void BakedSkinningModel::syncDataForJS(const BoundsInfo &boundsInfo, const std::optional<geometry::AABB> &bounds,
                                       float x, float y, float z, float w, gfx::Texture *texture,
                                       Float32Array animInfo) {
    _boundsInfo = boundsInfo;
    if (bounds) {
        setModelBounds(*bounds);
    } else {
        modelBounds = nullptr;
    }
    _jointTextureInfo = {x, y, z, w};
    if (animInfo.byteLength() >= sizeof(float) && animInfo.data()) {
        _animInfoData = std::move(animInfo);
    } else {
        OX_LOGW("BakedSkinningModel: an animation info without a frame is not taken");
    }
    auto handle = std::make_unique<IJointTextureHandle>();
    handle->texture = texture;
    _jointTexture = std::move(handle);
    updateInstancedJointTextureInfo();
    if (_jointTextureInfoBuffer) _jointTextureInfoBuffer->update(_jointTextureInfo.data(), INFO_BYTES);
    bindJointTextureToSubModels();
}

void BakedSkinningModel::bindJointTextureToSubModels() {
    gfx::Texture *texture = _jointTexture ? _jointTexture->texture.get() : nullptr;
    if (!texture) return;
    for (const auto &subModel : subModels) {
        gfx::DescriptorSet *set = subModel ? subModel->getDescriptorSet() : nullptr;
        if (set) set->bindTexture(7, texture, 0);
    }
}

void BakedSkinningModel::applyJointTexture(IJointTextureHandle *handle) {
    if (handle != _jointTexture.get()) _jointTexture.reset(handle);
    if (!handle) return;
    const float width = handle->texture ? static_cast<float>(handle->texture->getWidth()) : 0.0F;
    const float joints = _skeleton ? static_cast<float>(_skeleton->getJoints().size()) : 0.0F;
    _jointTextureInfo = {width, joints, static_cast<float>(handle->pixelOffset) + 0.1F, width > 0 ? 1.0F / width : 0.0F};
    updateInstancedJointTextureInfo();
    if (_jointTextureInfoBuffer) _jointTextureInfoBuffer->update(_jointTextureInfo.data(), INFO_BYTES);
    bindJointTextureToSubModels();
}

void BakedSkinningModel::updateInstancedJointTextureInfo() {
    if (subModels.empty() || _instAnimInfoIdx < 0) return;
    const float frame = currentFrame().value_or(0.0F);
    for (const auto &subModel : subModels) {
        TypedArray *view = subModel ? instancedView(*subModel, _instAnimInfoIdx) : nullptr;
        if (!view) continue;
        setTypedArrayValue(*view, 0, frame);
        setTypedArrayValue(*view, 1, _jointTextureInfo[1]);
        setTypedArrayValue(*view, 2, _jointTextureInfo[2]);
    }
}

void BakedSkinningModel::updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes,
                                                   scene::SubModel *subModel) {
    MorphModel::updateInstancedAttributes(attributes, subModel);
    _instAnimInfoIdx = subModel ? subModel->getInstancedAttributeIndex("a_jointAnimInfo") : -1;
    updateInstancedJointTextureInfo();
}

void BakedSkinningModel::updateUBOs(uint32_t stamp) {
    MorphModel::updateUBOs(stamp);
    if (subModels.empty()) return;
    const std::optional<float> frame = currentFrame();
    if (_instAnimInfoIdx >= 0) {
        for (const auto &subModel : subModels) {
            TypedArray *view = subModel ? instancedView(*subModel, _instAnimInfoIdx) : nullptr;
            if (view && frame) setTypedArrayValue(*view, 0, *frame);
        }
        return;
    }
    uint8_t *dirty = _animInfoDirty.data();
    if (!dirty || _animInfoDirty.byteLength() == 0 || *dirty == 0 || !_animInfoBuffer || !frame) return;
    const uint32_t size = std::min(_animInfoData.byteLength(), _animInfoBuffer->getSize());
    _animInfoBuffer->update(_animInfoData.data(), size);
    *dirty = 0;
}

void BakedSkinningModel::updateTransform(uint32_t stamp) {
    MorphModel::updateTransform(stamp);
    if (!_uploadedAnim || _boundsInfo.empty()) return;
    const std::optional<float> value = currentFrame();
    if (!value || !std::isfinite(*value)) return;
    // Nearest frame, halves away from zero; a frame that rounds below 0 names none.
    const double frame = std::round(static_cast<double>(*value));
    if (frame < 0 || frame >= static_cast<double>(_boundsInfo.size())) return;
    const std::optional<geometry::AABB> &entry = _boundsInfo[static_cast<size_t>(frame)];
    if (!entry || !worldBounds || !transform) return;
    entry->transform(transform->getWorldMatrix(), worldBounds);
    worldBoundsDirty = true;
}

std::vector<scene::IMacroPatch> BakedSkinningModel::getMacroPatches(uint32_t subModelIndex) {
    std::vector<scene::IMacroPatch> patches = MorphModel::getMacroPatches(subModelIndex);
    patches.insert(patches.end(), bakedPatches().begin(), bakedPatches().end());
    return patches;
}

void BakedSkinningModel::updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *descriptorSet) {
    MorphModel::updateLocalDescriptors(subModelIndex, descriptorSet);
    if (!descriptorSet) return;
    if (_jointTextureInfoBuffer) descriptorSet->bindBuffer(3, _jointTextureInfoBuffer, 0);
    if (_animInfoBuffer) descriptorSet->bindBuffer(2, _animInfoBuffer, 0);
    gfx::Texture *texture = _jointTexture ? _jointTexture->texture.get() : nullptr;
    if (!texture || !device) return;
    gfx::Sampler *sampler = device->getSampler(jointTextureSamplerInfo());
    descriptorSet->bindTexture(7, texture, 0);
    descriptorSet->bindSampler(7, sampler, 0);
}

void BakedSkinningModel::destroy() {
    _boundsInfo.clear();
    if (_jointTextureInfoBuffer) _jointTextureInfoBuffer->destroy();
    _jointTextureInfoBuffer = nullptr;
    _jointTexture.reset();
    applyJointTexture(nullptr);
    MorphModel::destroy();
}

} // namespace ox
