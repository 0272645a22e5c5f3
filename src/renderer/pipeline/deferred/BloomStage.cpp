#include "renderer/pipeline/deferred/BloomStage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "math/Vec4.h"
#include "renderer/frame-graph/FrameGraph.h"
#include "renderer/gfx-base/GFXBuffer.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXDescriptorSet.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "renderer/pipeline/Define.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "renderer/pipeline/deferred/DeferredTargets.h"
#include "scene/Camera.h"
#include "scene/Pass.h"

namespace ox::pipeline {

namespace {

constexpr framegraph::PassInsertPoint BLOOM_INSERT_POINT = 350;

struct BloomNames {
    StringHandle prefilterTex = framegraph::FrameGraph::stringToHandle("prefilterTex");
    StringHandle prefilterPass = framegraph::FrameGraph::stringToHandle("bloomPrefilterPass");
    StringHandle combinePass = framegraph::FrameGraph::stringToHandle("bloomCombinePass");
    std::vector<StringHandle> downsamplePass;
    std::vector<StringHandle> downsampleTex;
    std::vector<StringHandle> upsamplePass;
    std::vector<StringHandle> upsampleTex;

    BloomNames() {
        for (int32_t i = 0; i < BloomStage::MAX_ITERATIONS; ++i) {
            const std::string n = std::to_string(i);
            downsamplePass.push_back(framegraph::FrameGraph::stringToHandle(("bloomDownsamplePass" + n).c_str()));
            downsampleTex.push_back(framegraph::FrameGraph::stringToHandle(("bloomDownsampleTex" + n).c_str()));
            upsamplePass.push_back(framegraph::FrameGraph::stringToHandle(("bloomUpsamplePass" + n).c_str()));
            upsampleTex.push_back(framegraph::FrameGraph::stringToHandle(("bloomUpsampleTex" + n).c_str()));
        }
    }
};

const BloomNames &names() {
    static const BloomNames handles;
    return handles;
}

enum class BloomKind : uint8_t { PREFILTER, DOWNSAMPLE, UPSAMPLE, COMBINE };

struct BloomData {
    framegraph::TextureHandle input;
    framegraph::TextureHandle bloomInput; // the combine pass's second input
    framegraph::TextureHandle output;
    gfx::Sampler *sampler{nullptr};
    gfx::Buffer *ubo{nullptr};
    Vec4 params;
    uint32_t iteration{0};
};

// Reads a texture from the blackboard, declares it read and puts it back under the same name; a
// missing one is created first with the descriptor.
framegraph::TextureHandle readInput(framegraph::PassNodeBuilder &builder, const StringHandle &name,
                                    const framegraph::Texture::Descriptor &ifMissing) {
    auto handle = framegraph::TextureHandle(builder.readFromBlackboard(name));
    if (!handle.isValid()) {
        handle = builder.createResource<framegraph::Texture>(name, ifMissing);
        builder.writeToBlackboard(name, handle);
    }
    handle = builder.read(handle);
    builder.writeToBlackboard(name, handle);
    return handle;
}

framegraph::TextureHandle writeOutput(framegraph::PassNodeBuilder &builder, const StringHandle &name,
                                      const framegraph::Texture::Descriptor &desc,
                                      const framegraph::RenderTargetAttachment::Descriptor &attachment) {
    auto handle = framegraph::TextureHandle(builder.readFromBlackboard(name));
    if (!handle.isValid()) handle = builder.createResource<framegraph::Texture>(name, desc);
    handle = builder.write(handle, attachment);
    builder.writeToBlackboard(name, handle);
    return handle;
}

} // namespace

const RenderStageInfo &BloomStage::getInitializeInfo() {
    static const RenderStageInfo info = stageInfoWithTransparentQueue("BloomStage", 19);
    return info;
}

BloomStage::BloomStage() = default;

BloomStage::~BloomStage() = default;

void BloomStage::setIterations(int32_t value) { _iterations = std::clamp(value, 1, MAX_ITERATIONS); }

bool BloomStage::initialize(const RenderStageInfo &info) {
    RenderStage::initialize(info);
    names();
    return true;
}

void BloomStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    RenderStage::activate(pipeline, flow);
    _phaseID = getPhaseID("default");
}

void BloomStage::destroy() {
    auto release = [](IntrusivePtr<gfx::Buffer> &buffer) {
        if (buffer) buffer->destroy();
        buffer = nullptr;
    };
    release(_prefilterUBO);
    release(_combineUBO);
    for (int32_t i = 0; i < MAX_ITERATIONS; ++i) {
        release(_downsampleUBO[i]);
        release(_upsampleUBO[i]);
    }
}

void BloomStage::render(scene::Camera *camera) {
    if (!canRender(camera)) return;
    RenderPipeline *pipeline = _pipeline;
    auto *sceneData = static_cast<DeferredPipelineSceneData *>(pipeline->getPipelineSceneData());
    if (!pipeline->getBloomEnabled() || sceneData->getRenderObjects().empty()) return;
    // An effect without the full pass list leaves bloom off (said once when it was loaded).
    if (!sceneData->hasBloomPasses()) return;

    if (!_prefilterUBO) {
        const gfx::BufferInfo info{gfx::BufferUsageBit::UNIFORM, gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST,
                                   16, 1};
        _prefilterUBO = _device->createBuffer(info);
        _combineUBO = _device->createBuffer(info);
        for (int32_t i = 0; i < MAX_ITERATIONS; ++i) {
            _downsampleUBO[i] = _device->createBuffer(info);
            _upsampleUBO[i] = _device->createBuffer(info);
        }
        gfx::SamplerInfo sampler;
        sampler.minFilter = gfx::Filter::LINEAR;
        sampler.magFilter = gfx::Filter::LINEAR;
        sampler.mipFilter = gfx::Filter::NONE;
        sampler.addressU = sampler.addressV = sampler.addressW = gfx::Address::CLAMP;
        sampler.maxAnisotropy = 0;
        sampler.cmpFunc = gfx::ComparisonFunc::ALWAYS;
        _sampler = pipeline->getDevice()->getSampler(sampler);
    }

    copyClearColor(*camera, _clearColors[0]);
    const auto attachment = colorAttachment(gfx::LoadOp::CLEAR, _clearColors[0], access::NONE,
                                            access::FRAGMENT_TEXTURE_READ);
    // Settings come from the stage named "BloomStage" (script may have replaced this one); a
    // pipeline without one uses this stage's own.
    auto *settings = dynamic_cast<BloomStage *>(pipeline->getRenderstageByName("BloomStage"));
    if (!settings) settings = this;
    const float threshold = settings->_threshold;
    const float intensity = settings->_intensity;
    const int32_t iterations = std::clamp(settings->_iterations, 1, MAX_ITERATIONS);

    _renderArea = RenderPipeline::getRenderArea(camera);
    _inputAssembler = pipeline->getIAByRenderArea(_renderArea);
    uint32_t areaW = _renderArea.width / 2;
    uint32_t areaH = _renderArea.height / 2;
    const float s = pipeline->getPipelineSceneData()->getShadingScale();
    const auto areaTexture = [&] {
        return targetDescriptor(gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED,
                                gfx::Format::RGBA16F, scaled(*pipeline, areaW, s), scaled(*pipeline, areaH, s));
    };
    const auto fullTexture = targetDescriptor(gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED,
                                              gfx::Format::RGBA16F, pipeline->getWidth(), pipeline->getHeight());
    const uint32_t cameraOffset = pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();
    framegraph::FrameGraph &graph = pipeline->getFrameGraph();
    const BloomNames &n = names();

    auto executor = [this, cameraOffset, sceneData](BloomKind kind) {
        return [this, cameraOffset, sceneData, kind](const BloomData &data,
                                                      const framegraph::DevicePassResourceTable &table) {
            scene::Pass *pass = nullptr;
            gfx::Shader *shader = nullptr;
            switch (kind) {
                case BloomKind::PREFILTER:
                    pass = sceneData->getBloomPrefilterPass();
                    shader = sceneData->getBloomPrefilterShader();
                    break;
                case BloomKind::DOWNSAMPLE:
                    pass = sceneData->getBloomDownsamplePasses()[data.iteration];
                    shader = sceneData->getBloomDownsampleShader();
                    break;
                case BloomKind::UPSAMPLE:
                    pass = sceneData->getBloomUpsamplePasses()[data.iteration];
                    shader = sceneData->getBloomUpsampleShader();
                    break;
                case BloomKind::COMBINE:
                    pass = sceneData->getBloomCombinePass();
                    shader = sceneData->getBloomCombineShader();
                    break;
            }
            gfx::CommandBuffer *cmd = _pipeline->getCommandBuffers()[0];
            cmd->bindDescriptorSet(globalSet, _pipeline->getDescriptorSet(), 1, &cameraOffset);
            if (!pass || !shader || !_inputAssembler) return;
            gfx::PipelineState *pso =
                PipelineStateManager::getOrCreatePipelineState(pass, shader, _inputAssembler, table.getRenderPass(), 0);
            data.ubo->update(&data.params, sizeof(Vec4));
            gfx::DescriptorSet *set = pass->getDescriptorSet();
            set->bindBuffer(0, data.ubo, 0);
            set->bindTexture(1, table.getRead(data.input), 0);
            set->bindSampler(1, data.sampler, 0);
            if (kind == BloomKind::COMBINE) {
                set->bindTexture(2, table.getRead(data.bloomInput), 0);
                set->bindSampler(2, data.sampler, 0);
            }
            set->update();
            cmd->bindDescriptorSet(materialSet, set);
            if (pso) cmd->bindPipelineState(pso);
            cmd->bindInputAssembler(_inputAssembler);
            cmd->draw(_inputAssembler);
        };
    };

    // Prefilter at half the area.
    graph.addPass<BloomData>(
        BLOOM_INSERT_POINT, n.prefilterPass,
        [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
            data.input = readInput(builder, RenderPipeline::fgStrHandleOutColorTexture, fullTexture);
            data.output = writeOutput(builder, n.prefilterTex, areaTexture(), attachment);
            data.sampler = _sampler;
            data.ubo = _prefilterUBO;
            data.params.z = threshold;
        },
        executor(BloomKind::PREFILTER));

    for (int32_t i = 0; i < iterations; ++i) {
        areaW /= 2;
        areaH /= 2;
        graph.addPass<BloomData>(
            static_cast<framegraph::PassInsertPoint>(BLOOM_INSERT_POINT + 1 + i), n.downsamplePass[i],
            [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
                data.input = readInput(builder, i == 0 ? n.prefilterTex : n.downsampleTex[i - 1], areaTexture());
                data.output = writeOutput(builder, n.downsampleTex[i], areaTexture(), attachment);
                data.sampler = _sampler;
                data.ubo = _downsampleUBO[i];
                data.params.x = static_cast<float>(2 * scaled(*pipeline, areaW, s));
                data.params.y = static_cast<float>(2 * scaled(*pipeline, areaH, s));
                data.iteration = static_cast<uint32_t>(i);
            },
            executor(BloomKind::DOWNSAMPLE));
    }
    for (int32_t i = 0; i < iterations; ++i) {
        areaW *= 2;
        areaH *= 2;
        graph.addPass<BloomData>(
            static_cast<framegraph::PassInsertPoint>(BLOOM_INSERT_POINT + 1 + iterations + i), n.upsamplePass[i],
            [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
                data.input = readInput(builder, i == 0 ? n.downsampleTex[iterations - 1] : n.upsampleTex[i - 1],
                                       areaTexture());
                data.output = writeOutput(builder, n.upsampleTex[i], areaTexture(), attachment);
                data.sampler = _sampler;
                data.ubo = _upsampleUBO[i];
                data.params.x = static_cast<float>(scaled(*pipeline, areaW, s) / 2);
                data.params.y = static_cast<float>(scaled(*pipeline, areaH, s) / 2);
                data.iteration = static_cast<uint32_t>(i);
            },
            executor(BloomKind::UPSAMPLE));
    }
    areaW *= 2;
    areaH *= 2;
    graph.addPass<BloomData>(
        static_cast<framegraph::PassInsertPoint>(BLOOM_INSERT_POINT + 1 + 2 * iterations), n.combinePass,
        [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
            data.input = readInput(builder, RenderPipeline::fgStrHandleOutColorTexture, fullTexture);
            data.bloomInput = readInput(builder, n.upsampleTex[iterations - 1], areaTexture());
            data.output = writeOutput(builder, RenderPipeline::fgStrHandleBloomOutTexture, areaTexture(), attachment);
            data.sampler = _sampler;
            data.ubo = _combineUBO;
            data.params.w = intensity;
        },
        executor(BloomKind::COMBINE));
}

} // namespace ox::pipeline
