#include "renderer/pipeline/classic/RenderAdditiveLightQueue.h"

#include <algorithm>

#include "core/geometry/AABB.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PassLookup.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

constexpr uint32_t SHADOW_BLOCK_BYTES = RenderAdditiveLightQueue::SHADOW_BLOCK_FLOATS * 4;

void writeVec3(float *out, const Vec3 &v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void writeMat4(float *out, const Mat4 &m) { std::copy(m.m, m.m + 16, out); }


bool boundsMiss(const geometry::AABB &bounds, const scene::Model *model) {
    const geometry::AABB *world = model->getWorldBounds();
    return world && !world->aabbAabb(bounds);
}

} // namespace

RenderAdditiveLightQueue::RenderAdditiveLightQueue(RenderPipeline *pipeline)
: _pipeline(pipeline), _phaseID(getPhaseID("forward-add")) {
    gfx::Device *device = _pipeline->getDevice();
    const uint32_t alignment = std::max<uint32_t>(device->getCapabilities().uboOffsetAlignment, 1);
    _lightBufferStride = ((LIGHT_BLOCK_BYTES + alignment - 1) / alignment) * alignment;
    _lightBufferElementCount = _lightBufferStride / 4;
    _lightBuffer = device->createBuffer({gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST,
                                         gfx::MemoryUsageBit::HOST | gfx::MemoryUsageBit::DEVICE,
                                         _lightBufferStride * _lightBufferCount, _lightBufferStride});
    _firstLightBufferView = device->createBuffer({_lightBuffer, 0, LIGHT_BLOCK_BYTES});
    _lightBufferData.assign(static_cast<size_t>(_lightBufferElementCount) * _lightBufferCount, 0.0F);
}

RenderAdditiveLightQueue::~RenderAdditiveLightQueue() {
    clear();
    _firstLightBufferView = nullptr;
    _lightBuffer = nullptr;
}

void RenderAdditiveLightQueue::clear() {
    for (auto &queue : _instancedQueues) queue->clear();
    _instancedQueues.clear();
    _draws.clear();
    _instancedLightOffsets.clear();
    _instancedLights.clear();
}

bool RenderAdditiveLightQueue::getLightPassIndex(const scene::Model *model, std::vector<uint32_t> &passIndices) const {
    passIndices.clear();
    bool found = false;
    for (const auto &subModel : model->getSubModels()) {
        const uint32_t index = subModel ? firstPassOfPhase(*subModel, _phaseID) : NO_PASS;
        found = found || index != NO_PASS;
        const auto *passes = subModel ? subModel->getPasses().get() : nullptr;
        passIndices.push_back(index != NO_PASS ? index : static_cast<uint32_t>(passes ? passes->size() : 0));
    }
    return found;
}

bool RenderAdditiveLightQueue::hasLightPass(const scene::Model &model) const {
    for (const auto &subModel : model.getSubModels()) {
        if (subModel && firstPassOfPhase(*subModel, _phaseID) != NO_PASS) return true;
    }
    return false;
}

void RenderAdditiveLightQueue::gatherLightPasses(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff) {
    clear();
    PipelineSceneData *sceneData = _pipeline->getPipelineSceneData();
    // Script may list empty entries among the lights: they light nothing.
    _validLights.clear();
    for (const scene::Light *light : sceneData->getValidPunctualLights()) {
        if (light) _validLights.push_back(light);
    }
    if (_validLights.empty()) return;

    updateUBOs(camera, cmdBuff);
    updateLightDescriptorSet(camera, cmdBuff);

    for (const RenderObject &ro : sceneData->getRenderObjects()) {
        const scene::Model *model = ro.model;
        // Models without an additive pass are passed over before any list is filled.
        if (!model || !hasLightPass(*model)) continue;
        getLightPassIndex(model, _passIndices);
        _lightIndices.clear();
        lightCulling(model);
        if (_lightIndices.empty()) continue;
        const auto &subModels = model->getSubModels();
        for (size_t i = 0; i < subModels.size(); ++i) {
            scene::SubModel *subModel = subModels[i];
            const uint32_t passIndex = _passIndices[i];
            scene::Pass *pass = subModel && subModel->isDrawable() ? subModel->getPass(passIndex) : nullptr;
            if (!pass) continue;
            const auto &targets = subModel->getPass(0)->getBlendState()->targets;
            if (!targets.empty() && targets[0].blend != 0) continue; // transparent: no additive light
            gfx::DescriptorSet *localSet = subModel->getDescriptorSet();
            localSet->bindBuffer(UBOForwardLight::DESCRIPTOR.binding, _firstLightBufferView, 0);
            localSet->update();
            addRenderQueue(subModel, model, pass, passIndex);
        }
    }

    for (uint32_t i = 0; i < _validLights.size(); ++i) {
        _instancedLights.push_back(_validLights[i]);
        _instancedLightOffsets.push_back(i * _lightBufferStride);
    }
    for (auto &queue : _instancedQueues) queue->uploadBuffers(cmdBuff);
}

void RenderAdditiveLightQueue::lightCulling(const scene::Model *model) {
    for (uint32_t i = 0; i < _validLights.size(); ++i) {
        const scene::Light *light = _validLights[i];
        bool culled = false;
        switch (light->type) {
            case scene::LightType::SPHERE:
                culled = cullSphereLight(static_cast<const scene::SphereLight *>(light), model);
                break;
            case scene::LightType::SPOT:
                culled = cullSpotLight(static_cast<const scene::SpotLight *>(light), model);
                break;
            case scene::LightType::POINT:
                culled = cullPointLight(static_cast<const scene::PointLight *>(light), model);
                break;
            case scene::LightType::RANGED_DIRECTIONAL:
                culled = cullRangedDirLight(static_cast<const scene::RangedDirectionalLight *>(light), model);
                break;
            default:
                break;
        }
        if (!culled) _lightIndices.push_back(i);
    }
}

bool RenderAdditiveLightQueue::cullSphereLight(const scene::SphereLight *light, const scene::Model *model) {
    return boundsMiss(light->aabb, model);
}

bool RenderAdditiveLightQueue::cullPointLight(const scene::PointLight *light, const scene::Model *model) {
    return boundsMiss(light->aabb, model);
}

bool RenderAdditiveLightQueue::cullSpotLight(const scene::SpotLight *light, const scene::Model *model) {
    const geometry::AABB *world = model->getWorldBounds();
    if (!world) return false;
    return (light->aabb && !world->aabbAabb(*light->aabb)) || (light->frustum && !world->aabbFrustum(*light->frustum));
}

bool RenderAdditiveLightQueue::cullRangedDirLight(const scene::RangedDirectionalLight *light,
                                                  const scene::Model *model) {
    const geometry::AABB *world = model->getWorldBounds();
    if (!world || !light->node) return false;
    const Mat4 &worldMatrix = light->node->getWorldMatrix();
    geometry::AABB unit(0.0F, 0.0F, 0.0F, 0.5F, 0.5F, 0.5F);
    geometry::AABB box;
    unit.transform(worldMatrix, &box);
    return !world->aabbAabb(box);
}

void RenderAdditiveLightQueue::addRenderQueue(scene::SubModel *subModel, const scene::Model *model,
                                              scene::Pass *pass, uint32_t passIndex) {
    const uint32_t scheme = pass->getBatchingScheme();
    const bool plain = scheme == BATCHING_NONE;
    const bool instanced = scheme == BATCHING_INSTANCING;
    AdditiveDraw draw;
    if (plain) {
        draw.subModel = subModel;
        draw.pass = pass;
        draw.shader = subModel->getShader(passIndex);
        draw.dynamicOffsets.reserve(_lightIndices.size());
        draw.lights.reserve(_lightIndices.size());
    }
    const uint32_t layer = model->node ? model->node->getLayer() : 0;
    for (const uint32_t k : _lightIndices) {
        const scene::Light *light = _validLights[k];
        if ((light->visibility & layer) != layer) continue;
        if (plain) {
            draw.lights.push_back(light);
            draw.dynamicOffsets.push_back(k * _lightBufferStride);
        } else if (instanced) {
            auto *buffer = static_cast<InstancedBuffer *>(pass->getInstancedBuffer(static_cast<int32_t>(k)));
            if (!buffer) continue;
            buffer->merge(subModel, passIndex);
            while (_instancedQueues.size() <= k) _instancedQueues.emplace_back(new RenderInstancedQueue());
            _instancedQueues[k]->add(buffer);
        }
    }
    if (plain) _draws.push_back(std::move(draw));
}

void RenderAdditiveLightQueue::updateUBOs(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff) {
    const auto count = static_cast<uint32_t>(_validLights.size());
    if (count > _lightBufferCount) {
        _lightBufferCount = nextPow2(count);
        _lightBuffer->resize(_lightBufferCount * _lightBufferStride);
        _lightBufferData.assign(static_cast<size_t>(_lightBufferElementCount) * _lightBufferCount, 0.0F);
        _firstLightBufferView =
            _pipeline->getDevice()->createBuffer(gfx::BufferViewInfo{_lightBuffer, 0, LIGHT_BLOCK_BYTES});
    }
    for (uint32_t i = 0; i < count; ++i) {
        writeLightBlock(_validLights[i], camera->exposure, &_lightBufferData[static_cast<size_t>(i) * _lightBufferElementCount]);
    }
    cmdBuff->updateBuffer(_lightBuffer, _lightBufferData.data(),
                          static_cast<uint32_t>(_lightBufferData.size() * sizeof(float)));
}

void RenderAdditiveLightQueue::writeLightBlock(const scene::Light *light, float exposure, float *out) const {
    const bool hdr = _pipeline->getPipelineSceneData()->isHDR();
    writeVec3(out + 4, light->tintedColor());
    switch (light->type) {
        case scene::LightType::SPHERE: {
            const auto *sphere = static_cast<const scene::SphereLight *>(light);
            writeVec3(out, sphere->position);
            out[3] = 1.0F;
            out[7] = hdr ? sphere->luminanceHDR * exposure * _lightMeterScale : sphere->luminanceLDR;
            out[8] = sphere->size;
            out[9] = sphere->range;
            out[10] = 0.0F;
            out[11] = 0.0F;
            break;
        }
        case scene::LightType::SPOT: {
            const auto *spot = static_cast<const scene::SpotLight *>(light);
            const scene::Shadows *shadows = _pipeline->getPipelineSceneData()->getShadows();
            writeVec3(out, spot->position);
            out[3] = 2.0F;
            out[7] = hdr ? spot->luminanceHDR * exposure * _lightMeterScale : spot->luminanceLDR;
            out[8] = spot->size;
            out[9] = spot->range;
            out[10] = spot->spotAngle;
            out[11] = shadows && shadows->enabled && spot->shadowEnabled && shadows->type == scene::ShadowType::SHADOW_MAP
                          ? 1.0F
                          : 0.0F;
            writeVec3(out + 12, spot->direction);
            out[16] = 0.0F;
            out[17] = 0.0F;
            out[18] = 0.0F;
            out[19] = spot->angleAttenuationStrength;
            break;
        }
        case scene::LightType::POINT: {
            const auto *point = static_cast<const scene::PointLight *>(light);
            writeVec3(out, point->position);
            out[3] = 3.0F;
            out[7] = hdr ? point->luminanceHDR * exposure * _lightMeterScale : point->luminanceLDR;
            out[8] = 0.0F;
            out[9] = point->range;
            out[10] = 0.0F;
            out[11] = 0.0F;
            break;
        }
        case scene::LightType::RANGED_DIRECTIONAL: {
            const auto *ranged = static_cast<const scene::RangedDirectionalLight *>(light);
            writeVec3(out, ranged->getPosition());
            out[3] = 4.0F;
            out[7] = hdr ? ranged->illuminanceHDR * exposure * _lightMeterScale : ranged->illuminanceLDR;
            writeVec3(out + 8, ranged->getRight());
            out[11] = 0.0F;
            writeVec3(out + 12, ranged->getDirection());
            out[15] = 0.0F;
            const Vec3 &scale = ranged->getScale();
            writeVec3(out + 16, Vec3(scale.x * 0.5F, scale.y * 0.5F, scale.z * 0.5F));
            out[19] = 0.0F;
            break;
        }
        default:
            break;
    }
}

void RenderAdditiveLightQueue::writeShadowBlock(const scene::Light *light, bool r32fSupported, bool hasMainLight) {
    _shadowUBO.fill(0.0F);
    const scene::Shadows *shadows = _pipeline->getPipelineSceneData()->getShadows();
    const Vec2 size = shadows->getShadowMapSize();
    const Vec4 &color = shadows->getShadowColor4f();
    std::copy(&color.x, &color.x + 4, &_shadowUBO[56]);
    if (light->type == scene::LightType::RANGED_DIRECTIONAL) return;

    const float packing = r32fSupported ? 0.0F : 1.0F;
    // Sphere, spot and point lights number themselves 1, 2 and 3 in the block.
    const float kind = static_cast<float>(static_cast<uint32_t>(light->type));
    const float wh[4] = {size.x, size.y, 1.0F, 0.0F};
    const float lpnn[4] = {kind, packing, 0.0F, 0.0F};
    std::copy(wh, wh + 4, &_shadowUBO[48]);
    std::copy(lpnn, lpnn + 4, &_shadowUBO[52]);
    if (hasMainLight) PipelineUBO::updatePlanarNormalAndDistance(shadows, _shadowUBO);
    if (light->type != scene::LightType::SPOT) return;

    const auto *spot = static_cast<const scene::SpotLight *>(light);
    Mat4 view = spot->node ? spot->node->getWorldMatrix() : Mat4();
    view.inverse();
    const gfx::DeviceCaps &caps = _pipeline->getDevice()->getCapabilities();
    Mat4 proj;
    Mat4::createPerspective(spot->angle, 1.0F, 0.001F, spot->range, true, caps.clipSpaceMinZ, caps.clipSpaceSignY, 0,
                            &proj);
    Mat4 viewProj;
    Mat4::multiply(proj, view, &viewProj);
    Mat4 invProj = proj;
    invProj.inverse();
    const float rows[4][4] = {{invProj.m[10], invProj.m[14], invProj.m[11], invProj.m[15]},
                              {proj.m[10], proj.m[14], proj.m[11], proj.m[15]},
                              {proj.m[0], proj.m[5], 1.0F / proj.m[0], 1.0F / proj.m[5]},
                              {0.1F, spot->range, 0.0F, 0.0F}};
    writeMat4(&_shadowUBO[0], view);
    writeMat4(&_shadowUBO[16], viewProj);
    for (int r = 0; r < 4; ++r) std::copy(rows[r], rows[r] + 4, &_shadowUBO[32 + 4 * r]);
    _shadowUBO[50] = spot->shadowPcf;
    _shadowUBO[51] = spot->shadowBias;
    _shadowUBO[54] = spot->shadowNormalBias;
}

void RenderAdditiveLightQueue::updateLightDescriptorSet(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff) {
    PipelineSceneData *sceneData = _pipeline->getPipelineSceneData();
    const bool r32fSupported = supportsR32FloatTexture(_pipeline->getDevice());
    const auto *renderScene = static_cast<const scene::RenderScene *>(camera->scene);
    const bool hasMainLight = renderScene && renderScene->getMainLight();
    for (const scene::Light *light : _validLights) {
        gfx::DescriptorSet *set = _pipeline->getGlobalDSManager()->getOrCreateDescriptorSet(light);
        if (!set) continue;
        writeShadowBlock(light, r32fSupported, hasMainLight);
        if (light->type == scene::LightType::SPOT) {
            const auto &framebuffers = sceneData->getShadowFramebufferMap();
            const auto found = framebuffers.find(light);
            if (found != framebuffers.end() && found->second) {
                const auto &colors = found->second->getColorTextures();
                if (!colors.empty() && colors[0]) set->bindTexture(SPOTSHADOWMAP::DESCRIPTOR.binding, colors[0], 0);
            }
        }
        set->update();
        cmdBuff->updateBuffer(set->getBuffer(UBOShadow::DESCRIPTOR.binding, 0), _shadowUBO.data(), SHADOW_BLOCK_BYTES);
    }
}

void RenderAdditiveLightQueue::recordCommandBuffer(gfx::Device *device, scene::Camera * /*camera*/,
                                                   gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuff) {
    const uint32_t cameraOffset = _pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();
    GlobalDSManager *manager = _pipeline->getGlobalDSManager();
    for (size_t k = 0; k < _instancedQueues.size(); ++k) {
        _dynamicOffsets[0] = _instancedLightOffsets[k];
        gfx::DescriptorSet *lightSet = manager->getOrCreateDescriptorSet(_instancedLights[k]);
        _instancedQueues[k]->recordCommandBuffer(device, renderPass, cmdBuff, lightSet, cameraOffset, &_dynamicOffsets);
    }
    for (const AdditiveDraw &draw : _draws) {
        gfx::InputAssembler *ia = draw.subModel->getInputAssembler();
        gfx::PipelineState *pso = PipelineStateManager::getOrCreatePipelineState(draw.pass, draw.shader, ia, renderPass);
        cmdBuff->bindPipelineState(pso);
        cmdBuff->bindDescriptorSet(materialSet, draw.pass->getDescriptorSet());
        cmdBuff->bindInputAssembler(ia);
        for (size_t j = 0; j < draw.dynamicOffsets.size(); ++j) {
            gfx::DescriptorSet *lightSet = manager->getOrCreateDescriptorSet(draw.lights[j]);
            cmdBuff->bindDescriptorSet(globalSet, lightSet, 1, &cameraOffset);
            _dynamicOffsets[0] = draw.dynamicOffsets[j];
            cmdBuff->bindDescriptorSet(localSet, draw.subModel->getDescriptorSet(), _dynamicOffsets);
            cmdBuff->draw(ia);
        }
    }
}

} // namespace ox::pipeline
