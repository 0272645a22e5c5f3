#include "scene/Model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "core/Root.h"
#include "core/assets/BuiltinResMgr.h"
#include "core/assets/Texture2D.h"
#include "core/assets/TextureCube.h"
#include "core/scene-graph/Scene.h"
#include "gi/light-probe/LightProbe.h"
#include "gi/light-probe/SH.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "scene/Material.h"
#include "scene/Octree.h"
#include "scene/SubModel.h"

namespace ox::scene {

namespace {

// Descriptor bindings of the local set the model writes.
constexpr uint32_t BINDING_LOCAL = 0;
constexpr uint32_t BINDING_SH = 6;
constexpr uint32_t BINDING_LIGHTMAP = 11;
constexpr uint32_t BINDING_PROBE_CUBEMAP = 13;
constexpr uint32_t BINDING_PROBE_PLANAR = 14;
constexpr uint32_t BINDING_PROBE_DATA = 15;
constexpr uint32_t BINDING_WORLD_BOUND = 0; // of the separate world-bound set

// Byte offsets of the local block.
constexpr uint32_t OFFSET_WORLD = 0;
constexpr uint32_t OFFSET_WORLD_IT = 64;
constexpr uint32_t OFFSET_LIGHTMAP_UV = 128;
constexpr uint32_t OFFSET_SHADOW_BIAS = 144;
constexpr uint32_t OFFSET_PROBE_DATA1 = 160;
constexpr uint32_t OFFSET_PROBE_DATA2 = 176;
constexpr uint32_t OFFSET_BLEND_DATA1 = 192;
constexpr uint32_t OFFSET_BLEND_DATA2 = 208;

ReflectionProbeLookup &probeLookup() {
    static ProcessLifetime<ReflectionProbeLookup> lookup;
    return *lookup;
}

bool findProbe(int32_t id, ReflectionProbeSample *out) {
    const ReflectionProbeLookup &lookup = probeLookup();
    return lookup && lookup(id, out);
}

// Uniform buffers: size, and whether the buffer stages its writes.
gfx::Buffer *makeUniformBuffer(gfx::Device *device, uint32_t size, bool staged) {
    if (!device) return nullptr;
    gfx::BufferInfo info;
    info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
    info.memUsage = gfx::MemoryUsageBit::DEVICE;
    info.size = size;
    info.stride = size;
    info.flags = staged ? gfx::BufferFlagBit::HOST_STAGING : gfx::BufferFlagBit::NONE;
    return device->createBuffer(info);
}

void ensureBuffer(IntrusivePtr<gfx::Buffer> &buffer, gfx::Device *device, uint32_t size, bool staged) {
    if (!buffer) buffer = makeUniformBuffer(device, size, staged);
}

// Writes the four floats into the buffer only when the block fits in it.
void writeVec4(gfx::Buffer *buffer, uint32_t offset, float x, float y, float z, float w) {
    const std::array<float, 4> v{x, y, z, w};
    buffer->write(reinterpret_cast<const uint8_t *>(v.data()), offset, sizeof(v));
}

// A block goes only into a buffer that holds all of it (script may hand in any buffer).
bool holds(const gfx::Buffer *buffer, uint32_t blockSize) {
    if (!buffer) return false;
    OX_WARN_FAIL_IF(buffer->getSize() < blockSize, false,
                    "Model: a %u-byte block skipped for a buffer of %u bytes", blockSize, buffer->getSize());
    return true;
}

void destroyBuffer(IntrusivePtr<gfx::Buffer> &buffer) {
    if (buffer) buffer->destroy();
    buffer = nullptr;
}

bool approxEqual(float a, float b) {
    if (std::isinf(a) || std::isinf(b)) return false;
    return std::fabs(a - b) <= 1.1920929e-7F * std::max({1.0F, std::fabs(a), std::fabs(b)});
}

services::PipelineSceneData *sceneData() {
    Root *root = Root::getInstance();
    render::PipelineRuntime *pipeline = root ? root->getPipeline() : nullptr;
    return pipeline ? pipeline->getPipelineSceneData() : nullptr;
}

gi::LightProbes *lightProbes() {
    services::PipelineSceneData *data = sceneData();
    return data ? data->getLightProbes() : nullptr;
}

float probeW(const ReflectionProbeSample &probe) {
    return (probe.rgbe ? 1000.0F : 0.0F) + static_cast<float>(probe.cubeMipmapLevel);
}

template <typename T>
T *builtin(const char *name) {
    BuiltinResMgr *manager = BuiltinResMgr::getInstance();
    return manager ? dynamic_cast<T *>(manager->getAsset(name)) : nullptr;
}

gfx::SamplerInfo clampSampler(gfx::Filter mipFilter) {
    gfx::SamplerInfo info;
    info.minFilter = gfx::Filter::LINEAR;
    info.magFilter = gfx::Filter::LINEAR;
    info.mipFilter = mipFilter;
    info.addressU = gfx::Address::CLAMP;
    info.addressV = gfx::Address::CLAMP;
    info.addressW = gfx::Address::CLAMP;
    info.maxAnisotropy = 0;
    info.cmpFunc = gfx::ComparisonFunc::ALWAYS;
    return info;
}

// Patches that do not depend on the model's current values.
const IMacroPatch RECEIVE_SHADOW{"OX_RECEIVE_SHADOW", true};
const IMacroPatch USE_LIGHT_PROBE{"OX_USE_LIGHT_PROBE", true};
const IMacroPatch LIGHTMAP_STATIONARY{"OX_USE_LIGHTMAP", int32_t{2}};
const IMacroPatch LIGHTMAP{"OX_USE_LIGHTMAP", int32_t{1}};
const IMacroPatch LIGHTMAP_HIGHP{"OX_LIGHT_MAP_VERSION", int32_t{2}};

} // namespace

void setReflectionProbeLookup(ReflectionProbeLookup lookup) { probeLookup() = std::move(lookup); }

Model::Model() {
    Root *root = Root::getInstance();
    device = root ? root->getDevice() : gfx::Device::getInstance();
}

Model::~Model() {
    // A tree still listing the model would keep a dangling pointer.
    if (octreeNode) octreeNode->getOwner()->remove(this);
}

void Model::initialize() {
    if (inited) return;
    receiveShadow = true;
    enabled = true;
    castShadow = false;
    visFlags = 0;
    reflectionProbeType = 0;
    inited = true;
    bakeToReflectionProbe = true;
}

void Model::destroy() {
    for (const auto &subModel : subModels) {
        if (subModel) subModel->destroy();
    }
    subModels.clear();
    destroyBuffer(localBuffer);
    destroyBuffer(localSHBuffer);
    destroyBuffer(worldBoundBuffer);
    worldBounds = nullptr;
    modelBounds = nullptr;
    inited = false;
    localDataUpdated = true;
    transform = nullptr;
    node = nullptr;
    isDynamicBatching = false;
}

void Model::attachToScene(services::RenderScene *value) {
    scene = value;
    localDataUpdated = true;
}

template <typename EventT, typename... Args>
bool Model::dispatchToScript(Args &&...args) {
    if (type < 3 || calledFromJS) return false;
    emit<EventT>(std::forward<Args>(args)...);
    calledFromJS = false;
    return true;
}

// ---- sub-models ----

SubModel *Model::createSubModel() { return new SubModel(); }

void Model::initSubModel(uint32_t index, RenderingSubMesh *subMesh, Material *material) {
    OX_FAIL_IF(index >= MAX_SUB_MODELS, ,
               "Model: sub-model index %u refused (at most %u sub-models)", index, MAX_SUB_MODELS);
    initialize();
    if (index >= subModels.size()) subModels.resize(index + 1);
    IntrusivePtr<SubModel> &slot = subModels[index];
    if (slot) {
        slot->destroy();
    } else {
        slot = createSubModel();
    }
    IntrusivePtr<SubModel> subModel = slot; // held: the patch listeners may reenter
    const std::vector<IMacroPatch> patches = getMacroPatches(index);
    subModel->initialize(subMesh, material ? material->getPasses() : nullptr, patches);
    subModel->setOwner(this);
    updateAttributesAndBinding(index);
}

void Model::setSubModelMesh(uint32_t index, RenderingSubMesh *subMesh) const {
    if (index < subModels.size() && subModels[index]) subModels[index]->setSubMesh(subMesh);
}

void Model::setSubModelMaterial(uint32_t index, Material *material) {
    if (index >= subModels.size() || !subModels[index]) return;
    subModels[index]->setPasses(material ? material->getPasses() : nullptr);
    updateAttributesAndBinding(index);
}

void Model::updateAttributesAndBinding(uint32_t index) {
    if (index >= subModels.size() || !subModels[index]) return;
    const IntrusivePtr<SubModel> subModel = subModels[index];
    initLocalDescriptors(index);
    updateLocalDescriptors(index, subModel->getDescriptorSet());
    initLocalSHDescriptors(index);
    updateLocalSHDescriptors(index, subModel->getDescriptorSet());
    initWorldBoundDescriptors(index);
    if (gfx::DescriptorSet *set = subModel->getWorldBoundDescriptorSet()) updateWorldBoundDescriptors(index, set);

    std::vector<gfx::Attribute> attributes;
    if (const SharedPassArray &passes = subModel->getPasses()) {
        for (const auto &pass : *passes) {
            gfx::Shader *shader = pass ? pass->getShaderVariant(subModel->getPatches()) : nullptr;
            if (!shader) continue;
            for (const gfx::Attribute &attribute : shader->getAttributes()) {
                const bool known = std::any_of(attributes.begin(), attributes.end(),
                                               [&](const gfx::Attribute &a) { return a.name == attribute.name; });
                if (!known) attributes.push_back(attribute);
            }
        }
    }
    updateInstancedAttributes(attributes, subModel);
}

void Model::onGlobalPipelineStateChanged() {
    for (const auto &subModel : subModels) {
        if (subModel) subModel->onPipelineStateChanged();
    }
}

void Model::onGeometryChanged() {
    for (const auto &subModel : subModels) {
        if (subModel) subModel->onGeometryChanged();
    }
}

void Model::onMacroPatchesStateChanged() {
    for (uint32_t i = 0; i < subModels.size(); ++i) {
        if (!subModels[i]) continue;
        const IntrusivePtr<SubModel> subModel = subModels[i];
        subModel->onMacroPatchesStateChanged(getMacroPatches(i));
    }
}

void Model::setReflectionProbeType(uint32_t value) {
    reflectionProbeType = value;
    for (const auto &subModel : subModels) {
        if (subModel) subModel->setReflectionProbeType(static_cast<int32_t>(value));
    }
    onMacroPatchesStateChanged();
}

void Model::setInstancedAttribute(const std::string &name, const TypedArray &value) {
    for (const auto &subModel : subModels) {
        if (subModel) subModel->setInstancedAttribute(name, value);
    }
}

std::vector<IMacroPatch> Model::getMacroPatches(uint32_t subModelIndex) {
    if (type >= 3 && !calledFromJS) {
        std::vector<IMacroPatch> filled;
        dispatchToScript<ModelEvent::GetMacroPatches>(subModelIndex, &filled);
        return filled;
    }
    std::vector<IMacroPatch> patches;
    if (receiveShadow) patches.push_back(RECEIVE_SHADOW);
    if (useLightProbe) patches.push_back(USE_LIGHT_PROBE);
    patches.push_back({"OX_USE_REFLECTION_PROBE", static_cast<int32_t>(reflectionProbeType)});
    if (lightmap) {
        const Scene *owner = node ? node->getScene() : nullptr;
        const SceneGlobals *globals = owner ? owner->getSceneGlobals() : nullptr;
        patches.push_back(globals && globals->bakedWithStationaryMainLight ? LIGHTMAP_STATIONARY : LIGHTMAP);
        if (globals && globals->bakedWithHighpLightmap) patches.push_back(LIGHTMAP_HIGHP);
    }
    patches.push_back({"OX_DISABLE_DIRECTIONAL_LIGHT", !receiveDirLight});
    return patches;
}

void Model::updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes, SubModel *subModel) {
    if (dispatchToScript<ModelEvent::UpdateInstancedAttributes>(attributes, subModel)) return;
    if (subModel) subModel->updateInstancedAttributes(attributes);
    localDataUpdated = true;
}

// ---- per frame ----

void Model::updateTransform(uint32_t stamp) {
    if (dispatchToScript<ModelEvent::UpdateTransform>(stamp)) return;
    if (!transform) return;
    if (transform->getChangedFlags() == 0 && transform->sharedBlock().transformFlags == 0) return;
    transform->updateWorldTransform();
    localDataUpdated = true;
    if (modelBounds && worldBounds) {
        modelBounds->transform(transform->getWorldMatrix(), worldBounds);
        worldBoundsDirty = true;
    }
}

void Model::updateUBOs(uint32_t stamp) {
    if (dispatchToScript<ModelEvent::UpdateUBO>(stamp)) return;
    for (const auto &subModel : subModels) {
        if (subModel) subModel->update();
    }
    updateStamp = stamp;
    updateSHUBOs();
    if (!localDataUpdated || !transform) return;
    const services::PipelineSceneData *data = sceneData();
    const bool forceUpdate = data && data->hasPlanarShadows();
    localDataUpdated = false;
    transform->updateWorldTransform();
    const Mat4 world = transform->getWorldMatrix();
    bool hasNonInstancePass = false;
    for (const auto &subModel : subModels) {
        if (!subModel) continue;
        const int32_t index = subModel->getInstancedWorldMatrixIndex();
        if (index >= 0) {
            subModel->updateInstancedWorldMatrix(world, index);
        } else {
            hasNonInstancePass = true;
        }
    }
    if ((!hasNonInstancePass && !forceUpdate) || !holds(localBuffer, LOCAL_BLOCK_SIZE)) return;
    writeLocalBlock(world);
    localBuffer->update();
    Root *root = Root::getInstance();
    render::PipelineRuntime *pipeline = root ? root->getPipeline() : nullptr;
    if (pipeline && pipeline->isOcclusionQueryEnabled()) updateWorldBoundUBOs();
}

void Model::writeLocalBlock(const Mat4 &world) {
    Mat4 worldIT;
    Mat4::inverseTranspose(world, &worldIT);
    // Each write is refused (logged) by a buffer smaller than its end.
    localBuffer->write(reinterpret_cast<const uint8_t *>(world.m), OFFSET_WORLD, sizeof(world.m));
    localBuffer->write(reinterpret_cast<const uint8_t *>(worldIT.m), OFFSET_WORLD_IT, sizeof(worldIT.m));
    writeVec4(localBuffer, OFFSET_LIGHTMAP_UV, lightmapUVParam.x, lightmapUVParam.y, lightmapUVParam.z,
              lightmapUVParam.w);
    writeVec4(localBuffer, OFFSET_SHADOW_BIAS, shadowBias.x, shadowBias.y, shadowBias.z, shadowBias.w);
    writeReflectionProbeData();
}

void Model::writeReflectionProbeData() {
    ReflectionProbeSample probe;
    if (!findProbe(reflectionProbeId, &probe)) return;
    if (probe.planar) {
        Vec3 n = Vec3::UNIT_Y;
        n.transformQuat(probe.rotation);
        writeVec4(localBuffer, OFFSET_PROBE_DATA1, n.x, n.y, n.z, 1.0F);
        writeVec4(localBuffer, OFFSET_PROBE_DATA2, 1.0F, 0.0F, 0.0F, 1.0F);
    } else {
        const Vec3 &p = probe.position;
        writeVec4(localBuffer, OFFSET_PROBE_DATA1, p.x, p.y, p.z, 0.0F);
        writeVec4(localBuffer, OFFSET_PROBE_DATA2, probe.size.x, probe.size.y, probe.size.z, probeW(probe));
    }
    if (reflectionProbeType != 3 && reflectionProbeType != 4) return;
    ReflectionProbeSample blend;
    if (findProbe(reflectionProbeBlendId, &blend)) {
        const Vec3 &p = blend.position;
        writeVec4(localBuffer, OFFSET_BLEND_DATA1, p.x, p.y, p.z, reflectionProbeBlendWeight);
        writeVec4(localBuffer, OFFSET_BLEND_DATA2, blend.size.x, blend.size.y, blend.size.z, probeW(blend));
    } else if (reflectionProbeType == 4) {
        writeVec4(localBuffer, OFFSET_BLEND_DATA1, 0.0F, 0.0F, 0.0F, reflectionProbeBlendWeight);
    }
}

bool Model::isLightProbeAvailable() const {
    if (!useLightProbe || !worldBounds) return false;
    const gi::LightProbes *probes = lightProbes();
    return probes && !probes->empty();
}

void Model::updateSHUBOs() {
    if (!isLightProbeAvailable()) return;
    const Vec3 center = worldBounds->center;
    if (approxEqual(center.x, lastWorldBoundCenter.x) && approxEqual(center.y, lastWorldBoundCenter.y) &&
        approxEqual(center.z, lastWorldBoundCenter.z)) {
        return;
    }
    lastWorldBoundCenter = center;
    const gi::LightProbes *probes = lightProbes();
    Vec4 weights;
    tetrahedronIndex = probes->data->getInterpolationWeights(center, tetrahedronIndex, weights);
    std::vector<Vec3> coefficients;
    const bool ok = probes->data->getInterpolationSHCoefficients(tetrahedronIndex, weights, coefficients);
    if (!ok || localSHData.length() == 0) return;
    const float lambda = probes->reduceRinging;
    if (lambda != 0.0F && coefficients.size() >= 9) {
        for (size_t i = 1; i < 4; ++i) coefficients[i] *= 1.0F / (1.0F + 4.0F * lambda);
        for (size_t i = 4; i < 9; ++i) coefficients[i] *= 1.0F / (1.0F + 36.0F * lambda);
    }
    gi::SH::updateUBOData(localSHData, 0, coefficients);
    pushSH();
}

void Model::updateSHBuffer() { pushSH(); }

void Model::clearSHUBOs() {
    if (localSHData.length() == 0) return;
    std::fill_n(localSHData.data(), std::min(localSHData.length(), SH_FLOATS), 0.0F);
    pushSH();
}

void Model::pushSH() {
    if (localSHData.length() == 0 || subModels.empty()) return;
    bool hasNonInstancePass = false;
    for (const auto &subModel : subModels) {
        if (!subModel) continue;
        const int32_t index = subModel->getInstancedSHIndex();
        if (index >= 0) {
            subModel->updateInstancedSH(localSHData, index);
        } else {
            hasNonInstancePass = true;
        }
    }
    if (!hasNonInstancePass || !holds(localSHBuffer, SH_BLOCK_SIZE)) return;
    // Script may have swapped in a shorter array: upload the block's size, zero-padded.
    std::array<float, SH_FLOATS> block{};
    std::memcpy(block.data(), localSHData.data(), std::min(localSHData.length(), SH_FLOATS) * sizeof(float));
    localSHBuffer->update(block.data(), SH_BLOCK_SIZE);
}

void Model::updateWorldBoundUBOs() {
    if (!holds(worldBoundBuffer, WORLD_BOUND_BLOCK_SIZE)) return;
    const Vec3 center = worldBounds ? worldBounds->center : Vec3::ZERO;
    const Vec3 half = worldBounds ? worldBounds->halfExtents : Vec3::ONE;
    writeVec4(worldBoundBuffer, 0, center.x, center.y, center.z, 0.0F);
    writeVec4(worldBoundBuffer, 16, half.x, half.y, half.z, 1.0F);
    worldBoundBuffer->update();
}

void Model::updateOctree() {
    if (!scene || !worldBoundsDirty) return;
    worldBoundsDirty = false;
    scene->updateOctree(this);
}

// ---- bounds ----

void Model::createBoundingShape(const std::optional<Vec3> &minPos, const std::optional<Vec3> &maxPos) {
    if (!minPos || !maxPos) return;
    if (!modelBounds) modelBounds = new geometry::AABB();
    geometry::AABB::fromPoints(*minPos, *maxPos, modelBounds);
    if (!worldBounds) worldBounds = new geometry::AABB();
    geometry::AABB::fromPoints(*minPos, *maxPos, worldBounds);
    worldBoundsDirty = true;
}

void Model::setBounds(geometry::AABB *box) {
    OX_WARN_FAIL_IF(!box, , "Model: setBounds with no box ignored");
    worldBounds = box;
    if (!modelBounds) modelBounds = new geometry::AABB();
    modelBounds->set(box->center, box->halfExtents);
    worldBoundsDirty = true;
}

void Model::updateWorldBound() {
    if (!transform) return;
    transform->updateWorldTransform();
    localDataUpdated = true;
    if (modelBounds && worldBounds) {
        modelBounds->transform(transform->getWorldMatrix(), worldBounds);
        worldBoundsDirty = true;
    }
}

void Model::updateWorldBoundsForJSSkinningModel(const Vec3 &min, const Vec3 &max) {
    if (!transform || !modelBounds || !worldBounds) return;
    geometry::AABB::fromPoints(min, max, modelBounds);
    modelBounds->transform(transform->getWorldMatrix(), worldBounds);
    worldBoundsDirty = true;
}

void Model::updateWorldBoundsForJSBakedSkinningModel(const geometry::AABB *box) {
    if (!box) return;
    if (!worldBounds) worldBounds = new geometry::AABB();
    worldBounds->set(box->center, box->halfExtents);
    worldBoundsDirty = true;
}

// ---- descriptors ----

void Model::initLocalDescriptors(uint32_t /*index*/) { ensureBuffer(localBuffer, device, LOCAL_BLOCK_SIZE, true); }

void Model::initWorldBoundDescriptors(uint32_t /*index*/) {
    ensureBuffer(worldBoundBuffer, device, WORLD_BOUND_BLOCK_SIZE, true);
}

void Model::initLocalSHDescriptors(uint32_t /*index*/) {
    if (!useLightProbe) return;
    if (localSHData.length() == 0) localSHData = Float32Array(new ArrayBuffer(SH_BLOCK_SIZE), 0, SH_BLOCK_SIZE);
    ensureBuffer(localSHBuffer, device, SH_BLOCK_SIZE, false);
}

void Model::updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *set) {
    if (dispatchToScript<ModelEvent::UpdateLocalDescriptors>(subModelIndex, set)) return;
    if (localBuffer && set) set->bindBuffer(BINDING_LOCAL, localBuffer, 0);
}

void Model::updateLocalSHDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *set) {
    if (dispatchToScript<ModelEvent::UpdateLocalSHDescriptor>(subModelIndex, set)) return;
    if (localSHBuffer && set) set->bindBuffer(BINDING_SH, localSHBuffer, 0);
}

void Model::updateWorldBoundDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *set) {
    if (dispatchToScript<ModelEvent::UpdateWorldBound>(subModelIndex, set)) return;
    if (worldBoundBuffer && set) set->bindBuffer(BINDING_WORLD_BOUND, worldBoundBuffer, 0);
}

void Model::setLocalSHBuffer(gfx::Buffer *buffer) { localSHBuffer = buffer; }

// ---- textures ----

void Model::bindLocalTexture(uint32_t binding, gfx::Texture *texture, gfx::Sampler *sampler) {
    if (!texture) return;
    for (const auto &subModel : subModels) {
        gfx::DescriptorSet *set = subModel ? subModel->getDescriptorSet() : nullptr;
        if (!set) continue;
        set->bindTexture(binding, texture, 0);
        set->bindSampler(binding, sampler, 0);
        set->update();
    }
}

void Model::initLightingmap(Texture2D *texture, const Vec4 &uvParam) {
    lightmap = texture;
    lightmapUVParam = uvParam;
}

void Model::updateLightingmap(Texture2D *texture, const Vec4 &uvParam) {
    localDataUpdated = true;
    lightmap = texture;
    lightmapUVParam = uvParam;
    Texture2D *bound = texture ? texture : builtin<Texture2D>("empty-texture");
    if (!bound || !device) return;
    const bool mipmapped = bound->getMipmaps().size() > 1;
    gfx::Sampler *sampler = device->getSampler(clampSampler(mipmapped ? gfx::Filter::LINEAR : gfx::Filter::NONE));
    bindLocalTexture(BINDING_LIGHTMAP, bound->getGFXTexture(), sampler);
}

void Model::updateReflectionProbeCubemap(TextureCube *cube) {
    localDataUpdated = true;
    TextureCube *bound = cube ? cube : builtin<TextureCube>("default-cube-texture");
    if (!bound || !device) return;
    bindLocalTexture(BINDING_PROBE_CUBEMAP, bound->getGFXTexture(), device->getSampler(bound->getSamplerInfo()));
}

void Model::updateReflectionProbePlanarMap(gfx::Texture *texture) {
    localDataUpdated = true;
    gfx::Texture *bound = texture;
    if (!bound) {
        const Texture2D *empty = builtin<Texture2D>("empty-texture");
        bound = empty ? empty->getGFXTexture() : nullptr;
    }
    if (!device) return;
    bindLocalTexture(BINDING_PROBE_PLANAR, bound, device->getSampler(clampSampler(gfx::Filter::NONE)));
}

void Model::updateReflectionProbeDataMap(Texture2D *texture) {
    localDataUpdated = true;
    Texture2D *bound = texture ? texture : builtin<Texture2D>("empty-texture");
    if (!bound) return;
    bindLocalTexture(BINDING_PROBE_DATA, bound->getGFXTexture(), bound->getGFXSampler());
}

void Model::setReflectionProbeId(int32_t id) {
    reflectionProbeId = id;
    shadowBias.z = static_cast<float>(id);
}

void Model::setReflectionProbeBlendId(int32_t id) {
    reflectionProbeBlendId = id;
    shadowBias.w = static_cast<float>(id);
}

} // namespace ox::scene
