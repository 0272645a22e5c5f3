#include "renderer/pipeline/render-graph/NativeSetter.h"

#include "base/Log.h"
#include "core/PipelineRuntime.h"
#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowConstants.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "scene/Light.h"
#include "scene/PunctualLights.h"

namespace ox::render {

NativeRenderNode::NativeRenderNode(PipelineRuntime *pipelineRuntime, RenderGraph *renderGraph, uint32_t nodeID)
: pipelineRuntime(pipelineRuntime),
  renderGraph(renderGraph),
  nodeID(nodeID),
  setupGeneration(renderGraph ? renderGraph->generation() : 0) {}

RenderGraph *NativeRenderNode::liveGraph(const char *operation) const {
    OX_FAIL_IF(!renderGraph || renderGraph->generation() != setupGeneration ||
               nodeID >= renderGraph->numVertices(), nullptr,
               "%s: the builder belongs to an earlier setup or names no vertex (%u)", operation, nodeID);
    renderGraph->touch();
    return renderGraph;
}

RenderGraph *NativeRenderNode::tellingGraph() const {
    return renderGraph && renderGraph->generation() == setupGeneration ? renderGraph : nullptr;
}

RenderData *NativeRenderNode::liveData(const char *operation) const {
    RenderGraph *g = liveGraph(operation);
    return g ? &g->data[nodeID] : nullptr;
}

se::ScriptObjectStore *NativeRenderNode::convertedObjectStore() const {
    auto *pipeline = dynamic_cast<NativePipeline *>(pipelineRuntime);
    // A node of an earlier setup changed nothing: what its call was given is not the graph's.
    if (!pipeline || !renderGraph || renderGraph->generation() != setupGeneration) return nullptr;
    return &pipeline->convertedObjects();
}

std::string NativeRenderNode::getName() const {
    const RenderGraph *g = liveGraph("getName");
    return g ? std::string(view(g->names[nodeID])) : std::string();
}

void NativeRenderNode::setName(const std::string &name) {
    const ToldCall told(tellingGraph(), SetupCall::NAME, nodeID, std::string_view(name));
    if (RenderGraph *g = liveGraph("setName")) g->names[nodeID].assign(name.data(), name.size());
}

void NativeRenderNode::setCustomBehavior(const std::string &name) {
    const ToldCall told(tellingGraph(), SetupCall::CUSTOM_BEHAVIOR, nodeID, std::string_view(name));
    if (RenderData *d = liveData("setCustomBehavior")) d->custom.assign(name.data(), name.size());
}

NativeSetter::NativeSetter(PipelineRuntime *pipelineRuntime, RenderGraph *renderGraph, uint32_t nodeID,
                           const LayoutGraphData *layoutGraph, uint32_t layoutID)
: NativeRenderNode(pipelineRuntime, renderGraph, nodeID), layoutGraph(layoutGraph), layoutID(layoutID) {}

template <class Fn>
void NativeSetter::write(const char *operation, Fn &&fn) {
    const ToldCall values(tellingGraph());
    RenderData *d = liveData(operation);
    if (!d) return;
    OX_FAIL_IF(!layoutGraph, , "%s: no layout graph", operation);
    fn(*d, *layoutGraph);
}

void NativeSetter::setMat4(const std::string &name, const Mat4 &mat) {
    write("setMat4", [&](RenderData &d, const LayoutGraphData &l) { setMat4Impl(d, l, name, mat); });
}
void NativeSetter::setQuaternion(const std::string &name, const Quaternion &quat) {
    write("setQuaternion", [&](RenderData &d, const LayoutGraphData &l) { setQuaternionImpl(d, l, name, quat); });
}
void NativeSetter::setColor(const std::string &name, const gfx::Color &color) {
    write("setColor", [&](RenderData &d, const LayoutGraphData &l) { setColorImpl(d, l, name, color); });
}
void NativeSetter::setVec4(const std::string &name, const Vec4 &vec) {
    write("setVec4", [&](RenderData &d, const LayoutGraphData &l) { setVec4Impl(d, l, name, vec); });
}
void NativeSetter::setVec2(const std::string &name, const Vec2 &vec) {
    write("setVec2", [&](RenderData &d, const LayoutGraphData &l) { setVec2Impl(d, l, name, vec); });
}
void NativeSetter::setFloat(const std::string &name, float v) {
    write("setFloat", [&](RenderData &d, const LayoutGraphData &l) { setFloatImpl(d, l, name, v); });
}
void NativeSetter::setArrayBuffer(const std::string &name, const ArrayBuffer *arrayBuffer) {
    if (!arrayBuffer) return; // script passed null: nothing to store
    write("setArrayBuffer",
          [&](RenderData &d, const LayoutGraphData &l) { setArrayBufferImpl(d, l, name, *arrayBuffer); });
}
void NativeSetter::setBuffer(const std::string &name, gfx::Buffer *buffer) {
    write("setBuffer", [&](RenderData &d, const LayoutGraphData &l) { setBufferImpl(d, l, name, buffer); });
}
void NativeSetter::setTexture(const std::string &name, gfx::Texture *texture) {
    write("setTexture", [&](RenderData &d, const LayoutGraphData &l) { setTextureImpl(d, l, name, texture); });
}
void NativeSetter::setSampler(const std::string &name, gfx::Sampler *sampler) {
    write("setSampler", [&](RenderData &d, const LayoutGraphData &l) { setSamplerImpl(d, l, name, sampler); });
}
void NativeSetter::setVec4ArraySize(const std::string &name, uint32_t count) {
    write("setVec4ArraySize", [&](RenderData &d, const LayoutGraphData &l) { setVec4ArraySizeImpl(d, l, name, count); });
}
void NativeSetter::setVec4ArrayElem(const std::string &name, const Vec4 &vec, uint32_t index) {
    write("setVec4ArrayElem",
          [&](RenderData &d, const LayoutGraphData &l) { setVec4ArrayElemImpl(d, l, name, vec, index); });
}
void NativeSetter::setMat4ArraySize(const std::string &name, uint32_t count) {
    write("setMat4ArraySize", [&](RenderData &d, const LayoutGraphData &l) { setMat4ArraySizeImpl(d, l, name, count); });
}
void NativeSetter::setMat4ArrayElem(const std::string &name, const Mat4 &mat, uint32_t index) {
    write("setMat4ArrayElem",
          [&](RenderData &d, const LayoutGraphData &l) { setMat4ArrayElemImpl(d, l, name, mat, index); });
}

void NativeSetter::setBuiltinCameraConstants(const scene::Camera *camera) {
    write("setBuiltinCameraConstants", [&](RenderData &d, const LayoutGraphData &l) {
        writeCameraConstants("setBuiltinCameraConstants", camera,
                             pipelineRuntime ? pipelineRuntime->getPipelineSceneData() : nullptr, l, d);
    });
}
void NativeSetter::setBuiltinDirectionalLightConstants(const scene::DirectionalLight *light,
                                                       const scene::Camera * /*camera*/) {
    write("setBuiltinDirectionalLightConstants", [&](RenderData &d, const LayoutGraphData &l) {
        writeDirectionalLightConstants("setBuiltinDirectionalLightConstants", pipelineRuntime, light, l, d);
    });
}
void NativeSetter::setBuiltinSphereLightConstants(const scene::SphereLight *light, const scene::Camera *camera) {
    write("setBuiltinSphereLightConstants", [&](RenderData &d, const LayoutGraphData &l) {
        writePunctualLightConstants("setBuiltinSphereLightConstants", pipelineRuntime, light, camera, l, d);
    });
}
void NativeSetter::setBuiltinSpotLightConstants(const scene::SpotLight *light, const scene::Camera *camera) {
    write("setBuiltinSpotLightConstants", [&](RenderData &d, const LayoutGraphData &l) {
        writePunctualLightConstants("setBuiltinSpotLightConstants", pipelineRuntime, light, camera, l, d);
    });
}
void NativeSetter::setBuiltinPointLightConstants(const scene::PointLight *light, const scene::Camera *camera) {
    write("setBuiltinPointLightConstants", [&](RenderData &d, const LayoutGraphData &l) {
        writePunctualLightConstants("setBuiltinPointLightConstants", pipelineRuntime, light, camera, l, d);
    });
}
// Ranged directional lights have no built-in constants of their own.
void NativeSetter::setBuiltinRangedDirectionalLightConstants(const scene::RangedDirectionalLight * /*light*/,
                                                             const scene::Camera * /*camera*/) {}
void NativeSetter::setBuiltinDirectionalLightFrustumConstants(const scene::Camera *camera,
                                                              const scene::DirectionalLight *light, uint32_t level) {
    write("setBuiltinDirectionalLightFrustumConstants", [&](RenderData &d, const LayoutGraphData &l) {
        writeDirectionalLightFrustumConstants("setBuiltinDirectionalLightFrustumConstants", pipelineRuntime, camera,
                                              light, level, l, d);
    });
}
void NativeSetter::setBuiltinSpotLightFrustumConstants(const scene::SpotLight *light) {
    write("setBuiltinSpotLightFrustumConstants", [&](RenderData &d, const LayoutGraphData &l) {
        writeSpotLightFrustumConstants("setBuiltinSpotLightFrustumConstants", pipelineRuntime, light, l, d);
    });
}

} // namespace ox::render
