#include "renderer/pipeline/deferred/ClusterLightCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXShader.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/deferred/ClusterShaders.h"
#include "renderer/pipeline/deferred/DeferredTargets.h"
#include "scene/Camera.h"
#include "scene/PunctualLights.h"

namespace ox::pipeline {

const StringHandle fgStrHandleClusterBuffer = framegraph::FrameGraph::stringToHandle("clusterBuffer");
const StringHandle fgStrHandleClusterGlobalIndexBuffer = framegraph::FrameGraph::stringToHandle("globalIndexBuffer");
const StringHandle fgStrHandleClusterLightBuffer = framegraph::FrameGraph::stringToHandle("clusterLightBuffer");
const StringHandle fgStrHandleClusterLightIndexBuffer = framegraph::FrameGraph::stringToHandle("lightIndexBuffer");
const StringHandle fgStrHandleClusterLightGridBuffer = framegraph::FrameGraph::stringToHandle("lightGridBuffer");
const StringHandle fgStrHandleClusterBuildPass = framegraph::FrameGraph::stringToHandle("clusterBuildPass");
const StringHandle fgStrHandleClusterCullingPass = framegraph::FrameGraph::stringToHandle("clusterCullingPass");

namespace {

constexpr auto COMPUTE_SHADER = static_cast<gfx::Feature>(4);
constexpr framegraph::PassInsertPoint BUILD_INSERT_POINT = 80;
constexpr framegraph::PassInsertPoint CULLING_INSERT_POINT = 81;
constexpr uint32_t CONSTANTS_BYTES = 160;
constexpr uint32_t CLUSTER_BUFFER_BYTES = ClusterLightCulling::CLUSTER_COUNT * 32;
constexpr uint32_t INDEX_BUFFER_BYTES = ClusterLightCulling::CLUSTER_COUNT * 200 * 4;
constexpr uint32_t GRID_BUFFER_BYTES = ClusterLightCulling::CLUSTER_COUNT * 16;

gfx::BufferInfo storage(gfx::MemoryUsageBit memory, uint32_t size, uint32_t stride) {
    return {gfx::BufferUsageBit::STORAGE, memory, size, stride};
}

const gfx::UniformBlock &constantsBlock() {
    static const gfx::UniformBlock block{0,
                                         0,
                                         "OXConst",
                                         {{"ox_nearFar", gfx::Type::FLOAT4, 1},
                                          {"ox_viewPort", gfx::Type::FLOAT4, 1},
                                          {"ox_matView", gfx::Type::MAT4, 1},
                                          {"ox_matProjInv", gfx::Type::MAT4, 1}},
                                         1,
                                         0};
    return block;
}

gfx::UniformStorageBuffer storageBuffer(uint32_t binding, const char *name, gfx::MemoryAccessBit access) {
    return {0, binding, name, 1, access, 0};
}

bool differs(float a, float b) {
    if (std::isinf(a) || std::isinf(b)) return true;
    return std::fabs(a - b) > std::max({std::fabs(a), std::fabs(b), 1.0F}) * 0.000001F;
}

bool differs(const Mat4 &a, const Mat4 &b) {
    for (int i = 0; i < 16; ++i) {
        if (differs(a.m[i], b.m[i])) return true;
    }
    return false;
}

uint32_t nextPowerOfTwo(uint32_t value) {
    uint32_t result = 1;
    while (result < value && result < 0x80000000U) result <<= 1;
    return result;
}

// Reads a buffer from the blackboard; a missing one is created and stored first.
framegraph::BufferHandle blackboardBuffer(framegraph::PassNodeBuilder &builder, const StringHandle &name,
                                          const gfx::BufferInfo &info) {
    auto handle = framegraph::BufferHandle(builder.readFromBlackboard(name));
    if (!handle.isValid()) {
        handle = builder.createResource<framegraph::Buffer>(name, info);
        builder.writeToBlackboard(name, handle);
    }
    return handle;
}

} // namespace

ClusterLightCulling::ClusterLightCulling(RenderPipeline *pipeline) : _pipeline(pipeline) {}

ClusterLightCulling::~ClusterLightCulling() {
    for (Program *program : {&_building, &_reset, &_culling}) {
        if (program->state) program->state->destroy();
        if (program->descriptorSet) program->descriptorSet->destroy();
        if (program->pipelineLayout) program->pipelineLayout->destroy();
        if (program->layout) program->layout->destroy();
        if (program->shader) program->shader->destroy();
    }
    if (_constantsBuffer) _constantsBuffer->destroy();
}

void ClusterLightCulling::initialize(gfx::Device *device) {
    _device = device;
    if (!device || !device->hasFeature(COMPUTE_SHADER)) return;
    const uint32_t invocations = device->getCapabilities().maxComputeWorkGroupInvocations;
    _workGroupDepth = invocations < 256 ? 1 : (invocations < 512 ? 2 : 4);
    if (logEnabled(LogLevel::INFO)) OX_LOGI(" work group size: %dx%dx%d", 16, 8, static_cast<int>(_workGroupDepth));

    _constantsBuffer = device->createBuffer({gfx::BufferUsageBit::UNIFORM,
                                             gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST, CONSTANTS_BYTES,
                                             CONSTANTS_BYTES});
    _lightRecordSize = RECORD_FLOATS * sizeof(float);
    _buildingDispatchInfo = {1, 1, CLUSTERS_Z / _workGroupDepth, nullptr, 0};
    _cullingDispatchInfo = _buildingDispatchInfo;
    _resetDispatchInfo = {1, 1, 1, nullptr, 0};
    _stageBarrier = device->getGeneralBarrier(
        {static_cast<gfx::AccessFlagBit>(0x800000), static_cast<gfx::AccessFlagBit>(0x8000), gfx::BarrierType{}, 0});
    initBuildingSatge();
    initResetStage();
    initCullingStage();
    _initialized = true;
}

const std::string &ClusterLightCulling::getShaderSource(const ShaderStrings &sources) const {
    switch (static_cast<uint32_t>(_device->getGfxAPI())) {
        case 2: return sources.glsl3;
        case 1: return sources.glsl1;
        default: return sources.glsl4;
    }
}

void ClusterLightCulling::buildProgram(Program &program, const ShaderStrings &sources, gfx::ShaderInfo info,
                                       const std::vector<gfx::DescriptorType> &bindings) {
    ShaderStrings formatted{formatWorkGroupDepth(sources.glsl4, _workGroupDepth),
                            formatWorkGroupDepth(sources.glsl3, _workGroupDepth), sources.glsl1};
    info.name = "Compute ";
    info.stages = {{gfx::ShaderStageFlagBit::COMPUTE, getShaderSource(formatted)}};
    program.shader = _device->createShader(info);

    gfx::DescriptorSetLayoutInfo layoutInfo;
    for (uint32_t binding = 0; binding < bindings.size(); ++binding) {
        gfx::DescriptorSetLayoutBinding entry;
        entry.binding = binding;
        entry.descriptorType = bindings[binding];
        entry.count = 1;
        entry.stageFlags = gfx::ShaderStageFlagBit::COMPUTE;
        layoutInfo.bindings.push_back(entry);
    }
    program.layout = _device->createDescriptorSetLayout(layoutInfo);
    program.descriptorSet = _device->createDescriptorSet({program.layout});
    program.pipelineLayout = _device->createPipelineLayout({{program.layout}});
    gfx::PipelineStateInfo state;
    state.shader = program.shader;
    state.pipelineLayout = program.pipelineLayout;
    state.bindPoint = gfx::PipelineBindPoint::COMPUTE;
    program.state = _device->createPipelineState(state);
}

void ClusterLightCulling::initBuildingSatge() {
    gfx::ShaderInfo info;
    info.blocks = {constantsBlock()};
    info.buffers = {storageBuffer(1, "b_clustersBuffer", gfx::MemoryAccessBit::WRITE_ONLY)};
    buildProgram(_building, clusterBuildingShader(), info,
                 {gfx::DescriptorType::UNIFORM_BUFFER, gfx::DescriptorType::STORAGE_BUFFER});
}

void ClusterLightCulling::initResetStage() {
    gfx::ShaderInfo info;
    info.buffers = {storageBuffer(0, "b_globalIndexBuffer", gfx::MemoryAccessBit::WRITE_ONLY)};
    buildProgram(_reset, clusterResetShader(), info, {gfx::DescriptorType::STORAGE_BUFFER});
}

void ClusterLightCulling::initCullingStage() {
    gfx::ShaderInfo info;
    info.blocks = {constantsBlock()};
    info.buffers = {storageBuffer(1, "b_oxLightsBuffer", gfx::MemoryAccessBit::READ_ONLY),
                    storageBuffer(2, "b_clusterLightIndicesBuffer", gfx::MemoryAccessBit::WRITE_ONLY),
                    storageBuffer(3, "b_clusterLightGridBuffer", gfx::MemoryAccessBit::WRITE_ONLY),
                    storageBuffer(4, "b_clustersBuffer", gfx::MemoryAccessBit::READ_ONLY),
                    storageBuffer(5, "b_globalIndexBuffer", gfx::MemoryAccessBit::READ_WRITE)};
    buildProgram(_culling, clusterCullingShader(), info,
                 {gfx::DescriptorType::UNIFORM_BUFFER, gfx::DescriptorType::STORAGE_BUFFER,
                  gfx::DescriptorType::STORAGE_BUFFER, gfx::DescriptorType::STORAGE_BUFFER,
                  gfx::DescriptorType::STORAGE_BUFFER, gfx::DescriptorType::STORAGE_BUFFER});
}

void ClusterLightCulling::update() {
    if (!_initialized || !_camera) return;
    const scene::Camera &camera = *_camera;
    const float s = _pipeline->getPipelineSceneData()->getShadingScale();
    const auto w = static_cast<float>(camera.width);
    const auto h = static_cast<float>(camera.height);
    _constants[0] = camera.nearClip;
    _constants[1] = camera.farClip;
    const std::array<float, 4> viewport{camera.viewport.x * w * s, camera.viewport.y * h * s,
                                        w * camera.viewport.width * s, h * camera.viewport.height * s};
    std::copy(viewport.begin(), viewport.end(), _constants.begin() + 4);
    std::memcpy(_constants.data() + 8, camera.getMatView().m, sizeof(float) * 16);
    std::memcpy(_constants.data() + 24, camera.getMatProjInv().m, sizeof(float) * 16);
    _constantsBuffer->update(_constants.data(), CONSTANTS_BYTES);

    updateLights();

    const uint32_t slot = _pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();
    if (slot >= _cameraProjections.size()) {
        _cameraProjections.resize(nextPowerOfTwo(slot + 1), Mat4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
        _rebuildClusters = true;
    } else {
        _rebuildClusters = differs(_cameraProjections[slot], camera.getMatProj());
    }
    _cameraProjections[slot] = camera.getMatProj();
    // The bounds also depend on the viewport, and a frame without these passes may have let the
    // pool free the buffer that held them.
    if (viewport != _builtViewport || !_passesAdded) _rebuildClusters = true;
    _builtViewport = viewport;
}

void ClusterLightCulling::updateLights() {
    _visibleLights.clear();
    forEachVisibleLight(*_camera, [this](const scene::Light &light) {
        _visibleLights.push_back(&light);
        return true;
    });
    const auto n = static_cast<uint32_t>(_visibleLights.size());
    if (n > _lightCapacity) {
        _lightCapacity = nextPowerOfTwo(n);
        _lightBufferResized = true;
        _lightData.resize(static_cast<size_t>(_lightCapacity) * RECORD_FLOATS, 0.0F);
    }
    const bool hdr = _pipeline->getPipelineSceneData()->isHDR();
    const float exposure = _camera->exposure;
    for (uint32_t i = 0; i < n; ++i) {
        const scene::Light &light = *_visibleLights[i];
        float *r = _lightData.data() + static_cast<size_t>(i) * RECORD_FLOATS;
        const Vec3 color = light.tintedColor();
        r[3] = static_cast<float>(light.type);
        r[4] = color.x;
        r[5] = color.y;
        r[6] = color.z;
        r[7] = lightIntensity(light, hdr, exposure, _lightMeterScale);
        if (light.type == scene::LightType::RANGED_DIRECTIONAL) {
            const auto &ranged = static_cast<const scene::RangedDirectionalLight &>(light);
            const float values[] = {ranged.position.x, ranged.position.y, ranged.position.z};
            std::copy(values, values + 3, r);
            r[8] = ranged.right.x;
            r[9] = ranged.right.y;
            r[10] = ranged.right.z;
            r[11] = 0.0F;
            r[12] = ranged.direction.x;
            r[13] = ranged.direction.y;
            r[14] = ranged.direction.z;
            r[15] = 0.0F;
            continue;
        }
        const auto &local = static_cast<const scene::LocalLight &>(light);
        r[0] = local.position.x;
        r[1] = local.position.y;
        r[2] = local.position.z;
        r[9] = local.range;
        if (light.type == scene::LightType::SPHERE) {
            r[8] = static_cast<const scene::SphereLight &>(light).size;
            r[10] = 0.0F;
        } else if (light.type == scene::LightType::SPOT) {
            const auto &spot = static_cast<const scene::SpotLight &>(light);
            r[8] = spot.size;
            r[10] = spot.spotAngle;
            r[12] = spot.direction.x;
            r[13] = spot.direction.y;
            r[14] = spot.direction.z;
        } else {
            r[8] = 0.0F;
            r[10] = 0.0F;
            r[11] = 0.0F;
        }
    }
    if (!_lightData.empty()) _lightData[15] = static_cast<float>(n);
}

void ClusterLightCulling::clusterLightCulling(scene::Camera *camera) {
    if (!_initialized || _pipeline->getPipelineUBO()->getCurrentCameraUBOOffset() != 0) return;
    _camera = camera;
    update();
    if (_visibleLights.empty()) {
        _passesAdded = false;
        return;
    }
    _passesAdded = true;

    addClusterBuildPass(_rebuildClusters);
    addLightCullingPass();
}

void ClusterLightCulling::addClusterBuildPass(bool rebuild) {
    struct DataClusterBuild {
        framegraph::BufferHandle clusterBuffer;
        framegraph::BufferHandle globalIndexBuffer;
    };
    framegraph::FrameGraph &graph = _pipeline->getFrameGraph();
    graph.addPass<DataClusterBuild>(
        BUILD_INSERT_POINT, fgStrHandleClusterBuildPass,
        [&](framegraph::PassNodeBuilder &builder, DataClusterBuild &data) {
            data.clusterBuffer = blackboardBuffer(builder, fgStrHandleClusterBuffer,
                                                  storage(gfx::MemoryUsageBit::DEVICE, CLUSTER_BUFFER_BYTES,
                                                          CLUSTER_BUFFER_BYTES));
            if (rebuild) {
                data.clusterBuffer = builder.write(data.clusterBuffer);
                builder.writeToBlackboard(fgStrHandleClusterBuffer, data.clusterBuffer);
            }
            data.globalIndexBuffer = blackboardBuffer(builder, fgStrHandleClusterGlobalIndexBuffer,
                                                      storage(gfx::MemoryUsageBit::DEVICE, 4, 4));
            data.globalIndexBuffer = builder.write(data.globalIndexBuffer);
            builder.writeToBlackboard(fgStrHandleClusterGlobalIndexBuffer, data.globalIndexBuffer);
        },
        [this, rebuild](const DataClusterBuild &data, const framegraph::DevicePassResourceTable &table) {
            gfx::CommandBuffer *cmd = _pipeline->getCommandBuffers()[0];
            if (rebuild) {
                _building.descriptorSet->bindBuffer(0, _constantsBuffer, 0);
                _building.descriptorSet->bindBuffer(1, table.getWrite(data.clusterBuffer), 0);
                _building.descriptorSet->update();
                cmd->bindPipelineState(_building.state);
                cmd->bindDescriptorSet(0, _building.descriptorSet);
                cmd->dispatch(_buildingDispatchInfo);
            }
            _reset.descriptorSet->bindBuffer(0, table.getWrite(data.globalIndexBuffer), 0);
            _reset.descriptorSet->update();
            cmd->bindPipelineState(_reset.state);
            cmd->bindDescriptorSet(0, _reset.descriptorSet);
            cmd->dispatch(_resetDispatchInfo);
            cmd->pipelineBarrier(_stageBarrier);
        });
}

void ClusterLightCulling::addLightCullingPass() {
    struct DataLightCulling {
        framegraph::BufferHandle lightBuffer;
        framegraph::BufferHandle lightIndexBuffer;
        framegraph::BufferHandle lightGridBuffer;
        framegraph::BufferHandle clusterBuffer;
        framegraph::BufferHandle globalIndexBuffer;
    };
    framegraph::FrameGraph &graph = _pipeline->getFrameGraph();
    graph.addPass<DataLightCulling>(
        CULLING_INSERT_POINT, fgStrHandleClusterCullingPass,
        [&](framegraph::PassNodeBuilder &builder, DataLightCulling &data) {
            const uint32_t lightBytes = _lightCapacity * _lightRecordSize;
            data.lightBuffer = framegraph::BufferHandle(builder.readFromBlackboard(fgStrHandleClusterLightBuffer));
            if (!data.lightBuffer.isValid() || _lightBufferResized) {
                data.lightBuffer = builder.createResource<framegraph::Buffer>(
                    fgStrHandleClusterLightBuffer,
                    storage(gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST, lightBytes, _lightRecordSize));
                _lightBufferResized = false;
            }
            data.lightBuffer = builder.read(data.lightBuffer);
            builder.writeToBlackboard(fgStrHandleClusterLightBuffer, data.lightBuffer);

            data.lightIndexBuffer = blackboardBuffer(builder, fgStrHandleClusterLightIndexBuffer,
                                                     storage(gfx::MemoryUsageBit::DEVICE, INDEX_BUFFER_BYTES,
                                                             INDEX_BUFFER_BYTES));
            data.lightIndexBuffer = builder.write(data.lightIndexBuffer);
            builder.writeToBlackboard(fgStrHandleClusterLightIndexBuffer, data.lightIndexBuffer);
            data.lightGridBuffer = blackboardBuffer(builder, fgStrHandleClusterLightGridBuffer,
                                                    storage(gfx::MemoryUsageBit::DEVICE, GRID_BUFFER_BYTES,
                                                            GRID_BUFFER_BYTES));
            data.lightGridBuffer = builder.write(data.lightGridBuffer);
            builder.writeToBlackboard(fgStrHandleClusterLightGridBuffer, data.lightGridBuffer);

            data.clusterBuffer = builder.read(framegraph::BufferHandle(builder.readFromBlackboard(fgStrHandleClusterBuffer)));
            builder.writeToBlackboard(fgStrHandleClusterBuffer, data.clusterBuffer);
            data.globalIndexBuffer =
                builder.read(framegraph::BufferHandle(builder.readFromBlackboard(fgStrHandleClusterGlobalIndexBuffer)));
            builder.writeToBlackboard(fgStrHandleClusterGlobalIndexBuffer, data.globalIndexBuffer);
        },
        [this](const DataLightCulling &data, const framegraph::DevicePassResourceTable &table) {
            gfx::CommandBuffer *cmd = _pipeline->getCommandBuffers()[0];
            gfx::Buffer *lights = table.getRead(data.lightBuffer);
            if (lights) {
                const auto bytes = static_cast<uint32_t>(
                    std::min<size_t>(lights->getSize(), _lightData.size() * sizeof(float)) & ~3U);
                cmd->updateBuffer(lights, _lightData.data(), bytes);
            }
            gfx::DescriptorSet *set = _culling.descriptorSet;
            set->bindBuffer(0, _constantsBuffer, 0);
            set->bindBuffer(1, lights, 0);
            set->bindBuffer(2, table.getWrite(data.lightIndexBuffer), 0);
            set->bindBuffer(3, table.getWrite(data.lightGridBuffer), 0);
            set->bindBuffer(4, table.getRead(data.clusterBuffer), 0);
            set->bindBuffer(5, table.getRead(data.globalIndexBuffer), 0);
            set->update();
            cmd->bindPipelineState(_culling.state);
            cmd->bindDescriptorSet(0, set);
            cmd->dispatch(_cullingDispatchInfo);
        });
}

} // namespace ox::pipeline
