#include "renderer/pipeline/deferred/LightingStage.h"

#include <algorithm>

#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/PlanarShadowQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/deferred/ClusterLightCulling.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "renderer/pipeline/deferred/DeferredTargets.h"
#include "renderer/pipeline/deferred/GbufferStage.h"
#include "renderer/pipeline/deferred/ReflectionComp.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/PunctualLights.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

constexpr framegraph::PassInsertPoint LIGHTING_INSERT_POINT = 200;
constexpr framegraph::PassInsertPoint TRANSPARENT_INSERT_POINT = 220;
// The forward-light block: five sections of one vec4 per light.
constexpr uint32_t LIGHT_SECTIONS = 5;
constexpr uint32_t LIGHT_BLOCK_BINDING = 1;
constexpr uint32_t LIGHT_BUFFER_BINDING = 4;

const StringHandle &clusterBufferName(uint32_t i) {
    const StringHandle *names[3] = {&fgStrHandleClusterLightBuffer, &fgStrHandleClusterLightIndexBuffer,
                                    &fgStrHandleClusterLightGridBuffer};
    return *names[i];
}

void put(float *out, float x, float y, float z, float w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void putXYZ(float *out, const Vec3 &v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

const RenderStageInfo &LightingStage::getInitializeInfo() {
    // The default description lists a transparent queue: without one the default deferred
    // pipeline would never draw a blended model (the G-buffer takes none), however near it is.
    static const RenderStageInfo info = stageInfoWithTransparentQueue("LightingStage", 15);
    return info;
}

LightingStage::LightingStage() = default;


LightingStage::~LightingStage() {
    if (_deferredLitsBufView) _deferredLitsBufView->destroy();
    if (_deferredLitsBufs) _deferredLitsBufs->destroy();
}

bool LightingStage::initialize(const RenderStageInfo &info) {
    RenderStage::initialize(info);
    _renderQueueDescriptors = info.renderQueues;
    _phaseID = getPhaseID("default");
    _reflectionPhaseID = getPhaseID("reflection");
    return true;
}

void LightingStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    RenderStage::activate(pipeline, flow);
    if (!canHost(pipeline)) return;
    createRenderQueues(true);
    if (!pipeline->getClusterEnabled()) {
        gfx::DescriptorSetLayoutInfo layoutInfo;
        layoutInfo.bindings = localDescriptorSetLayout.bindings;
        _descLayout = _device->createDescriptorSetLayout(layoutInfo);
        _descriptorSet = _device->createDescriptorSet({_descLayout});
        initLightingBuffer();
    }
    _planarShadowQueue = std::make_unique<PlanarShadowQueue>(pipeline);
    _reflectionComp = std::make_unique<ReflectionComp>();
    _reflectionComp->init(_device, 8, 8);
    _reflectionRenderQueue =
        std::make_unique<RenderQueue>(pipeline, RenderQueueCreateInfo{true, _reflectionPhaseID, transparentCompareFn});
    _defaultSampler = pipeline->getGlobalDSManager()->getPointSampler();
}

void LightingStage::destroy() {
    if (_descriptorSet) _descriptorSet->destroy();
    _descriptorSet = nullptr;
    if (_descLayout) _descLayout->destroy();
    _descLayout = nullptr;
    if (_planarShadowQueue) _planarShadowQueue->destroy();
    _planarShadowQueue.reset();
    _reflectionRenderQueue.reset();
    RenderStage::destroy();
    _reflectionComp.reset();
}

void LightingStage::initLightingBuffer() {
    const uint32_t alignment = std::max(1U, _device->getCapabilities().uboOffsetAlignment);
    const uint32_t stride = (63 / alignment + 1) * alignment;
    // The shader reads five vec4 per light whatever the alignment; at 64 bytes or less the
    // aligned stride alone would leave the last sections outside the buffer.
    const uint32_t size = std::max(stride, LIGHT_SECTIONS * 16U) * _maxDeferredLights;
    if (!_deferredLitsBufs) {
        _deferredLitsBufs = _device->createBuffer({gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST,
                                                   gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST, size,
                                                   stride});
    }
    if (!_deferredLitsBufView && _deferredLitsBufs) {
        _deferredLitsBufView = _device->createBuffer(gfx::BufferViewInfo{_deferredLitsBufs, 0, size});
    }
    // Every activation makes a new descriptor set; the buffer kept from an earlier one still
    // has to be bound to it.
    if (_deferredLitsBufView) _descriptorSet->bindBuffer(LIGHT_BLOCK_BINDING, _deferredLitsBufView, 0);
    _lightBufferData.resize(size / sizeof(float));
}

void LightingStage::gatherLights(scene::Camera *camera) {
    const uint32_t maxLights = _maxDeferredLights;
    if (!_deferredLitsBufs || _lightBufferData.size() < LIGHT_SECTIONS * 4 * maxLights) return;
    const bool hdr = _pipeline->getPipelineSceneData()->isHDR();
    float *sections[LIGHT_SECTIONS];
    for (uint32_t s = 0; s < LIGHT_SECTIONS; ++s) sections[s] = _lightBufferData.data() + s * 4 * maxLights;
    uint32_t count = 0;
    forEachVisibleLight(*camera, [&](const scene::Light &light) {
        if (count >= maxLights) return false;
        const uint32_t at = 4 * count;
        float *pos = sections[0] + at;
        float *sizeRange = sections[2] + at;
        float *dir = sections[3] + at;
        const Vec3 color = light.tintedColor();
        put(sections[1] + at, color.x, color.y, color.z, lightIntensity(light, hdr, camera->exposure, _lightMeterScale));
        switch (light.type) {
            case scene::LightType::SPHERE: {
                const auto &sphere = static_cast<const scene::SphereLight &>(light);
                put(pos, sphere.position.x, sphere.position.y, sphere.position.z, 0.0F);
                putXYZ(sizeRange, Vec3(sphere.size, sphere.range, 0.0F));
                break;
            }
            case scene::LightType::SPOT: {
                const auto &spot = static_cast<const scene::SpotLight &>(light);
                put(pos, spot.position.x, spot.position.y, spot.position.z, 1.0F);
                putXYZ(sizeRange, Vec3(spot.size, spot.range, spot.spotAngle));
                putXYZ(dir, spot.direction);
                break;
            }
            case scene::LightType::POINT: {
                const auto &point = static_cast<const scene::PointLight &>(light);
                put(pos, point.position.x, point.position.y, point.position.z, 0.0F);
                putXYZ(sizeRange, Vec3(0.0F, point.range, 0.0F));
                break;
            }
            default: {
                const auto &ranged = static_cast<const scene::RangedDirectionalLight &>(light);
                put(pos, ranged.position.x, ranged.position.y, ranged.position.z, 0.0F);
                put(sizeRange, ranged.right.x, ranged.right.y, ranged.right.z, 0.0F);
                put(dir, ranged.direction.x, ranged.direction.y, ranged.direction.z, 0.0F);
                put(sections[4] + at, ranged.scale.x * 0.5F, ranged.scale.y * 0.5F, ranged.scale.z * 0.5F, 0.0F);
                break;
            }
        }
        ++count;
        return count < maxLights;
    });
    sections[3][3] = static_cast<float>(count);
    _pipeline->getCommandBuffers()[0]->updateBuffer(_deferredLitsBufs, _lightBufferData.data(),
                                                    _deferredLitsBufs->getSize());
}

void LightingStage::render(scene::Camera *camera) {
    // Only a stage activated for a started pipeline (and not destroyed since) draws.
    if (!canRender(camera) || !_planarShadowQueue || !_reflectionRenderQueue) return;
    _pipeline->getPipelineUBO()->updateShadowUBO(camera);
    putTransparentObj2Queue();
    if (_pipeline->getFrameGraph().hasPass(DeferredPipeline::fgStrHandleGbufferPass)) fgLightingPass(camera);
    fgTransparent(camera);
}

const std::vector<FoundPass> *LightingStage::blendedPassesFound() const {
    for (const RenderQueue *queue : _renderQueues) {
        if (!queue->getCreateInfo().isTransparent) return nullptr;
    }
    if (!_flow) return nullptr;
    const uint64_t version = _pipeline->getPipelineSceneData()->getRenderObjectsVersion();
    for (const auto &stage : _flow->getStages()) {
        const auto *gbuffer = dynamic_cast<const GbufferStage *>(&*stage);
        if (const auto *found = gbuffer ? gbuffer->blendedPassesOf(version, _phaseID) : nullptr) return found;
    }
    return nullptr;
}

void LightingStage::putTransparentObj2Queue() {
    for (auto *queue : _renderQueues) queue->clear();
    _isTransparentQueueEmpty = true;
    // Queues that take only blended passes get those the G-buffer's walk found, in the order this
    // walk would find them.
    if (const std::vector<FoundPass> *found = blendedPassesFound()) {
        for (const FoundPass &f : *found) {
            for (auto *queue : _renderQueues) {
                if (!queue->admits(true, _phaseID)) continue;
                queue->add(f.object, *f.subModel, f.passIndex, *f.pass);
                _isTransparentQueueEmpty = false;
            }
        }
        return;
    }
    for (const RenderObject &ro : _pipeline->getPipelineSceneData()->getRenderObjects()) {
        const auto &subModels = ro.model->getSubModels();
        for (uint32_t m = 0; m < subModels.size(); ++m) {
            scene::SubModel *subModel = subModels[m];
            if (!subModel || !subModel->isDrawable()) continue;
            const auto &passes = *subModel->getPasses();
            for (uint32_t p = 0; p < passes.size(); ++p) {
                const scene::Pass &pass = *passes[p];
                if (pass.getPhase() != _phaseID) continue;
                const bool blended = isBlended(pass);
                for (auto *queue : _renderQueues) {
                    if (!queue->admits(blended, _phaseID)) continue;
                    queue->add(ro, *subModel, p, pass);
                    _isTransparentQueueEmpty = false;
                }
            }
        }
    }
}

void LightingStage::fgLightingPass(scene::Camera *camera) {
    RenderPipeline *pipeline = _pipeline;
    const bool clustered = pipeline->getClusterEnabled();
    if (!clustered && _descriptorSet) {
        gatherLights(camera);
        _descriptorSet->update();
    }
    const gfx::Color clearColor = pipeline->getClearcolor(camera);
    const float shadingScale = pipeline->getPipelineSceneData()->getShadingScale();
    _renderArea = RenderPipeline::getRenderArea(camera);
    _inputAssembler = pipeline->getIAByRenderArea(_renderArea);
    _planarShadowQueue->gatherShadowPasses(camera, pipeline->getCommandBuffers()[0]);
    const uint32_t cameraOffset = pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();

    struct LightingData {
        framegraph::TextureHandle gbuffer[3];
        framegraph::TextureHandle outputTex;
        framegraph::TextureHandle depthRead;
        framegraph::TextureHandle depthWrite;
        framegraph::BufferHandle cluster[3];
    };

    auto setup = [&](framegraph::PassNodeBuilder &builder, LightingData &data) {
        builder.setSubpass(true, true);
        for (uint32_t i = 0; i < 3; ++i) {
            const StringHandle &name = DeferredPipeline::fgStrHandleGbufferTexture[i];
            data.gbuffer[i] = builder.read(framegraph::TextureHandle(builder.readFromBlackboard(name)));
            builder.writeToBlackboard(name, data.gbuffer[i]);
        }
        const auto depthHandle =
            framegraph::TextureHandle(builder.readFromBlackboard(RenderPipeline::fgStrHandleOutDepthTexture));
        data.depthRead = builder.read(depthHandle);
        data.depthWrite = builder.write(data.depthRead, depthAttachment(gfx::LoadOp::LOAD, 1.0F, 0,
                                                                        access::DEPTH_STENCIL_READ,
                                                                        access::DEPTH_STENCIL_READ));
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutDepthTexture, data.depthWrite);
        if (clustered) {
            for (uint32_t i = 0; i < 3; ++i) {
                data.cluster[i] = framegraph::BufferHandle(builder.readFromBlackboard(clusterBufferName(i)));
                if (data.cluster[i].isValid()) data.cluster[i] = builder.read(data.cluster[i]);
            }
        }
        const uint32_t width = scaled(*pipeline, pipeline->getWidth(), shadingScale);
        const uint32_t height = scaled(*pipeline, pipeline->getHeight(), shadingScale);
        data.outputTex = builder.createResource<framegraph::Texture>(
            RenderPipeline::fgStrHandleOutColorTexture,
            targetDescriptor(gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED,
                             gfx::Format::RGBA16F, width, height));
        data.outputTex = builder.write(data.outputTex, colorAttachment(gfx::LoadOp::CLEAR, clearColor,
                                                                       access::FRAGMENT_TEXTURE_READ,
                                                                       access::FRAGMENT_TEXTURE_READ));
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutColorTexture, data.outputTex);
        builder.setViewportAndScissor(pipeline->getViewport(camera), pipeline->getScissor(camera));
    };

    auto execute = [this, cameraOffset, clustered](const LightingData &data,
                                                    const framegraph::DevicePassResourceTable &table) {
        RenderPipeline *pipe = _pipeline;
        auto *sceneData = static_cast<DeferredPipelineSceneData *>(pipe->getPipelineSceneData());
        gfx::CommandBuffer *cmd = pipe->getCommandBuffers()[0];
        if (!clustered && _descriptorSet) {
            const uint32_t zero = 0;
            cmd->bindDescriptorSet(localSet, _descriptorSet, 1, &zero);
        }
        cmd->bindDescriptorSet(globalSet, pipe->getDescriptorSet(), 1, &cameraOffset);
        scene::Pass *pass = sceneData->getLightingPass();
        gfx::Shader *shader = sceneData->getLightingShader();
        if (pass && shader && _inputAssembler) {
            gfx::PipelineState *pso = PipelineStateManager::getOrCreatePipelineState(
                pass, shader, _inputAssembler, table.getRenderPass(), table.getSubpassIndex());
            gfx::DescriptorSet *set = pass->getDescriptorSet();
            for (uint32_t i = 0; i < 3; ++i) {
                set->bindTexture(i, table.getRead(data.gbuffer[i]), 0);
                set->bindSampler(i, _defaultSampler, 0);
            }
            set->bindTexture(3, table.getRead(data.depthRead), 0);
            set->bindSampler(3, _defaultSampler, 0);
            if (clustered) {
                for (uint32_t i = 0; i < 3; ++i) {
                    if (data.cluster[i].isValid()) set->bindBuffer(LIGHT_BUFFER_BINDING + i, table.getRead(data.cluster[i]), 0);
                }
            }
            set->update();
            if (pso) {
                cmd->bindPipelineState(pso);
                cmd->bindInputAssembler(_inputAssembler);
                cmd->bindDescriptorSet(globalSet, pipe->getDescriptorSet());
                cmd->bindDescriptorSet(materialSet, set);
                cmd->draw(_inputAssembler);
            }
        }
        if (_isTransparentQueueEmpty) _planarShadowQueue->recordCommandBuffer(pipe->getDevice(), table.getRenderPass(), cmd, 1);
    };
    pipeline->getFrameGraph().addPass<LightingData>(LIGHTING_INSERT_POINT, DeferredPipeline::fgStrHandleLightingPass,
                                                    setup, execute);
}

void LightingStage::fgTransparent(scene::Camera *camera) {
    RenderPipeline *pipeline = _pipeline;
    const gfx::Color clearColor = pipeline->getClearcolor(camera);
    if (_isTransparentQueueEmpty) return;
    const float shadingScale = pipeline->getPipelineSceneData()->getShadingScale();
    const bool clustered = pipeline->getClusterEnabled();
    const uint32_t cameraOffset = pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();

    struct TransparentData {
        framegraph::TextureHandle outputTex;
        framegraph::TextureHandle depth;
    };
    auto setup = [&](framegraph::PassNodeBuilder &builder, TransparentData &data) {
        const uint32_t width = scaled(*pipeline, pipeline->getWidth(), shadingScale);
        const uint32_t height = scaled(*pipeline, pipeline->getHeight(), shadingScale);
        data.outputTex =
            framegraph::TextureHandle(builder.readFromBlackboard(RenderPipeline::fgStrHandleOutColorTexture));
        gfx::LoadOp colorLoad = gfx::LoadOp::LOAD;
        if (!data.outputTex.isValid()) {
            data.outputTex = builder.createResource<framegraph::Texture>(
                RenderPipeline::fgStrHandleOutColorTexture,
                targetDescriptor(gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED,
                                 gfx::Format::RGBA16F, width, height));
            colorLoad = gfx::LoadOp::CLEAR;
        }
        data.outputTex = builder.write(data.outputTex, colorAttachment(colorLoad, clearColor,
                                                                       access::FRAGMENT_TEXTURE_READ,
                                                                       access::FRAGMENT_TEXTURE_READ));
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutColorTexture, data.outputTex);

        data.depth = framegraph::TextureHandle(builder.readFromBlackboard(RenderPipeline::fgStrHandleOutDepthTexture));
        gfx::LoadOp depthLoad = gfx::LoadOp::LOAD;
        if (!data.depth.isValid()) {
            data.depth = builder.createResource<framegraph::Texture>(
                RenderPipeline::fgStrHandleOutDepthTexture,
                targetDescriptor(gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT, gfx::Format::DEPTH_STENCIL, width,
                                 height));
            depthLoad = gfx::LoadOp::CLEAR;
        }
        data.depth = builder.write(data.depth, depthAttachment(depthLoad, 1.0F, 0, access::DEPTH_STENCIL_WRITE,
                                                               access::DEPTH_STENCIL_WRITE));
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutDepthTexture, data.depth);
        builder.setViewportAndScissor(pipeline->getViewport(camera), pipeline->getScissor(camera));
    };
    auto execute = [this, camera, cameraOffset, clustered](const TransparentData & /*data*/,
                                                            const framegraph::DevicePassResourceTable &table) {
        RenderPipeline *pipe = _pipeline;
        gfx::CommandBuffer *cmd = pipe->getCommandBuffers()[0];
        if (!clustered && _descriptorSet) {
            const uint32_t zero = 0;
            cmd->bindDescriptorSet(localSet, _descriptorSet, 1, &zero);
        }
        cmd->bindDescriptorSet(globalSet, pipe->getDescriptorSet(), 1, &cameraOffset);
        for (auto *queue : _renderQueues) {
            queue->sort();
            queue->recordCommandBuffer(pipe->getDevice(), camera, table.getRenderPass(), cmd, table.getSubpassIndex());
        }
        _planarShadowQueue->recordCommandBuffer(pipe->getDevice(), table.getRenderPass(), cmd, 0);
    };
    pipeline->getFrameGraph().addPass<TransparentData>(TRANSPARENT_INSERT_POINT,
                                                       DeferredPipeline::fgStrHandleTransparentPass, setup, execute);
}

} // namespace ox::pipeline
