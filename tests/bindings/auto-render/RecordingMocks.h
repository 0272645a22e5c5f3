#pragma once

// Recording stand-ins for the render-graph interfaces: every call appends one line naming the
// operation and the values it received, so a test sees exactly what a binding passed on.

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bindings/auto-render/jsb_render_types.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "gfx/base/GFXInfos.h"

namespace ox::test {

// The lines recorded so far by every mock, and the number of builders alive.
struct Recording {
    std::vector<std::string> calls;
    int liveBuilders{0};
    std::string last() const { return calls.empty() ? std::string() : calls.back(); }
};
Recording &recording();

inline void put(std::ostream &o, const std::string &v) { o << v; }
inline void put(std::ostream &o, std::string_view v) { o << v; }
inline void put(std::ostream &o, bool v) { o << (v ? "true" : "false"); }
inline void put(std::ostream &o, const gfx::Color &c) { o << '(' << c.x << ' ' << c.y << ' ' << c.z << ' ' << c.w << ')'; }
inline void put(std::ostream &o, const gfx::Viewport &v) {
    o << '[' << v.left << ' ' << v.top << ' ' << v.width << ' ' << v.height << ' ' << v.minDepth << ' ' << v.maxDepth << ']';
}
inline void put(std::ostream &o, const gfx::BufferInfo &b) { o << '{' << b.size << ' ' << b.stride << '}'; }
inline void put(std::ostream &o, const Vec4 &v) { o << '<' << v.x << ' ' << v.y << ' ' << v.z << ' ' << v.w << '>'; }
inline void put(std::ostream &o, const Vec2 &v) { o << '<' << v.x << ' ' << v.y << '>'; }
inline void put(std::ostream &o, const Quaternion &q) { o << '<' << q.x << ' ' << q.y << ' ' << q.z << ' ' << q.w << '>'; }
inline void put(std::ostream &o, const Mat4 &m) { o << "m" << m.m[0] << ',' << m.m[15]; }
template <typename T>
void put(std::ostream &o, const T &v) {
    if constexpr (std::is_enum_v<T>) {
        o << static_cast<uint64_t>(v);
    } else if constexpr (std::is_pointer_v<T>) {
        o << (v ? "obj" : "null");
    } else if constexpr (std::is_arithmetic_v<T>) {
        o << +v;
    } else {
        o << "list" << v.size();
    }
}
template <typename... A>
void rec(const char *op, const A &...args) {
    std::ostringstream o;
    o << op << '(';
    const char *sep = "";
    ((o << sep, put(o, args), sep = ","), ...);
    (void)sep; // set but never read when there are no arguments
    o << ')';
    recording().calls.push_back(o.str());
}

// Every setter operation, recorded (shared by the builder and pipeline stand-ins).
#define OX_TEST_RECORDING_SETTER                                                                              \
    void setMat4(const std::string &n, const Mat4 &v) override { rec("setMat4", n, v); }                       \
    void setQuaternion(const std::string &n, const Quaternion &v) override { rec("setQuaternion", n, v); }     \
    void setColor(const std::string &n, const gfx::Color &v) override { rec("setColor", n, v); }               \
    void setVec4(const std::string &n, const Vec4 &v) override { rec("setVec4", n, v); }                       \
    void setVec2(const std::string &n, const Vec2 &v) override { rec("setVec2", n, v); }                       \
    void setFloat(const std::string &n, float v) override { rec("setFloat", n, v); }                           \
    void setArrayBuffer(const std::string &n, const ArrayBuffer *v) override { rec("setArrayBuffer", n, v); }  \
    void setBuffer(const std::string &n, gfx::Buffer *v) override { rec("setBuffer", n, v); }                  \
    void setTexture(const std::string &n, gfx::Texture *v) override { rec("setTexture", n, v); }               \
    void setSampler(const std::string &n, gfx::Sampler *v) override { rec("setSampler", n, v); }               \
    void setBuiltinCameraConstants(const scene::Camera *c) override { rec("setBuiltinCameraConstants", c); }   \
    void setBuiltinDirectionalLightConstants(const scene::DirectionalLight *l, const scene::Camera *c) override { \
        rec("setBuiltinDirectionalLightConstants", l, c);                                                       \
    }                                                                                                          \
    void setBuiltinSphereLightConstants(const scene::SphereLight *l, const scene::Camera *c) override {        \
        rec("setBuiltinSphereLightConstants", l, c);                                                            \
    }                                                                                                          \
    void setBuiltinSpotLightConstants(const scene::SpotLight *l, const scene::Camera *c) override {            \
        rec("setBuiltinSpotLightConstants", l, c);                                                              \
    }                                                                                                          \
    void setBuiltinPointLightConstants(const scene::PointLight *l, const scene::Camera *c) override {          \
        rec("setBuiltinPointLightConstants", l, c);                                                             \
    }                                                                                                          \
    void setBuiltinRangedDirectionalLightConstants(const scene::RangedDirectionalLight *l,                     \
                                                   const scene::Camera *c) override {                          \
        rec("setBuiltinRangedDirectionalLightConstants", l, c);                                                 \
    }                                                                                                          \
    void setBuiltinDirectionalLightFrustumConstants(const scene::Camera *c, const scene::DirectionalLight *l,   \
                                                    uint32_t level) override {                                 \
        rec("setBuiltinDirectionalLightFrustumConstants", c, l, level);                                         \
    }                                                                                                          \
    void setBuiltinSpotLightFrustumConstants(const scene::SpotLight *l) override {                             \
        rec("setBuiltinSpotLightFrustumConstants", l);                                                          \
    }

// One object standing for every builder interface: each adding member returns a new one, which
// its script object owns, so the live count shows what collection freed.
class RecordingBuilder final : public render::RenderPassBuilder,
                               public render::MultisampleRenderPassBuilder,
                               public render::MultisampleRenderSubpassBuilder,
                               public render::ComputeSubpassBuilder,
                               public render::ComputePassBuilder,
                               public render::RenderQueueBuilder,
                               public render::ComputeQueueBuilder,
                               public render::SceneBuilder {
public:
    RecordingBuilder() { ++recording().liveBuilders; }
    ~RecordingBuilder() override { --recording().liveBuilders; }

    std::string getName() const override { return name; }
    void setName(const std::string &n) override { name = n, rec("setName", n); }
    void setCustomBehavior(const std::string &n) override { rec("setCustomBehavior", n); }
    OX_TEST_RECORDING_SETTER

    void addRenderTarget(const std::string &n, gfx::LoadOp l, gfx::StoreOp s, const gfx::Color &c) override {
        rec("addRenderTarget", n, l, s, c);
    }
    void addDepthStencil(const std::string &n, gfx::LoadOp l, gfx::StoreOp s, float d, uint8_t st,
                         gfx::ClearFlagBit f) override {
        rec("addDepthStencil", n, l, s, d, st, f);
    }
    void addTexture(const std::string &n, const std::string &slot, gfx::Sampler *s, uint32_t plane) override {
        rec("addTexture", n, slot, s, plane);
    }
    render::RenderQueueBuilder *addQueue(render::QueueHint h, const std::string &phase, const std::string &pass) override {
        rec("addQueue", h, phase, pass);
        return new RecordingBuilder;
    }
    void setViewport(const gfx::Viewport &v) override { rec("setViewport", v); }
    void setVersion(const std::string &n, uint64_t v) override { rec("setVersion", n, v); }
    bool getShowStatistics() const override { return statistics; }
    void setShowStatistics(bool e) override { statistics = e, rec("setShowStatistics", e); }
    void addStorageBuffer(const std::string &n, render::AccessType a, const std::string &slot) override {
        rec("addStorageBuffer", n, a, slot);
    }
    void addStorageImage(const std::string &n, render::AccessType a, const std::string &slot) override {
        rec("addStorageImage", n, a, slot);
    }
    void addMaterialTexture(const std::string &n, gfx::ShaderStageFlagBit f) override { rec("addMaterialTexture", n, f); }
    render::RenderSubpassBuilder *addRenderSubpass(const std::string &n) override {
        rec("addRenderSubpass", n);
        return new RecordingBuilder;
    }
    render::MultisampleRenderSubpassBuilder *addMultisampleRenderSubpass(uint32_t c, uint32_t q, const std::string &n) override {
        rec("addMultisampleRenderSubpass", c, q, n);
        return new RecordingBuilder;
    }
    render::ComputeSubpassBuilder *addComputeSubpass(const std::string &n) override {
        rec("addComputeSubpass", n);
        return new RecordingBuilder;
    }
    void setCustomShaderStages(const std::string &n, gfx::ShaderStageFlagBit f) override { rec("setCustomShaderStages", n, f); }
    void resolveRenderTarget(const std::string &s, const std::string &t) override { rec("resolveRenderTarget", s, t); }
    void resolveDepthStencil(const std::string &s, const std::string &t, gfx::ResolveMode d, gfx::ResolveMode st) override {
        rec("resolveDepthStencil", s, t, d, st);
    }
    void addRenderTarget(const std::string &n, render::AccessType a, const std::string &slot, gfx::LoadOp l,
                         gfx::StoreOp s, const gfx::Color &c) override {
        rec("addRenderTarget", n, a, slot, l, s, c);
    }
    void addDepthStencil(const std::string &n, render::AccessType a, const std::string &ds, const std::string &ss,
                         gfx::LoadOp l, gfx::StoreOp s, float d, uint8_t st, gfx::ClearFlagBit f) override {
        rec("addDepthStencil", n, a, ds, ss, l, s, d, st, f);
    }
    void addRenderTarget(const std::string &n, const std::string &slot) override { rec("addRenderTarget", n, slot); }
    render::ComputeQueueBuilder *addQueue(const std::string &phase, const std::string &pass) override {
        rec("addQueue", phase, pass);
        return new RecordingBuilder;
    }
    void addSceneOfCamera(scene::Camera *c, render::LightInfo l, render::SceneFlags f) override {
        rec("addSceneOfCamera", c, l.light.get(), l.level, l.culledByLight, f);
    }
    render::SceneBuilder *addScene(const scene::Camera *c, render::SceneFlags f, scene::Light *l, scene::RenderScene *s) override {
        rec("addScene", c, f, l, s);
        return new RecordingBuilder;
    }
    void addFullscreenQuad(Material *m, uint32_t p, render::SceneFlags f) override { rec("addFullscreenQuad", m, p, f); }
    void addCameraQuad(scene::Camera *c, Material *m, uint32_t p, render::SceneFlags f) override {
        rec("addCameraQuad", c, m, p, f);
    }
    void addDraw3D(const scene::Camera *c, const std::vector<scene::Model *> &models, render::SceneFlags f) override {
        rec("addDraw3D", c, models, f);
    }
    void addDraw2D(const scene::Camera *c) override { rec("addDraw2D", c); }
    void addProfiler(const scene::Camera *c) override { rec("addProfiler", c); }
    void clearRenderTarget(const std::string &n, const gfx::Color &c) override { rec("clearRenderTarget", n, c); }
    void addCustomCommand(std::string_view n) override { rec("addCustomCommand", n); }
    void useLightFrustum(IntrusivePtr<scene::Light> l, uint32_t level, const scene::Camera *c) override {
        rec("useLightFrustum", l.get(), level, c);
    }
    void addDispatch(uint32_t x, uint32_t y, uint32_t z, Material *m, uint32_t p) override {
        rec("addDispatch", x, y, z, m, p);
    }

    std::string name;
    bool statistics{false};
};

// The full pipeline, recording; its pass members return new recording builders.
class RecordingPipeline final : public render::Pipeline {
public:
    bool activate(gfx::Swapchain *s) override { return rec("activate", s), true; }
    bool destroy() override { return rec("destroy"), true; }
    void render(const std::vector<services::Camera *> &cameras) override { rec("render", cameras); }
    gfx::Device *getDevice() const override { return nullptr; }
    MacroRecord &getMacros() override { return macros; }
    pipeline::GlobalDSManager *getGlobalDSManager() const override { return nullptr; }
    gfx::DescriptorSetLayout *getDescriptorSetLayout() const override { return nullptr; }
    gfx::DescriptorSet *getDescriptorSet() const override { return nullptr; }
    const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const override { return commandBuffers; }
    services::PipelineSceneData *getPipelineSceneData() const override { return nullptr; }
    const std::string &getConstantMacros() const override { return constantMacros; }
    services::Model *getProfiler() const override { return profiler; }
    void setProfiler(services::Model *m) override { profiler = m, rec("setProfiler", m); }
    pipeline::GeometryRenderer *getGeometryRenderer() const override { return nullptr; }
    float getShadingScale() const override { return shadingScale; }
    void setShadingScale(float s) override { shadingScale = s; }
    const std::string &getMacroString(const std::string &n) const override { return rec("getMacroString", n), constantMacros; }
    int32_t getMacroInt(const std::string &n) const override { return rec("getMacroInt", n), 0; }
    bool getMacroBool(const std::string &n) const override { return rec("getMacroBool", n), false; }
    void setMacroString(const std::string &n, const std::string &v) override { rec("setMacroString", n, v); }
    void setMacroInt(const std::string &n, int32_t v) override { rec("setMacroInt", n, v); }
    void setMacroBool(const std::string &n, bool v) override { rec("setMacroBool", n, v); }
    void onGlobalPipelineStateChanged() override { rec("onGlobalPipelineStateChanged"); }
    void setValue(const std::string &, int32_t) override {}
    void setValue(const std::string &, bool) override {}
    bool isOcclusionQueryEnabled() const override { return false; }
    void resetRenderQueue(bool) override {}
    bool isRenderQueueReset() const override { return false; }

    render::PipelineType getType() const override { return render::PipelineType::STANDARD; }
    render::PipelineCapabilities getCapabilities() const override { return capabilities; }
    void beginSetup() override { rec("beginSetup"); }
    void endSetup() override { rec("endSetup"); }
    bool getEnableCpuLightCulling() const override { return cpuCulling; }
    void setEnableCpuLightCulling(bool e) override { cpuCulling = e; }
    bool containsResource(const std::string &n) const override { return rec("containsResource", n), false; }
    uint32_t addRenderWindow(const std::string &n, gfx::Format f, uint32_t w, uint32_t h, scene::RenderWindow *rw,
                             const std::string &ds) override {
        return rec("addRenderWindow", n, f, w, h, rw, ds), 7;
    }
    void updateRenderWindow(const std::string &n, scene::RenderWindow *rw, const std::string &ds) override {
        rec("updateRenderWindow", n, rw, ds);
    }
    uint32_t addRenderTarget(const std::string &n, gfx::Format f, uint32_t w, uint32_t h, render::ResourceResidency r) override {
        return rec("addRenderTarget", n, f, w, h, r), 1;
    }
    uint32_t addDepthStencil(const std::string &n, gfx::Format f, uint32_t w, uint32_t h, render::ResourceResidency r) override {
        return rec("addDepthStencil", n, f, w, h, r), 2;
    }
    void updateRenderTarget(const std::string &n, uint32_t w, uint32_t h, gfx::Format f) override { rec("updateRenderTarget", n, w, h, f); }
    void updateDepthStencil(const std::string &n, uint32_t w, uint32_t h, gfx::Format f) override { rec("updateDepthStencil", n, w, h, f); }
    uint32_t addBuffer(const std::string &n, uint32_t s, render::ResourceFlags f, render::ResourceResidency r) override {
        return rec("addBuffer", n, s, f, r), 3;
    }
    void updateBuffer(const std::string &n, uint32_t s) override { rec("updateBuffer", n, s); }
    uint32_t addExternalTexture(const std::string &n, gfx::Texture *t, render::ResourceFlags f) override {
        return rec("addExternalTexture", n, t, f), 4;
    }
    void updateExternalTexture(const std::string &n, gfx::Texture *t) override { rec("updateExternalTexture", n, t); }
    uint32_t addTexture(const std::string &n, gfx::TextureType t, gfx::Format f, uint32_t w, uint32_t h, uint32_t d,
                        uint32_t a, uint32_t m, gfx::SampleCount s, render::ResourceFlags fl,
                        render::ResourceResidency r) override {
        return rec("addTexture", n, t, f, w, h, d, a, m, s, fl, r), 5;
    }
    void updateTexture(const std::string &n, gfx::Format f, uint32_t w, uint32_t h, uint32_t d, uint32_t a, uint32_t m,
                       gfx::SampleCount s) override {
        rec("updateTexture", n, f, w, h, d, a, m, s);
    }
    uint32_t addResource(const std::string &n, render::ResourceDimension dim, gfx::Format f, uint32_t w, uint32_t h,
                         uint32_t d, uint32_t a, uint32_t m, gfx::SampleCount s, render::ResourceFlags fl,
                         render::ResourceResidency r) override {
        return rec("addResource", n, dim, f, w, h, d, a, m, s, fl, r), 6;
    }
    void updateResource(const std::string &n, gfx::Format f, uint32_t w, uint32_t h, uint32_t d, uint32_t a,
                        uint32_t m, gfx::SampleCount s) override {
        rec("updateResource", n, f, w, h, d, a, m, s);
    }
    void beginFrame() override { rec("beginFrame"); }
    void update(const scene::Camera *c) override { rec("update", c); }
    void endFrame() override { rec("endFrame"); }
    render::BasicRenderPassBuilder *addRenderPass(uint32_t w, uint32_t h, const std::string &n) override {
        rec("addRenderPass", w, h, n);
        return static_cast<render::RenderPassBuilder *>(new RecordingBuilder);
    }
    render::BasicMultisampleRenderPassBuilder *addMultisampleRenderPass(uint32_t w, uint32_t h, uint32_t c, uint32_t q,
                                                                        const std::string &n) override {
        rec("addMultisampleRenderPass", w, h, c, q, n);
        return static_cast<render::MultisampleRenderPassBuilder *>(new RecordingBuilder);
    }
    void addResolvePass(const std::vector<render::ResolvePair> &pairs) override {
        std::string all;
        for (const auto &p : pairs) all += std::string(p.source) + ">" + std::string(p.target) + ";";
        rec("addResolvePass", all);
    }
    void addCopyPass(const std::vector<render::CopyPair> &pairs) override { rec("addCopyPass", pairs); }
    void addBuiltinReflectionProbePass(const scene::Camera *c) override { rec("addBuiltinReflectionProbePass", c); }
    gfx::DescriptorSetLayout *getDescriptorSetLayout(const std::string &n, render::UpdateFrequency f) override {
        return rec("getDescriptorSetLayout", n, static_cast<uint32_t>(f)), nullptr;
    }
    OX_TEST_RECORDING_SETTER

    uint32_t addStorageBuffer(const std::string &n, gfx::Format f, uint32_t s, render::ResourceResidency r) override {
        return rec("addStorageBuffer", n, f, s, r), 8;
    }
    uint32_t addStorageTexture(const std::string &n, gfx::Format f, uint32_t w, uint32_t h, render::ResourceResidency r) override {
        return rec("addStorageTexture", n, f, w, h, r), 9;
    }
    uint32_t addShadingRateTexture(const std::string &n, uint32_t w, uint32_t h, render::ResourceResidency r) override {
        return rec("addShadingRateTexture", n, w, h, r), 10;
    }
    void updateStorageBuffer(const std::string &n, uint32_t s, gfx::Format f) override { rec("updateStorageBuffer", n, s, f); }
    void updateStorageTexture(const std::string &n, uint32_t w, uint32_t h, gfx::Format f) override {
        rec("updateStorageTexture", n, w, h, f);
    }
    void updateShadingRateTexture(const std::string &n, uint32_t w, uint32_t h) override { rec("updateShadingRateTexture", n, w, h); }
    render::ComputePassBuilder *addComputePass(const std::string &n) override {
        rec("addComputePass", n);
        return new RecordingBuilder;
    }
    void addUploadPass(std::vector<render::UploadPair> &pairs) override {
        std::string sizes;
        for (const auto &p : pairs) sizes += std::to_string(p.source.size()) + ";";
        rec("addUploadPass", sizes);
    }
    void addMovePass(const std::vector<render::MovePair> &pairs) override { rec("addMovePass", pairs); }
    uint32_t addCustomBuffer(const std::string &n, const gfx::BufferInfo &b, const std::string &t) override {
        return rec("addCustomBuffer", n, b, t), 11;
    }
    uint32_t addCustomTexture(const std::string &n, const gfx::TextureInfo &, const std::string &t) override {
        return rec("addCustomTexture", n, t), 12;
    }

    MacroRecord macros;
    std::vector<gfx::CommandBuffer *> commandBuffers;
    std::string constantMacros;
    services::Model *profiler{nullptr};
    float shadingScale{1.F};
    bool cpuCulling{false};
    render::PipelineCapabilities capabilities;
};

} // namespace ox::test
