#include "3d/SkinningModel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "3d/MorphTextures.h"
#include "base/Debug.h"
#include "base/Log.h"
#include "core/assets/Mesh.h"
#include "core/assets/RenderingSubMesh.h"
#include "core/assets/Skeleton.h"
#include "core/scene-graph/Node.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox {

namespace {

const std::vector<scene::IMacroPatch> &uniformPatches() {
    static const std::vector<scene::IMacroPatch> patches{{"OX_USE_SKINNING", true},
                                                        {"OX_USE_REAL_TIME_JOINT_TEXTURE", false}};
    return patches;
}

const std::vector<scene::IMacroPatch> &texturePatches() {
    static const std::vector<scene::IMacroPatch> patches{{"OX_USE_SKINNING", true},
                                                        {"OX_USE_REAL_TIME_JOINT_TEXTURE", true}};
    return patches;
}

constexpr uint32_t FLOATS_PER_JOINT = 12;

uint32_t jointCapacity() { return pipeline::SkinningJointCapacity::jointUniformCapacity; }

void destroyBuffers(std::vector<IntrusivePtr<gfx::Buffer>> &buffers) {
    for (const auto &buffer : buffers) {
        if (buffer) buffer->destroy();
    }
    buffers.clear();
}

constexpr size_t PREFETCH_AHEAD = 4;

// The lines the joint walk reads: the transform's state, the node's changed flags (among its
// first fields) and its local rotation, position and scale.
void prefetchJoint(const SkinningModel::JointInfo &joint) {
    __builtin_prefetch(joint.transform.get());
    const Node *node = joint.target.get();
    const char *base = reinterpret_cast<const char *>(node);
    __builtin_prefetch(base + 64);
    __builtin_prefetch(&node->getPosition());
    __builtin_prefetch(&node->getRotation());
}

} // namespace

SkinningModel::RealTimeJointTexture::~RealTimeJointTexture() {
    for (const auto &texture : textures) {
        if (texture) texture->destroy();
    }
}

SkinningModel::SkinningModel() { type = 1; }

SkinningModel::~SkinningModel() { releaseData(); }

void SkinningModel::destroy() {
    bindSkeleton(nullptr, nullptr, nullptr);
    releaseData();
    MorphModel::destroy();
}

void SkinningModel::releaseData() {
    _dataArrays.clear();
    _realTimeJointTexture.reset();
    destroyBuffers(_buffers);
}

uint32_t SkinningModel::slotCapacity() const { return _realTimeTextureMode ? TEXTURE_JOINT_SLOTS : jointCapacity(); }

void SkinningModel::bindSkeleton(Skeleton *skeleton, Node *skinningRoot, Mesh *mesh) {
    for (const JointInfo &joint : _joints) deleteTransform(joint.target, transform);
    _bufferIndices.clear();
    _joints.clear();
    _slots.clear();
    if (!skeleton || !skinningRoot || !mesh) return;

    const std::vector<std::string> &paths = skeleton->getJoints();
    const std::vector<Mat4> &bindposes = skeleton->getBindposes();
    _realTimeTextureMode = paths.size() > jointCapacity();
    setTransform(skinningRoot);
    const Mesh::BoundsList bounds = mesh->getBoneSpaceBounds(skeleton);
    const auto &jointMaps = mesh->getStruct().jointMaps;
    const bool mapped = jointMaps && !jointMaps->empty();
    ensureEnoughBuffers(mapped ? static_cast<uint32_t>(jointMaps->size()) : 1U);
    _bufferIndices = mesh->getJointBufferIndices();
    initRealTimeJointTexture();

    const uint32_t capacity = slotCapacity();
    uint32_t firstUnwritten = std::numeric_limits<uint32_t>::max();
    const auto place = [&](JointInfo &joint, uint32_t buffer, uint32_t index) {
        if (index >= capacity) {
            firstUnwritten = std::min(firstUnwritten, index);
            return;
        }
        _slots.push_back({buffer, index});
        ++joint.slotCount;
    };
    for (uint32_t i = 0; i < paths.size(); ++i) {
        Node *target = skinningRoot->getChildByPath(paths[i]);
        if (i >= bounds.size() || !bounds[i] || !target || i >= bindposes.size()) continue;
        JointInfo joint;
        joint.boundCenter = bounds[i]->center;
        joint.boundHalfExtents = bounds[i]->halfExtents;
        joint.target = target;
        joint.bindpose = bindposes[i];
        joint.transform = getTransform(target, skinningRoot);
        joint.firstSlot = static_cast<uint32_t>(_slots.size());
        if (mapped) {
            for (uint32_t j = 0; j < jointMaps->size(); ++j) {
                const auto &map = (*jointMaps)[j];
                const auto at = std::find(map.begin(), map.end(), i);
                if (at != map.end()) place(joint, j, static_cast<uint32_t>(at - map.begin()));
            }
        } else {
            place(joint, 0, i);
        }
        _joints.push_back(std::move(joint));
    }
    if (firstUnwritten != std::numeric_limits<uint32_t>::max()) {
        OX_LOGW("SkinningModel %s: joint slot %u and later are past the %u slots of a joint buffer and not written",
                node ? node->getName().c_str() : "", firstUnwritten, capacity);
    }
}

void SkinningModel::ensureEnoughBuffers(uint32_t count) {
    destroyBuffers(_buffers);
    _dataArrays.clear();
    _dataArrays.resize(count);
    const uint32_t capacity = jointCapacity();
    for (uint32_t i = 0; i < count; ++i) {
        if (_realTimeTextureMode) {
            _dataArrays[i].assign(TEXTURE_DATA_BYTES / sizeof(float), 0.0F);
            continue;
        }
        _dataArrays[i].assign(size_t{capacity} * FLOATS_PER_JOINT, 0.0F);
        if (!device) continue;
        gfx::BufferInfo info;
        info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
        info.memUsage = gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST;
        info.size = capacity * FLOATS_PER_JOINT * sizeof(float);
        info.stride = info.size;
        _buffers.emplace_back(device->createBuffer(info));
    }
}

void SkinningModel::initRealTimeJointTexture() {
    _realTimeJointTexture.reset();
    if (!_realTimeTextureMode || !device) return;
    auto record = std::make_unique<RealTimeJointTexture>();
    const bool floats = samplesFloatTextures(device);
    gfx::TextureInfo info;
    info.type = gfx::TextureType::TEX2D;
    info.usage = static_cast<gfx::TextureUsageBit>(0xF);
    info.format = floats ? gfx::Format::RGBA32F : gfx::Format::RGBA8;
    info.width = floats ? TEXTURE_JOINT_SLOTS : TEXTURE_JOINT_SLOTS * 4;
    info.height = 3;
    for (size_t i = 0; i < _dataArrays.size(); ++i) record->textures.emplace_back(device->createTexture(info));
    record->staging.resize(TEXTURE_DATA_BYTES);
    _realTimeJointTexture = std::move(record);
}

std::vector<gfx::Texture *> SkinningModel::getRealTimeJointTextures() const {
    std::vector<gfx::Texture *> textures;
    if (_realTimeJointTexture) {
        for (const auto &texture : _realTimeJointTexture->textures) textures.push_back(texture);
    }
    return textures;
}

void SkinningModel::updateTransform(uint32_t stamp) {
    Node *root = transform;
    if (!root) return;
    if (root->getChangedFlags() != 0 || root->sharedBlock().transformFlags != 0) {
        root->updateWorldTransform();
        localDataUpdated = true;
    }
    // Without a joint there is no box to follow: the bounds keep their value.
    if (_joints.empty()) return;
    constexpr float INF = std::numeric_limits<float>::infinity();
    Vec3 minPos{INF, INF, INF};
    Vec3 maxPos{-INF, -INF, -INF};
    const JointWalk walk; // each moved joint is computed once, whatever hangs below it
    for (size_t i = 0; i < _joints.size(); ++i) {
        // Joint nodes and their transforms lie wherever they were allocated: ask for the next
        // ones early, as the walk waits on little else.
        if (i + PREFETCH_AHEAD < _joints.size()) prefetchJoint(_joints[i + PREFETCH_AHEAD]);
        JointInfo &joint = _joints[i];
        joint.world = getWorldMatrix(joint.transform, static_cast<int32_t>(stamp));
        Vec3 center;
        Vec3 extent;
        Vec3::transformMat4(joint.boundCenter, joint.world, &center);
        geometry::AABB::transformExtentM4(&extent, joint.boundHalfExtents, joint.world);
        minPos.set(std::min(minPos.x, center.x - extent.x), std::min(minPos.y, center.y - extent.y),
                   std::min(minPos.z, center.z - extent.z));
        maxPos.set(std::max(maxPos.x, center.x + extent.x), std::max(maxPos.y, center.y + extent.y),
                   std::max(maxPos.z, center.z + extent.z));
    }
    if (!modelBounds || !modelBounds->valid || !worldBounds) return;
    geometry::AABB::fromPoints(minPos, maxPos, modelBounds);
    modelBounds->transform(root->getWorldMatrix(), worldBounds);
    worldBoundsDirty = true;
}

void SkinningModel::uploadJointData(uint32_t base, const Mat4 &mat, float *data) {
    const float *m = mat.m;
    const float packed[FLOATS_PER_JOINT] = {m[0], m[1], m[2], m[12], m[4], m[5], m[6], m[13], m[8], m[9], m[10], m[14]};
    std::copy(std::begin(packed), std::end(packed), data + base);
}

void SkinningModel::updateUBOs(uint32_t stamp) {
    MorphModel::updateUBOs(stamp);
    for (const JointInfo &joint : _joints) {
        Mat4 mat;
        Mat4::multiply(joint.world, joint.bindpose, &mat);
        for (uint32_t k = joint.firstSlot; k < joint.firstSlot + joint.slotCount; ++k) {
            uploadJointData(_slots[k].index * FLOATS_PER_JOINT, mat, _dataArrays[_slots[k].buffer].data());
        }
    }
    if (_realTimeTextureMode) {
        updateRealTimeJointTextureBuffer();
        return;
    }
    for (size_t i = 0; i < _buffers.size(); ++i) {
        if (_buffers[i]) _buffers[i]->update(_dataArrays[i].data(), _buffers[i]->getSize());
    }
}

void SkinningModel::updateRealTimeJointTextureBuffer() {
    if (!_realTimeJointTexture || !device) return;
    uint8_t *staging = _realTimeJointTexture->staging.data();
    const auto &textures = _realTimeJointTexture->textures;
    for (size_t i = 0; i < textures.size() && i < _dataArrays.size(); ++i) {
        if (!textures[i]) continue;
        const float *data = _dataArrays[i].data();
        for (uint32_t slot = 0; slot < TEXTURE_JOINT_SLOTS; ++slot) {
            for (uint32_t row = 0; row < 3; ++row) {
                std::memcpy(staging + row * TEXTURE_ROW_BYTES + slot * 16, data + slot * FLOATS_PER_JOINT + row * 4, 16);
            }
        }
        const uint32_t width = textures[i]->getWidth();
        gfx::BufferTextureCopy region;
        region.buffOffset = 0;
        region.buffStride = width;
        region.buffTexHeight = 3;
        region.texOffset = {0, 0, 0};
        region.texExtent = {width, 3, 1};
        region.texSubres = {0, 0, 1};
        const uint8_t *source = staging;
        device->copyBuffersToTexture(&source, textures[i], &region, 1);
    }
}

void SkinningModel::initSubModel(uint32_t index, RenderingSubMesh *subMesh, Material *material) {
    if (!subMesh) {
        MorphModel::initSubModel(index, subMesh, material);
        return;
    }
    const std::vector<gfx::Buffer *> original = subMesh->iaInfo().vertexBuffers;
    std::vector<gfx::Buffer *> mapped;
    for (const auto &buffer : subMesh->getJointMappedBuffers()) mapped.push_back(buffer);
    subMesh->setIaVertexBuffers(mapped);
    MorphModel::initSubModel(index, subMesh, material);
    subMesh->setIaVertexBuffers(original);
}

std::vector<scene::IMacroPatch> SkinningModel::getMacroPatches(uint32_t subModelIndex) {
    std::vector<scene::IMacroPatch> patches = _realTimeTextureMode ? texturePatches() : uniformPatches();
    const std::vector<scene::IMacroPatch> morph = MorphModel::getMacroPatches(subModelIndex);
    patches.insert(patches.end(), morph.begin(), morph.end());
    return patches;
}

int32_t SkinningModel::bufferIndexOf(uint32_t subModelIndex) const {
    if (subModelIndex >= _bufferIndices.size()) return -1;
    return _bufferIndices[subModelIndex];
}

void SkinningModel::updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *descriptorSet) {
    MorphModel::updateLocalDescriptors(subModelIndex, descriptorSet);
    const int32_t buffer = bufferIndexOf(subModelIndex);
    if (buffer < 0 || !descriptorSet) return;
    const auto b = static_cast<uint32_t>(buffer);
    if (_realTimeTextureMode) {
        bindRealTimeJointTexture(b, descriptorSet);
    } else if (b < _buffers.size() && _buffers[b]) {
        descriptorSet->bindBuffer(3, _buffers[b], 0);
    }
}

void SkinningModel::bindRealTimeJointTexture(uint32_t bufferIndex, gfx::DescriptorSet *descriptorSet) {
    if (!_realTimeJointTexture || bufferIndex >= _realTimeJointTexture->textures.size()) return;
    gfx::Texture *texture = _realTimeJointTexture->textures[bufferIndex];
    if (!texture || !device) return;
    gfx::Sampler *sampler = device->getSampler(jointTextureSamplerInfo());
    descriptorSet->bindTexture(7, texture, 0);
    descriptorSet->bindSampler(7, sampler, 0);
}

void SkinningModel::updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes,
                                              scene::SubModel *subModel) {
    scene::Pass *pass = subModel ? subModel->getPass(0) : nullptr;
    if (pass && pass->getBatchingScheme() != 0) {
        const char *name = node ? node->getName().c_str() : "";
        debug::warnID(3936, name);
        OX_LOGW("pass batchingScheme is none, %s", name);
    }
    MorphModel::updateInstancedAttributes(attributes, subModel);
}

} // namespace ox
