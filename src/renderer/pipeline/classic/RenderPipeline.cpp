#include "renderer/pipeline/classic/RenderPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Log.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXQueryPool.h"
#include "gfx/base/GFXRenderPass.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/QuadVertexBuffer.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/Material.h" // Skybox.h holds materials
#include "scene/Skybox.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

constexpr uint64_t GC_INTERVAL_FRAMES = 1800;
constexpr uint32_t CLEAR_COLOR_BIT = 1;
constexpr auto INPUT_ATTACHMENT_BENEFIT = static_cast<gfx::Feature>(5);
constexpr uint32_t FORMAT_RENDER_TARGET_OR_SAMPLED = 0x3;
constexpr uint32_t QUAD_VERTEX_BYTES = render::QUAD_VERTEX_FLOATS * sizeof(float);

// Truncation toward zero that saturates at the type's range and takes NaN as 0: a viewport or
// shading scale from script can be anything, and an out-of-range float-to-integer conversion is
// undefined.
template <typename Int>
Int truncated(float value) {
    if (!(value == value)) return 0;
    const auto lowest = static_cast<double>(std::numeric_limits<Int>::lowest());
    const auto highest = static_cast<double>(std::numeric_limits<Int>::max());
    return static_cast<Int>(std::clamp(std::trunc(static_cast<double>(value)), lowest, highest));
}

gfx::Rect truncatedRect(float x, float y, float width, float height) {
    return {truncated<int32_t>(x), truncated<int32_t>(y), truncated<uint32_t>(width), truncated<uint32_t>(height)};
}

bool isFinite(const Vec4 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }

uint64_t &gcFrameCount() {
    static uint64_t count = 0;
    return count;
}

} // namespace

RenderPipeline *RenderPipeline::instance{nullptr};
void (*RenderPipeline::partReleased)(const void *part){nullptr};
const StringHandle RenderPipeline::fgStrHandleOutDepthTexture = framegraph::FrameGraph::stringToHandle("depthTexture");
const StringHandle RenderPipeline::fgStrHandleOutColorTexture = framegraph::FrameGraph::stringToHandle("outputTexture");
const StringHandle RenderPipeline::fgStrHandlePostprocessPass = framegraph::FrameGraph::stringToHandle("pipelinePostPass");
const StringHandle RenderPipeline::fgStrHandleBloomOutTexture = framegraph::FrameGraph::stringToHandle("combineTex");

RenderPipeline::RenderPipeline()
: _device(gfx::Device::getInstance()),
  _globalDSManager(new GlobalDSManager()),
  _pipelineUBO(new PipelineUBO()),
  _fg(std::make_unique<framegraph::FrameGraph>()) {
    instance = this;
}

RenderPipeline::~RenderPipeline() {
    for (RenderFlow *flow : _namingFlows) flow->pipelineEnded();
    for (RenderStage *stage : _namingStages) stage->pipelineEnded();
    _namingFlows.clear();
    _namingStages.clear();
    // A pipeline replaced by a newer one must not forget the newer one.
    if (instance == this) instance = nullptr;
    if (_globalDSManager && partReleased) partReleased(_globalDSManager);
    delete _globalDSManager;
    delete _pipelineUBO;
}

namespace {
template <typename T>
void noteIn(std::vector<T *> &list, T *part, bool naming) {
    std::erase(list, part);
    if (naming) list.push_back(part);
}
} // namespace

void RenderPipeline::noteNaming(RenderFlow *flow, bool naming) { noteIn(_namingFlows, flow, naming); }
void RenderPipeline::noteNaming(RenderStage *stage, bool naming) { noteIn(_namingStages, stage, naming); }

// Script builds the list and may leave empty slots in it: they stay, as script reads them back,
// and every walk passes over them.
void RenderPipeline::setFlows(const RenderFlowList &flows) { _flows = flows; }

void RenderPipeline::setProfiler(scene::Model *profiler) { _profiler = profiler; }

bool RenderPipeline::initialize(const RenderPipelineInfo &info) {
    if (&info.flows != &_flows) setFlows(info.flows);
    _tag = info.tag;
    return true;
}

bool RenderPipeline::activate(gfx::Swapchain * /*swapchain*/) {
    if (!_device) _device = gfx::Device::getInstance();
    OX_FAIL_IF(!_device, false, "RenderPipeline: no graphics device to activate on");
    // A destroyed pipeline is activated again with fresh services.
    if (!_globalDSManager) _globalDSManager = new GlobalDSManager();
    if (!_pipelineUBO) _pipelineUBO = new PipelineUBO();
    _globalDSManager->activate(_device);
    _descriptorSet = _globalDSManager->getGlobalDescriptorSet();
    _pipelineUBO->activate(_device, this);
    if (_pipelineSceneData) _pipelineSceneData->activate(_device);
    generateConstantMacros();
    for (const auto &flow : _flows) {
        if (flow) flow->activate(this);
    }
    return true;
}

void RenderPipeline::render(const std::vector<scene::Camera *> &cameras) {
    for (const auto &flow : _flows) {
        if (!flow) continue;
        for (scene::Camera *camera : cameras) {
            if (camera) flow->render(camera);
        }
    }
    framegraphGC();
}

bool RenderPipeline::destroy() {
    for (const auto &flow : _flows) {
        if (flow) flow->destroy();
    }
    _flows.clear();
    _descriptorSet = nullptr;
    if (_globalDSManager) {
        if (partReleased) partReleased(_globalDSManager);
        _globalDSManager->destroy();
        delete _globalDSManager;
        _globalDSManager = nullptr;
    }
    if (_pipelineUBO) {
        _pipelineUBO->destroy();
        delete _pipelineUBO;
        _pipelineUBO = nullptr;
    }
    if (_pipelineSceneData) {
        _pipelineSceneData->destroy();
        _pipelineSceneData = nullptr;
    }
    for (gfx::QueryPool *pool : _queryPools) {
        if (pool) pool->destroy();
    }
    _queryPools.clear();
    for (gfx::CommandBuffer *cmdBuff : _commandBuffers) {
        if (cmdBuff) cmdBuff->destroy();
    }
    _commandBuffers.clear();
    PipelineStateManager::destroyAll();
    framegraph::FrameGraph::gc(0);
    return Asset::destroy();
}

void RenderPipeline::framegraphGC() {
    if (++gcFrameCount() % GC_INTERVAL_FRAMES == 0) framegraph::FrameGraph::gc(GC_INTERVAL_FRAMES);
}

void RenderPipeline::generateConstantMacros() {
    const auto rgba32f = static_cast<uint32_t>(_device->getFormatFeatures(gfx::Format::RGBA32F));
    const gfx::DeviceCaps &caps = _device->getCapabilities();
    char text[512];
    std::snprintf(text, sizeof(text),
                  "\n#define OX_DEVICE_SUPPORT_FLOAT_TEXTURE %d"
                  "\n#define OX_ENABLE_CLUSTERED_LIGHT_CULLING %d"
                  "\n#define OX_DEVICE_MAX_VERTEX_UNIFORM_VECTORS %d"
                  "\n#define OX_DEVICE_MAX_FRAGMENT_UNIFORM_VECTORS %d"
                  "\n#define OX_DEVICE_CAN_BENEFIT_FROM_INPUT_ATTACHMENT %d"
                  "\n#define OX_PLATFORM_ANDROID_AND_WEBGL 0"
                  "\n#define OX_ENABLE_WEBGL_HIGHP_STRUCT_VALUES 0"
                  "\n#define OX_JOINT_UNIFORM_CAPACITY %d"
                  "\n        ",
                  (rgba32f & FORMAT_RENDER_TARGET_OR_SAMPLED) != 0 ? 1 : 0, _clusterEnabled ? 1 : 0,
                  static_cast<int>(caps.maxVertexUniformVectors), static_cast<int>(caps.maxFragmentUniformVectors),
                  _device->hasFeature(INPUT_ATTACHMENT_BENEFIT) ? 1 : 0,
                  static_cast<int>(SkinningJointCapacity::jointUniformCapacity));
    _constantMacros = text;
}

void RenderPipeline::destroyQuadInputAssembler() {
    if (_quadIB) _quadIB->destroy();
    _quadIB = nullptr;
    for (const auto &buffer : _quadVB) {
        if (buffer) buffer->destroy();
    }
    _quadVB.clear();
    for (const auto &[key, ia] : _quadIA) {
        if (ia) ia->destroy();
    }
    _quadIA.clear();
}

RenderStage *RenderPipeline::getRenderstageByName(const std::string &name) const {
    for (const auto &flow : _flows) {
        if (RenderStage *stage = flow ? flow->getRenderstageByName(name) : nullptr) return stage;
    }
    return nullptr;
}

bool RenderPipeline::isEnvmapEnabled() const {
    const scene::Skybox *skybox = _pipelineSceneData ? _pipelineSceneData->getSkybox() : nullptr;
    return skybox && skybox->isUseIBL();
}

gfx::DescriptorSetLayout *RenderPipeline::getDescriptorSetLayout() const {
    return _globalDSManager ? _globalDSManager->getDescriptorSetLayout() : nullptr;
}

float RenderPipeline::getShadingScale() const {
    return _pipelineSceneData ? _pipelineSceneData->getShadingScale() : 1.0F;
}

void RenderPipeline::setShadingScale(float scale) {
    if (_pipelineSceneData) _pipelineSceneData->setShadingScale(scale);
}

gfx::Color RenderPipeline::getClearcolor(scene::Camera *camera) const {
    gfx::Color color;
    if (camera && (static_cast<uint32_t>(camera->clearFlag) & CLEAR_COLOR_BIT) != 0) {
        color.x = camera->clearColor.x;
        color.y = camera->clearColor.y;
        color.z = camera->clearColor.z;
    }
    return color;
}

gfx::Rect RenderPipeline::getRenderArea(scene::Camera *camera) {
    if (!camera || !camera->window) return {};
    const auto width = static_cast<float>(camera->window->getWidth());
    const auto height = static_cast<float>(camera->window->getHeight());
    const Rect &vp = camera->viewport;
    return truncatedRect(vp.x * width, vp.y * height, vp.width * width, vp.height * height);
}

gfx::Rect RenderPipeline::getScissor(scene::Camera *camera) const {
    const gfx::Rect area = getRenderArea(camera);
    const float scale = getShadingScale();
    return truncatedRect(static_cast<float>(area.x) * scale, static_cast<float>(area.y) * scale,
                         static_cast<float>(area.width) * scale, static_cast<float>(area.height) * scale);
}

gfx::Viewport RenderPipeline::getViewport(scene::Camera *camera) const {
    const gfx::Rect scissor = getScissor(camera);
    return {scissor.x, scissor.y, scissor.width, scissor.height, 0.0F, 1.0F};
}

void RenderPipeline::ensureEnoughSize(const std::vector<scene::Camera *> &cameras) {
    for (const scene::Camera *camera : cameras) {
        if (!camera || !camera->window) continue;
        _width = std::max(_width, camera->window->getWidth());
        _height = std::max(_height, camera->window->getHeight());
    }
}

gfx::InputAssembler *RenderPipeline::getIAByRenderArea(const gfx::Rect &renderArea) {
    const auto width = static_cast<float>(_width);
    const auto height = static_cast<float>(_height);
    Vec4 key(static_cast<float>(renderArea.x) / width, static_cast<float>(renderArea.y) / height,
             static_cast<float>(renderArea.width) / width, static_cast<float>(renderArea.height) / height);
    // Before any size is known the key is NaN or infinite; NaN never equals itself, so each call
    // would add an input assembler. Such a key stands for the whole target.
    if (!isFinite(key)) key.set(0.0F, 0.0F, 1.0F, 1.0F);
    if (auto it = _quadIA.find(key); it != _quadIA.end()) return it->second;

    IntrusivePtr<gfx::Buffer> vb;
    IntrusivePtr<gfx::InputAssembler> ia;
    if (!createQuadInputAssembler(_quadIB, &vb, &ia)) return nullptr;
    _quadVB.push_back(vb);
    _quadIA.emplace(key, ia);
    updateQuadVertexData(key, vb);
    return ia;
}

bool RenderPipeline::createQuadInputAssembler(gfx::Buffer *quadIB, IntrusivePtr<gfx::Buffer> *quadVB,
                                              IntrusivePtr<gfx::InputAssembler> *quadIA) {
    if (!quadVB || !quadIA) return false;
    if (!*quadVB) {
        *quadVB = _device->createBuffer({gfx::BufferUsageBit::VERTEX | gfx::BufferUsageBit::TRANSFER_DST,
                                         gfx::MemoryUsageBit::DEVICE, QUAD_VERTEX_BYTES, 4 * sizeof(float)});
    }
    gfx::InputAssemblerInfo info;
    info.attributes.push_back({"a_position", gfx::Format::RG32F});
    info.attributes.push_back({"a_texCoord", gfx::Format::RG32F});
    info.vertexBuffers.push_back(*quadVB);
    info.indexBuffer = quadIB;
    *quadIA = _device->createInputAssembler(info);
    return *quadIA != nullptr;
}

void RenderPipeline::genQuadVertexData(const Vec4 &viewport, float *data) const {
    render::setupQuadVertexBuffer(_device, viewport, data);
}

void RenderPipeline::updateQuadVertexData(const Vec4 &viewport, gfx::Buffer *buffer) const {
    if (!buffer) return;
    float data[render::QUAD_VERTEX_FLOATS];
    genQuadVertexData(viewport, data);
    buffer->update(data, QUAD_VERTEX_BYTES);
}

bool RenderPipeline::isOccluded(const scene::Camera *camera, const scene::SubModel *subModel) const {
    const scene::Model *model = subModel ? subModel->getOwner() : nullptr;
    const geometry::AABB *bounds = model ? model->getWorldBounds() : nullptr;
    if (!bounds || !camera) return false;
    const Vec3 d = camera->position - bounds->center;
    const Vec3 &h = bounds->halfExtents;
    if (std::abs(d.x) <= h.x && std::abs(d.y) <= h.y && std::abs(d.z) <= h.z) return false;
    gfx::QueryPool *pool = _queryPools.empty() ? nullptr : _queryPools[0];
    if (!pool || !pool->hasResult(subModel->getId())) return false;
    return pool->getResult(subModel->getId()) == 0;
}

} // namespace ox::pipeline
