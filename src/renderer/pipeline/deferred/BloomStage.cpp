#include "renderer/pipeline/deferred/BloomStage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "math/Vec4.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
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

struct BloomProgram {
    scene::Pass *pass{nullptr};
    gfx::Shader *shader{nullptr};
};

// The material pass and shader of a kind of pass; the down- and upsample passes have a material
// pass per iteration.
BloomProgram programOf(const DeferredPipelineSceneData &sceneData, BloomKind kind, uint32_t iteration) {
    switch (kind) {
        case BloomKind::PREFILTER:
            return {sceneData.getBloomPrefilterPass(), sceneData.getBloomPrefilterShader()};
        case BloomKind::DOWNSAMPLE:
            return {sceneData.getBloomDownsamplePasses()[iteration], sceneData.getBloomDownsampleShader()};
        case BloomKind::UPSAMPLE:
            return {sceneData.getBloomUpsamplePasses()[iteration], sceneData.getBloomUpsampleShader()};
        case BloomKind::COMBINE:
            return {sceneData.getBloomCombinePass(), sceneData.getBloomCombineShader()};
    }
    return {};
}

} // namespace

// What the passes of one frame share. The area starts at half the render area; the downsample
// passes halve it, the upsample passes double it back, and the combine pass writes the whole area.
struct BloomStage::Frame {
    BloomStage *stage{nullptr};
    DeferredPipelineSceneData *sceneData{nullptr};
    framegraph::RenderTargetAttachment::Descriptor attachment;
    framegraph::Texture::Descriptor fullTexture;
    float shadingScale{1.0F};
    uint32_t areaWidth{0};
    uint32_t areaHeight{0};
    float threshold{0.0F};
    float intensity{0.0F};
    int32_t iterations{1};
    uint32_t cameraOffset{0};

    framegraph::FrameGraph &graph() const { return stage->_pipeline->getFrameGraph(); }
    uint32_t scaledWidth() const { return scaled(*stage->_pipeline, areaWidth, shadingScale); }
    uint32_t scaledHeight() const { return scaled(*stage->_pipeline, areaHeight, shadingScale); }
    framegraph::Texture::Descriptor areaTexture() const {
        return targetDescriptor(gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED,
                                gfx::Format::RGBA16F, scaledWidth(), scaledHeight());
    }

    // Records a pass of `kind` when the graph executes it.
    auto executor(BloomKind kind) const {
        return [stage = stage, sceneData = sceneData, cameraOffset = cameraOffset, kind](
                   const BloomData &data, const framegraph::DevicePassResourceTable &table) {
            record(*stage, *sceneData, cameraOffset, kind, data, table);
        };
    }

    static void record(const BloomStage &stage, const DeferredPipelineSceneData &sceneData, uint32_t cameraOffset,
                       BloomKind kind, const BloomData &data, const framegraph::DevicePassResourceTable &table) {
        const BloomProgram program = programOf(sceneData, kind, data.iteration);
        gfx::CommandBuffer *cmd = stage._pipeline->getCommandBuffers()[0];
        cmd->bindDescriptorSet(globalSet, stage._pipeline->getDescriptorSet(), 1, &cameraOffset);
        gfx::InputAssembler *inputAssembler = stage._inputAssembler;
        if (!program.pass || !program.shader || !inputAssembler) return;
        gfx::PipelineState *pso = PipelineStateManager::getOrCreatePipelineState(program.pass, program.shader,
                                                                                  inputAssembler, table.getRenderPass(), 0);
        data.ubo->update(&data.params, sizeof(Vec4));
        gfx::DescriptorSet *set = program.pass->getDescriptorSet();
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
        cmd->bindInputAssembler(inputAssembler);
        cmd->draw(inputAssembler);
    }
};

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
    auto *sceneData = static_cast<DeferredPipelineSceneData *>(_pipeline->getPipelineSceneData());
    if (!_pipeline->getBloomEnabled() || sceneData->getRenderObjects().empty()) return;
    // An effect without the full pass list leaves bloom off (said once when it was loaded).
    if (!sceneData->hasBloomPasses()) return;
    if (!_prefilterUBO) createResources();

    Frame frame = beginFrame(camera, sceneData);
    addPrefilterPass(frame);
    addDownsamplePasses(frame);
    addUpsamplePasses(frame);
    addCombinePass(frame);
}

void BloomStage::createResources() {
    // Each pass's parameters are one vector.
    const gfx::BufferInfo info{gfx::BufferUsageBit::UNIFORM, gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST,
                               static_cast<uint32_t>(sizeof(Vec4)), 1};
    _prefilterUBO = _device->createBuffer(info);
    _combineUBO = _device->createBuffer(info);
    for (int32_t i = 0; i < MAX_ITERATIONS; ++i) {
        _downsampleUBO[i] = _device->createBuffer(info);
        _upsampleUBO[i] = _device->createBuffer(info);
    }
    gfx::SamplerInfo sampler; // linear, without mipmaps
    sampler.addressU = sampler.addressV = sampler.addressW = gfx::Address::CLAMP;
    _sampler = _pipeline->getDevice()->getSampler(sampler);
}

BloomStage::Frame BloomStage::beginFrame(scene::Camera *camera, DeferredPipelineSceneData *sceneData) {
    Frame frame;
    frame.stage = this;
    frame.sceneData = sceneData;
    copyClearColor(*camera, _clearColors[0]);
    frame.attachment = colorAttachment(gfx::LoadOp::CLEAR, _clearColors[0], access::NONE, access::FRAGMENT_TEXTURE_READ);
    // Settings come from the stage named "BloomStage" (script may have replaced this one); a
    // pipeline without one uses this stage's own.
    auto *settings = dynamic_cast<BloomStage *>(_pipeline->getRenderstageByName("BloomStage"));
    if (!settings) settings = this;
    frame.threshold = settings->_threshold;
    frame.intensity = settings->_intensity;
    frame.iterations = std::clamp(settings->_iterations, 1, MAX_ITERATIONS);

    _renderArea = RenderPipeline::getRenderArea(camera);
    _inputAssembler = _pipeline->getIAByRenderArea(_renderArea);
    frame.areaWidth = _renderArea.width / 2;
    frame.areaHeight = _renderArea.height / 2;
    frame.shadingScale = _pipeline->getPipelineSceneData()->getShadingScale();
    frame.fullTexture = targetDescriptor(gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED,
                                         gfx::Format::RGBA16F, _pipeline->getWidth(), _pipeline->getHeight());
    frame.cameraOffset = _pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();
    return frame;
}

// Keeps the bright parts of the lit image, at half the area.
void BloomStage::addPrefilterPass(Frame &frame) {
    const BloomNames &n = names();
    frame.graph().addPass<BloomData>(
        BLOOM_INSERT_POINT, n.prefilterPass,
        [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
            data.input = readInput(builder, RenderPipeline::fgStrHandleOutColorTexture, frame.fullTexture);
            data.output = writeOutput(builder, n.prefilterTex, frame.areaTexture(), frame.attachment);
            data.sampler = _sampler;
            data.ubo = _prefilterUBO;
            data.params.z = frame.threshold;
        },
        frame.executor(BloomKind::PREFILTER));
}

// Each downsample pass halves the area and reads the texture the previous pass wrote.
void BloomStage::addDownsamplePasses(Frame &frame) {
    const BloomNames &n = names();
    for (int32_t i = 0; i < frame.iterations; ++i) {
        frame.areaWidth /= 2;
        frame.areaHeight /= 2;
        frame.graph().addPass<BloomData>(
            static_cast<framegraph::PassInsertPoint>(BLOOM_INSERT_POINT + 1 + i), n.downsamplePass[i],
            [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
                data.input = readInput(builder, i == 0 ? n.prefilterTex : n.downsampleTex[i - 1], frame.areaTexture());
                data.output = writeOutput(builder, n.downsampleTex[i], frame.areaTexture(), frame.attachment);
                data.sampler = _sampler;
                data.ubo = _downsampleUBO[i];
                data.params.x = static_cast<float>(2 * frame.scaledWidth());
                data.params.y = static_cast<float>(2 * frame.scaledHeight());
                data.iteration = static_cast<uint32_t>(i);
            },
            frame.executor(BloomKind::DOWNSAMPLE));
    }
}

// Each upsample pass doubles the area back, starting from the smallest downsample texture.
void BloomStage::addUpsamplePasses(Frame &frame) {
    const BloomNames &n = names();
    const int32_t iterations = frame.iterations;
    for (int32_t i = 0; i < iterations; ++i) {
        frame.areaWidth *= 2;
        frame.areaHeight *= 2;
        frame.graph().addPass<BloomData>(
            static_cast<framegraph::PassInsertPoint>(BLOOM_INSERT_POINT + 1 + iterations + i), n.upsamplePass[i],
            [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
                data.input = readInput(builder, i == 0 ? n.downsampleTex[iterations - 1] : n.upsampleTex[i - 1],
                                       frame.areaTexture());
                data.output = writeOutput(builder, n.upsampleTex[i], frame.areaTexture(), frame.attachment);
                data.sampler = _sampler;
                data.ubo = _upsampleUBO[i];
                data.params.x = static_cast<float>(frame.scaledWidth() / 2);
                data.params.y = static_cast<float>(frame.scaledHeight() / 2);
                data.iteration = static_cast<uint32_t>(i);
            },
            frame.executor(BloomKind::UPSAMPLE));
    }
}

// Adds the last upsample result to the lit image, over the whole area.
void BloomStage::addCombinePass(Frame &frame) {
    const BloomNames &n = names();
    frame.areaWidth *= 2;
    frame.areaHeight *= 2;
    frame.graph().addPass<BloomData>(
        static_cast<framegraph::PassInsertPoint>(BLOOM_INSERT_POINT + 1 + 2 * frame.iterations), n.combinePass,
        [&](framegraph::PassNodeBuilder &builder, BloomData &data) {
            data.input = readInput(builder, RenderPipeline::fgStrHandleOutColorTexture, frame.fullTexture);
            data.bloomInput = readInput(builder, n.upsampleTex[frame.iterations - 1], frame.areaTexture());
            data.output =
                writeOutput(builder, RenderPipeline::fgStrHandleBloomOutTexture, frame.areaTexture(), frame.attachment);
            data.sampler = _sampler;
            data.ubo = _combineUBO;
            data.params.w = frame.intensity;
        },
        frame.executor(BloomKind::COMBINE));
}

} // namespace ox::pipeline
