#include "renderer/pipeline/render-graph/NativePipeline.h"

#include <new>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/ScriptObjectStore.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/QuadVertexBuffer.h"
#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowConstants.h"
#include "renderer/pipeline/render-graph/execution/KeptFrameCommands.h"
#include "renderer/pipeline/render-graph/Factory.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphUtils.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "scene/Camera.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"

namespace ox::render {

namespace {

// The script's frame-building function, looked up afresh after every script-engine start.
struct ScriptBuild {
    se::Value function;
    bool cleanupHooked{false};
    bool reportedMissing{false};
};
ScriptBuild &scriptBuild() {
    static ProcessLifetime<ScriptBuild> build;
    return *build;
}

void callScriptBuild() {
    ScriptBuild &build = scriptBuild();
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return;
    auto isFunction = [](const se::Value &v) { return v.isObject() && v.toObject()->isFunction(); };
    if (!isFunction(build.function)) {
        se::Value jsb;
        if (engine->getGlobalObject()->getProperty("jsb", &jsb) && jsb.isObject()) {
            jsb.toObject()->getProperty("buildRenderPipeline", &build.function);
        }
        if (!build.cleanupHooked) {
            build.cleanupHooked = true;
            engine->addBeforeCleanupHook([] { scriptBuild() = ScriptBuild{}; });
        }
        if (!isFunction(build.function)) {
            build.function.setUndefined();
            if (!build.reportedMissing) OX_LOGE("jsb.buildRenderPipeline is not a function: frames render empty");
            build.reportedMissing = true;
            return;
        }
    }
    build.function.toObject()->call(se::EmptyValueArray, nullptr);
}

const std::string &emptyString() {
    static const std::string empty;
    return empty;
}

// Script reads macros by type; one stored as another type reads as absent (and says so) rather
// than throwing through the script call.
template <class T>
const T *macroOf(const MacroRecord &macros, const std::string &name, const char *type) {
    const auto it = macros.find(name);
    if (it == macros.end()) return nullptr;
    const T *value = std::get_if<T>(&it->second);
    if (!value) OX_LOGE("Pipeline macro %s is not stored as %s", name.c_str(), type);
    return value;
}

template <class Map, class Ptr>
void registerOnce(Map &map, std::string_view name, Ptr ptr) {
    if (map.find(name) == map.end()) map.emplace(makeString(name, map.get_allocator()), std::move(ptr));
}

} // namespace

NativePipeline::NativePipeline(const Allocator &alloc, const LayoutGraphData *layoutGraph)
: device(gfx::Device::getInstance()),
  globalDSManager(std::make_unique<pipeline::GlobalDSManager>()),
  allocator(alloc),
  layoutGraph(layoutGraph),
  pipelineSceneData(new (std::nothrow) pipeline::PipelineSceneData()),
  nativeContext(std::make_unique<gfx::DefaultResource>(device), alloc),
  builtinCSMs(alloc),
  resourceGraph(alloc),
  renderGraph(Allocator(&graphPool)),
  custom(alloc),
  _scratch(&_scratchUpstream), _analysisCache(std::make_unique<FrameAnalysisCache>(&_scratch)),
  _keptFrame(std::make_unique<KeptFrameCommands>()),
  _convertedObjects(std::make_unique<se::ScriptObjectStore>()) {}

NativePipeline::~NativePipeline() { detail::forgetPipeline(this); }

void NativePipeline::detachLibrary() {
    _analysisCache->clear();
    _keptFrame->clear();
    layoutGraph = nullptr;
    programLibrary = nullptr;
    libraryDetached = true;
    nativeContext.resetPlans();
    nativeContext.layoutGraphResources.clear();
    renderGraph.cannotKeep(); // what the graph names is let go of now
    startGraph();
}

void NativePipeline::startGraph() {
    renderGraph.restart();
    _convertedObjects->clear();
}

// ---- runtime ----

gfx::PipelineState *NativePipeline::getComputePipelineState(gfx::Device *device, uint32_t phaseID,
                                                            const std::string &programName, MacroRecord &defines) {
    return programLibrary ? programLibrary->getComputePipelineState(device, phaseID, programName, defines) : nullptr;
}

bool NativePipeline::activate(gfx::Swapchain *mainSwapchain) {
    OX_FAIL_IF(!device, false, "NativePipeline: no device to activate on");
    const auto api = static_cast<uint32_t>(device->getGfxAPI());
    usesSwapchainDepthStencil = api == 1 || api == 2;
    device->enableAutoBarrier(false); // the render graph places its own barriers

    const bool csm = device->getCapabilities().maxFragmentUniformVectors >= 99;
    if (pipelineSceneData) pipelineSceneData->setCSMSupported(csm);
    macros["OX_SHADOWMAP_FORMAT"] = pipeline::supportsR32FloatTexture(device) ? 0 : 1;
    macros["OX_SHADOWMAP_USE_LINEAR_DEPTH"] = 0;
    macros["OX_SUPPORT_CASCADED_SHADOW_MAP"] = csm;
    macros["OX_SHADOW_TYPE"] = 0;
    macros["OX_DIR_SHADOW_PCF_TYPE"] = 0;
    macros["OX_DIR_LIGHT_SHADOW_TYPE"] = 0;
    macros["OX_CASCADED_LAYERS_TRANSITION"] = 0;
    macros["OX_USE_HDR"] = pipelineSceneData && pipelineSceneData->isHDR();
    macros["OX_USE_FLOAT_OUTPUT"] = false;

    swapchain = mainSwapchain;
    globalDSManager->activate(device);
    if (pipelineSceneData) pipelineSceneData->activate(device);
    constantMacros.clear();
    generateConstantMacros(device, constantMacros);
    commandBuffers.resize(1, device->getCommandBuffer());
    buildLayoutNodeResources();
    buildFullscreenQuad();
    if (programLibrary) {
        nativeContext.lightResource.init(programLibrary->layoutGraph, programLibrary->localLayoutData, device, 16);
    }
    return true;
}

// The quad that full-screen blits draw: the whole target, v running the device's way.
void NativePipeline::buildFullscreenQuad() {
    static constexpr uint32_t INDICES[6] = {0, 1, 2, 1, 3, 2};
    NativeRenderContext &ctx = nativeContext;
    if (!ctx.quadIndexBuffer) {
        ctx.quadIndexBuffer = device->createBuffer({gfx::BufferUsageBit::INDEX | gfx::BufferUsageBit::TRANSFER_DST,
                                                    gfx::MemoryUsageBit::DEVICE, sizeof(INDICES), sizeof(uint32_t)});
        ctx.quadVertexBuffer = device->createBuffer({gfx::BufferUsageBit::VERTEX | gfx::BufferUsageBit::TRANSFER_DST,
                                                     gfx::MemoryUsageBit::DEVICE, QUAD_VERTEX_FLOATS * sizeof(float),
                                                     4 * sizeof(float)});
    }
    OX_FAIL_IF(!ctx.quadIndexBuffer || !ctx.quadVertexBuffer, ,
               "NativePipeline: the full-screen quad's buffers could not be made; quads draw nothing");
    float vertices[QUAD_VERTEX_FLOATS];
    setupQuadVertexBuffer(device, Vec4(0.F, 0.F, 1.F, 1.F), vertices);
    ctx.quadVertexBuffer->update(vertices, sizeof(vertices));
    ctx.quadIndexBuffer->update(INDICES, sizeof(INDICES));
    if (ctx.quadInputAssembler) return;
    gfx::InputAssemblerInfo info;
    info.attributes.push_back({"a_position", gfx::Format::RG32F});
    info.attributes.push_back({"a_texCoord", gfx::Format::RG32F});
    info.vertexBuffers.push_back(ctx.quadVertexBuffer.get());
    info.indexBuffer = ctx.quadIndexBuffer.get();
    ctx.quadInputAssembler = device->createInputAssembler(info);
}

void NativePipeline::buildLayoutNodeResources() {
    // A second activation replaces the first one's pools rather than adding to them.
    auto &nodes = nativeContext.layoutGraphResources;
    nativeContext.resetPlans();
    nodes.clear();
    if (!layoutGraph) return;
    const LayoutGraphData &g = *layoutGraph;
    nodes.reserve(g.numVertices());
    for (uint32_t v = 0; v != g.numVertices(); ++v) {
        LayoutGraphNodeResource &node = nodes.emplace_back();
        const bool stage = boost::variant2::holds_alternative<RenderStageTag>(g.vertices[v].handle);
        const DescriptorSetData *set =
            findDescriptorSet(g, v, stage ? UpdateFrequency::PER_PASS : UpdateFrequency::PER_PHASE);
        if (!set) continue;
        for (const auto &[id, block] : set->descriptorSetLayoutData.uniformBlocks) {
            auto &buffer = node.uniformBuffers.emplace(id.value, UniformBlockResource(node.uniformBuffers.get_allocator()))
                               .first->second;
            buffer.init(device, getUniformBlockSize(block.members) * block.count, false);
        }
        node.descriptorSetPool.init(device, set->descriptorSetLayout);
    }
}

bool NativePipeline::destroy() {
    _analysisCache->clear(); // its barriers belong to the device
    _keptFrame->clear();     // and what its commands name
    _convertedObjects->clear(); // before the script engine may go
    if (globalDSManager) {
        detail::detachScriptObjects(globalDSManager.get());
        globalDSManager->destroy();
        globalDSManager.reset();
    }
    if (pipelineSceneData) {
        pipelineSceneData->destroy();
        pipelineSceneData = nullptr;
    }
    pipeline::PipelineStateManager::destroyAll();
    return true;
}

void NativePipeline::render(const std::vector<services::Camera *> & /*cameras*/) {
    if (libraryDetached) {
        if (!_reportedDetached) OX_LOGE("NativePipeline: its rendering module was destroyed; frames record nothing");
        _reportedDetached = true;
        return;
    }
    callScriptBuild();
    executeRenderGraph(renderGraph);
}

gfx::DescriptorSetLayout *NativePipeline::getDescriptorSetLayout() const {
    return globalDSManager ? globalDSManager->getDescriptorSetLayout() : nullptr;
}

gfx::DescriptorSet *NativePipeline::getDescriptorSet() const {
    return globalDSManager ? globalDSManager->getGlobalDescriptorSet() : nullptr;
}

services::PipelineSceneData *NativePipeline::getPipelineSceneData() const { return pipelineSceneData.get(); }

float NativePipeline::getShadingScale() const { return pipelineSceneData ? pipelineSceneData->getShadingScale() : 1.F; }

void NativePipeline::setShadingScale(float scale) {
    if (pipelineSceneData) pipelineSceneData->setShadingScale(scale);
}

const std::string &NativePipeline::getMacroString(const std::string &name) const {
    const auto *value = macroOf<std::string>(macros, name, "a string");
    return value ? *value : emptyString();
}

int32_t NativePipeline::getMacroInt(const std::string &name) const {
    const auto *value = macroOf<int32_t>(macros, name, "an integer");
    return value ? *value : 0;
}

bool NativePipeline::getMacroBool(const std::string &name) const {
    const auto *value = macroOf<bool>(macros, name, "a bool");
    return value && *value;
}

void NativePipeline::onGlobalPipelineStateChanged() {
    if (pipelineSceneData) pipelineSceneData->updatePipelineSceneData();
}

// ---- frame set-up ----

void NativePipeline::beginSetup() {
    startGraph();
    nextBuiltinSerial();
    _setUpSinceFrame = true;
}

void NativePipeline::nextBuiltinSerial() {
    for (auto it = builtinCSMs.begin(); it != builtinCSMs.end();) {
        it = it->second.setup == setupSerial ? std::next(it) : builtinCSMs.erase(it);
    }
    ++setupSerial;
}

void NativePipeline::update(const scene::Camera *camera) {
    if (!camera || !pipelineSceneData) return;
    const scene::Shadows *shadows = pipelineSceneData->getShadows();
    const auto *scene = static_cast<const scene::RenderScene *>(camera->scene);
    if (!shadows || !shadows->enabled || shadows->type != scene::ShadowType::SHADOW_MAP || !scene ||
        !scene->getMainLight()) {
        return;
    }
    if (pipeline::CSMLayers *layers = pipelineSceneData->getCSMLayers()) layers->update(pipelineSceneData.get(), camera);
}

BasicRenderPassBuilder *NativePipeline::addRenderPass(uint32_t width, uint32_t height, const std::string &passName) {
    return render::addRenderPass(passes(), width, height, passName);
}

BasicMultisampleRenderPassBuilder *NativePipeline::addMultisampleRenderPass(uint32_t width, uint32_t height,
                                                                            uint32_t count, uint32_t quality,
                                                                            const std::string &passName) {
    return render::addMultisampleRenderPass(passes(), width, height, count, quality, passName);
}

ComputePassBuilder *NativePipeline::addComputePass(const std::string &passName) {
    return render::addComputePass(passes(), passName);
}

void NativePipeline::addResolvePass(const std::vector<ResolvePair> &pairs) { render::addResolvePass(renderGraph, pairs); }
void NativePipeline::addCopyPass(const std::vector<CopyPair> &pairs) { render::addCopyPass(renderGraph, pairs); }
void NativePipeline::addUploadPass(std::vector<UploadPair> &pairs) { render::addUploadPass(renderGraph, pairs); }
void NativePipeline::addMovePass(const std::vector<MovePair> &pairs) { render::addMovePass(renderGraph, pairs); }

gfx::DescriptorSetLayout *NativePipeline::getDescriptorSetLayout(const std::string &shaderName,
                                                                 UpdateFrequency frequency) {
    if (!layoutGraph) return nullptr;
    const auto it = layoutGraph->layoutNameIndex.find(std::string_view(shaderName));
    if (it == layoutGraph->layoutNameIndex.end() || it->second >= layoutGraph->layouts.size()) return nullptr;
    const auto &sets = layoutGraph->layouts[it->second].descriptorSets;
    const auto set = sets.find(frequency);
    return set == sets.end() ? nullptr : set->second.descriptorSetLayout.get();
}

template <class Fn>
void NativePipeline::writeGlobal(Fn &&fn) {
    if (layoutGraph) fn(renderGraph.globalRenderData, *layoutGraph);
}

void NativePipeline::setMat4(const std::string &name, const Mat4 &mat) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setMat4Impl(d, l, name, mat); });
}
void NativePipeline::setQuaternion(const std::string &name, const Quaternion &quat) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setQuaternionImpl(d, l, name, quat); });
}
void NativePipeline::setColor(const std::string &name, const gfx::Color &color) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setColorImpl(d, l, name, color); });
}
void NativePipeline::setVec4(const std::string &name, const Vec4 &vec) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setVec4Impl(d, l, name, vec); });
}
void NativePipeline::setVec2(const std::string &name, const Vec2 &vec) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setVec2Impl(d, l, name, vec); });
}
void NativePipeline::setFloat(const std::string &name, float v) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setFloatImpl(d, l, name, v); });
}
void NativePipeline::setArrayBuffer(const std::string &name, const ArrayBuffer *arrayBuffer) {
    if (!arrayBuffer) return;
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setArrayBufferImpl(d, l, name, *arrayBuffer); });
}
void NativePipeline::setBuffer(const std::string &name, gfx::Buffer *buffer) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setBufferImpl(d, l, name, buffer); });
}
void NativePipeline::setTexture(const std::string &name, gfx::Texture *texture) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setTextureImpl(d, l, name, texture); });
}
void NativePipeline::setSampler(const std::string &name, gfx::Sampler *sampler) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) { setSamplerImpl(d, l, name, sampler); });
}

void NativePipeline::setBuiltinCameraConstants(const scene::Camera *camera) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) {
        writeCameraConstants("setBuiltinCameraConstants", camera, pipelineSceneData.get(), l, d);
    });
}
void NativePipeline::setBuiltinDirectionalLightConstants(const scene::DirectionalLight *light,
                                                         const scene::Camera * /*camera*/) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) {
        writeDirectionalLightConstants("setBuiltinDirectionalLightConstants", this, light, l, d);
    });
}
void NativePipeline::setBuiltinSphereLightConstants(const scene::SphereLight *light, const scene::Camera *camera) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) {
        writePunctualLightConstants("setBuiltinSphereLightConstants", this, light, camera, l, d);
    });
}
void NativePipeline::setBuiltinSpotLightConstants(const scene::SpotLight *light, const scene::Camera *camera) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) {
        writePunctualLightConstants("setBuiltinSpotLightConstants", this, light, camera, l, d);
    });
}
void NativePipeline::setBuiltinPointLightConstants(const scene::PointLight *light, const scene::Camera *camera) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) {
        writePunctualLightConstants("setBuiltinPointLightConstants", this, light, camera, l, d);
    });
}
// Ranged directional lights have no built-in constants of their own.
void NativePipeline::setBuiltinRangedDirectionalLightConstants(const scene::RangedDirectionalLight * /*light*/,
                                                               const scene::Camera * /*camera*/) {}
void NativePipeline::setBuiltinDirectionalLightFrustumConstants(const scene::Camera *camera,
                                                                const scene::DirectionalLight *light,
                                                                uint32_t csmLevel) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) {
        writeDirectionalLightFrustumConstants("setBuiltinDirectionalLightFrustumConstants", this, camera, light,
                                              csmLevel, l, d);
    });
}
void NativePipeline::setBuiltinSpotLightFrustumConstants(const scene::SpotLight *light) {
    writeGlobal([&](RenderData &d, const LayoutGraphData &l) {
        writeSpotLightFrustumConstants("setBuiltinSpotLightFrustumConstants", this, light, l, d);
    });
}

// ---- native extensions ----

void NativePipeline::addCustomContext(std::string_view name, std::shared_ptr<CustomPipelineContext> ptr) {
    registerOnce(custom.contexts, name, std::move(ptr));
}
void NativePipeline::addCustomRenderPass(std::string_view name, std::shared_ptr<CustomRenderPass> ptr) {
    registerOnce(custom.renderPasses, name, std::move(ptr));
}
void NativePipeline::addCustomRenderSubpass(std::string_view name, std::shared_ptr<CustomRenderSubpass> ptr) {
    registerOnce(custom.renderSubpasses, name, std::move(ptr));
}
void NativePipeline::addCustomComputeSubpass(std::string_view name, std::shared_ptr<CustomComputeSubpass> ptr) {
    registerOnce(custom.computeSubpasses, name, std::move(ptr));
}
void NativePipeline::addCustomComputePass(std::string_view name, std::shared_ptr<CustomComputePass> ptr) {
    registerOnce(custom.computePasses, name, std::move(ptr));
}
void NativePipeline::addCustomRenderQueue(std::string_view name, std::shared_ptr<CustomRenderQueue> ptr) {
    registerOnce(custom.renderQueues, name, std::move(ptr));
}
void NativePipeline::addCustomRenderCommand(std::string_view name, std::shared_ptr<CustomRenderCommand> ptr) {
    registerOnce(custom.renderCommands, name, std::move(ptr));
}

void NativePipeline::setCustomContext(std::string_view name) {
    const auto it = custom.contexts.find(name);
    if (it != custom.contexts.end()) custom.currentContext = it->second;
}

} // namespace ox::render
