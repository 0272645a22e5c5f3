#pragma once

// The handle behind every builder: one vertex of the frame being set up. A handle is only good
// during the setup it was made in: after the next setup begins (the graph's generation moves on)
// or for a vertex the graph does not hold, every call logs an error and touches nothing.

#include <cstdint>
#include <string>

#include "renderer/pipeline/render-graph/BuilderBlocks.h"
#include "renderer/pipeline/render-graph/Setter.h"

namespace ox::render {

class PipelineRuntime;
class RenderGraph;
struct LayoutGraphData;
struct RenderData;

class NativeRenderNode {
public:
    NativeRenderNode(PipelineRuntime *pipelineRuntime, RenderGraph *renderGraph, uint32_t nodeID);

    static void *operator new(std::size_t size) { return takeBuilderBlock(size); }
    static void operator delete(void *block, std::size_t size) noexcept { keepBuilderBlock(block, size); }

    std::string getName() const;
    void setName(const std::string &name);
    void setCustomBehavior(const std::string &name);
    se::ScriptObjectStore *convertedObjectStore() const;

    PipelineRuntime *pipelineRuntime{nullptr};
    RenderGraph *renderGraph{nullptr};
    uint32_t nodeID{0xFFFFFFFF};
    uint64_t setupGeneration{0}; // the graph's generation when the handle was made

protected:
    // The graph when the handle still names a vertex of the current setup; else logs and null.
    // The call may change the graph through it, so the graph's revision moves on.
    RenderGraph *liveGraph(const char *operation) const;
    RenderData *liveData(const char *operation) const;
    // The graph a call of the handle acts on, to tell what the call does: null for a handle of an
    // earlier set-up, whose calls do nothing.
    RenderGraph *tellingGraph() const;
};

class NativeSetter : public NativeRenderNode {
public:
    NativeSetter(PipelineRuntime *pipelineRuntime, RenderGraph *renderGraph, uint32_t nodeID,
                 const LayoutGraphData *layoutGraph, uint32_t layoutID);

    void setMat4(const std::string &name, const Mat4 &mat);
    void setQuaternion(const std::string &name, const Quaternion &quat);
    void setColor(const std::string &name, const gfx::Color &color);
    void setVec4(const std::string &name, const Vec4 &vec);
    void setVec2(const std::string &name, const Vec2 &vec);
    void setFloat(const std::string &name, float v);
    void setArrayBuffer(const std::string &name, const ArrayBuffer *arrayBuffer);
    void setBuffer(const std::string &name, gfx::Buffer *buffer);
    void setTexture(const std::string &name, gfx::Texture *texture);
    void setSampler(const std::string &name, gfx::Sampler *sampler);
    void setVec4ArraySize(const std::string &name, uint32_t count);
    void setVec4ArrayElem(const std::string &name, const Vec4 &vec, uint32_t index);
    void setMat4ArraySize(const std::string &name, uint32_t count);
    void setMat4ArrayElem(const std::string &name, const Mat4 &mat, uint32_t index);

    void setBuiltinCameraConstants(const scene::Camera *camera);
    void setBuiltinDirectionalLightConstants(const scene::DirectionalLight *light, const scene::Camera *camera);
    void setBuiltinSphereLightConstants(const scene::SphereLight *light, const scene::Camera *camera);
    void setBuiltinSpotLightConstants(const scene::SpotLight *light, const scene::Camera *camera);
    void setBuiltinPointLightConstants(const scene::PointLight *light, const scene::Camera *camera);
    void setBuiltinRangedDirectionalLightConstants(const scene::RangedDirectionalLight *light,
                                                   const scene::Camera *camera);
    void setBuiltinDirectionalLightFrustumConstants(const scene::Camera *camera, const scene::DirectionalLight *light,
                                                    uint32_t level = 0);
    void setBuiltinSpotLightFrustumConstants(const scene::SpotLight *light);

    const LayoutGraphData *layoutGraph{nullptr};
    uint32_t layoutID{0xFFFFFFFF};

private:
    template <class Fn>
    void write(const char *operation, Fn &&fn);
};

// A builder's script interface implemented by forwarding every RenderNode and Setter operation
// to its NativeSetter part. Builders derive from this with their own interface.
template <class Interface, class Native = NativeSetter>
class NativeSetterFor : public Interface, public Native {
public:
    using Native::Native;

    std::string getName() const override { return Native::getName(); }
    void setName(const std::string &name) override { Native::setName(name); }
    void setCustomBehavior(const std::string &name) override { Native::setCustomBehavior(name); }
    se::ScriptObjectStore *convertedObjectStore() const override { return Native::convertedObjectStore(); }

    void setMat4(const std::string &name, const Mat4 &mat) override { Native::setMat4(name, mat); }
    void setQuaternion(const std::string &name, const Quaternion &quat) override { Native::setQuaternion(name, quat); }
    void setColor(const std::string &name, const gfx::Color &color) override { Native::setColor(name, color); }
    void setVec4(const std::string &name, const Vec4 &vec) override { Native::setVec4(name, vec); }
    void setVec2(const std::string &name, const Vec2 &vec) override { Native::setVec2(name, vec); }
    void setFloat(const std::string &name, float v) override { Native::setFloat(name, v); }
    void setArrayBuffer(const std::string &name, const ArrayBuffer *buffer) override {
        Native::setArrayBuffer(name, buffer);
    }
    void setBuffer(const std::string &name, gfx::Buffer *buffer) override { Native::setBuffer(name, buffer); }
    void setTexture(const std::string &name, gfx::Texture *texture) override { Native::setTexture(name, texture); }
    void setSampler(const std::string &name, gfx::Sampler *sampler) override { Native::setSampler(name, sampler); }
    void setBuiltinCameraConstants(const scene::Camera *camera) override { Native::setBuiltinCameraConstants(camera); }
    void setBuiltinDirectionalLightConstants(const scene::DirectionalLight *light, const scene::Camera *camera) override {
        Native::setBuiltinDirectionalLightConstants(light, camera);
    }
    void setBuiltinSphereLightConstants(const scene::SphereLight *light, const scene::Camera *camera) override {
        Native::setBuiltinSphereLightConstants(light, camera);
    }
    void setBuiltinSpotLightConstants(const scene::SpotLight *light, const scene::Camera *camera) override {
        Native::setBuiltinSpotLightConstants(light, camera);
    }
    void setBuiltinPointLightConstants(const scene::PointLight *light, const scene::Camera *camera) override {
        Native::setBuiltinPointLightConstants(light, camera);
    }
    void setBuiltinRangedDirectionalLightConstants(const scene::RangedDirectionalLight *light,
                                                   const scene::Camera *camera) override {
        Native::setBuiltinRangedDirectionalLightConstants(light, camera);
    }
    void setBuiltinDirectionalLightFrustumConstants(const scene::Camera *camera, const scene::DirectionalLight *light,
                                                    uint32_t level) override {
        Native::setBuiltinDirectionalLightFrustumConstants(camera, light, level);
    }
    void setBuiltinSpotLightFrustumConstants(const scene::SpotLight *light) override {
        Native::setBuiltinSpotLightFrustumConstants(light);
    }
};

} // namespace ox::render
