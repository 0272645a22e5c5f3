#pragma once

// What the root and the scenes use of the libraries above them (render scene and windows,
// cameras, models, lights, scene-setting infos, classic pipelines, debug view, render-graph
// factory, 2D batcher). Those libraries implement these classes and install their factories;
// until they do, the root and scenes skip what needs them and say so in the log.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/PipelineRuntime.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

class Mesh;
class MorphRendering;
class Root;
class Scene;
namespace scene {
class Ambient;
class Fog;
class Octree;
class Pass;
class PostSettings;
class Shadows;
class Skin;
class Skybox;
} // namespace scene
namespace gi {
class LightProbes;
} // namespace gi

namespace services {

class RenderScene;

struct RenderSceneInfo {
    std::string name;
};

struct RenderWindowInfo {
    std::optional<std::string> title;
    uint32_t width{0};
    uint32_t height{0};
    gfx::RenderPassInfo renderPassInfo;
    gfx::Swapchain *swapchain{nullptr};
    // An external texture for the colour attachments: the two halves of the id native code
    // issued for it, used only when the flags carry the external bit. A new record holds 0s
    // (no resource, no flags); script may unset them.
    std::optional<uint32_t> externalResLow{0U};
    std::optional<uint32_t> externalResHigh{0U};
    std::optional<gfx::TextureFlagBit> externalFlag{gfx::TextureFlagBit::NONE};
};

class RenderWindow;

// What a render window asks of the cameras attached to it. A double that only sorts by priority
// keeps the other answers.
class Camera : public RefCounted {
public:
    virtual uint32_t getPriority() const = 0;
    virtual bool isEnabled() const { return true; }
    virtual void update(bool /*forceUpdate*/) {}
    virtual void resize(uint32_t /*width*/, uint32_t /*height*/) {}
    // `window` let go of the camera without the camera asking (destroyed, cleared): a camera
    // naming it names no window from now on.
    virtual void releaseWindow(RenderWindow * /*window*/) {}
};

class Model : public RefCounted {
public:
    virtual void destroy() = 0;
    virtual RenderScene *getScene() const = 0;
    virtual void onGlobalPipelineStateChanged() = 0;
};

// Light types: 0 directional, 1 sphere, 2 spot, 3 point, 4 ranged directional.
class Light : public RefCounted {
public:
    virtual void destroy() = 0;
    virtual uint32_t getType() const = 0;
    virtual RenderScene *getScene() const = 0;
};

class RenderScene : public RefCounted {
public:
    virtual bool initialize(const RenderSceneInfo &info) = 0;
    virtual void activate() = 0;
    virtual void destroy() = 0;
    virtual void update(uint32_t stamp) = 0;
    virtual void removeBatches() = 0;
    virtual void removeModel(Model *model) = 0;
    // Moves the model in the scene's octree while that octree is enabled.
    virtual void updateOctree(Model *model) = 0;
    virtual void removeDirectionalLight(Light *light) = 0;
    virtual void removeSphereLight(Light *light) = 0;
    virtual void removeSpotLight(Light *light) = 0;
    virtual void removePointLight(Light *light) = 0;
    virtual void removeRangedDirLight(Light *light) = 0;
    virtual void onGlobalPipelineStateChanged() = 0;
    // Model walks for the light probes: empty every model's SH block; make every model look its
    // tetrahedron up again.
    virtual void clearAllSHUBOs() = 0;
    virtual void resetAllTetraIndices() = 0;
};

class RenderWindow : public RefCounted {
public:
    virtual bool initialize(gfx::Device *device, const RenderWindowInfo &info) = 0;
    virtual void destroy() = 0;
    virtual void resize(uint32_t width, uint32_t height) = 0;
    // Updates each enabled camera and appends it.
    virtual void extractRenderCameras(std::vector<Camera *> &cameras) = 0;
    virtual void onNativeWindowDestroy(uint32_t windowId) = 0;
    virtual void onNativeWindowResume(uint32_t windowId) = 0;
    virtual gfx::Swapchain *getSwapchain() const = 0;
    // The root lets go of the swapchains it made before deleting them; windows survive it.
    virtual void setSwapchain(gfx::Swapchain *swapchain) = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    // A camera is listed once and held while listed; detaching one not listed does nothing.
    virtual void attachCamera(Camera *camera) = 0;
    virtual void detachCamera(Camera *camera) = 0;
    // What cameras draw into: null before initialize, after destroy and when the device failed.
    virtual gfx::Framebuffer *getFramebuffer() const { return nullptr; }
};

// The active pipeline's scene data, as far as scenes and the root read it.
class PipelineSceneData {
public:
    virtual ~PipelineSceneData() = default;
    virtual bool hasLightProbes() const = 0;
    virtual bool hasSkin() const = 0;
    virtual bool hasPostSettings() const = 0;
    // The skybox's model when the scene data has an enabled skybox, else null.
    virtual Model *getEnabledSkyboxModel() const = 0;
    // Lighting mode and the runtime settings objects the scene infos bind to; a scene data
    // without them keeps these answers.
    virtual bool isHDR() const { return false; }
    // The skybox switches the lighting mode; a scene data without modes ignores it.
    virtual void setHDR(bool /*value*/) {}
    virtual scene::Ambient *getAmbient() { return nullptr; }
    virtual scene::Fog *getFog() { return nullptr; }
    virtual gi::LightProbes *getLightProbes() { return nullptr; }
    virtual scene::Octree *getOctree() { return nullptr; }
    virtual scene::Shadows *getShadows() { return nullptr; }
    virtual scene::Skybox *getSkybox() { return nullptr; }
    virtual scene::Skin *getSkin() { return nullptr; }
    virtual scene::PostSettings *getPostSettings() { return nullptr; }
    // Shadow settings as far as lights and models read them.
    virtual bool isCsmSupported() const { return false; }
    virtual bool hasPlanarShadows() const { return false; } // enabled, of the planar kind
    // The pass that draws occlusion queries; sub-models lay out their world-bound set by it.
    virtual scene::Pass *getOcclusionQueryPass() const { return nullptr; }
};

// Scene-wide settings; activate binds the matching object of the pipeline scene data and
// copies the settings into it.
enum class SceneInfoKind : uint32_t { AMBIENT, SHADOWS, SKYBOX, FOG, OCTREE, LIGHT_PROBES, SKIN, POST_SETTINGS, COUNT };
class SceneInfo : public RefCounted {
public:
    virtual SceneInfoKind getKind() const = 0;
    virtual void activate(PipelineSceneData &data, Scene *scene) = 0;
};

// A classic (forward or deferred) pipeline as the root and its bridge drive it: the operations
// they call and the members they read and write, each through the pipeline itself.
class ClassicPipeline : public RefCounted {
public:
    virtual bool activate(gfx::Swapchain *swapchain) = 0;
    virtual bool destroy() = 0;
    virtual void render(const std::vector<Camera *> &cameras) = 0;
    virtual void onGlobalPipelineStateChanged() = 0;
    virtual gfx::DescriptorSetLayout *getDescriptorSetLayout() const = 0;
    virtual float getShadingScale() const = 0;
    virtual void setShadingScale(float scale) = 0;
    virtual bool isDeferred() const = 0;

    virtual gfx::Device *getDevice() const = 0;
    virtual MacroRecord &getMacros() = 0;
    virtual pipeline::GlobalDSManager *getGlobalDSManager() const = 0;
    virtual gfx::DescriptorSet *getDescriptorSet() const = 0;
    virtual const std::vector<gfx::CommandBuffer *> &getCommandBuffers() const = 0;
    virtual PipelineSceneData *getPipelineSceneData() const = 0;
    virtual const std::string &getConstantMacros() const = 0;
    virtual Model *getProfiler() const = 0;
    virtual void setProfiler(Model *profiler) = 0;
    virtual void resetRenderQueue(bool reset) = 0;
    virtual bool isRenderQueueReset() const = 0;
    virtual void setClusterEnabled(bool enabled) = 0;
    virtual void setBloomEnabled(bool enabled) = 0;

    // The root's bridge while the root drives this pipeline, else null.
    render::PipelineRuntime *runtime{nullptr};
};

class DebugView {
public:
    virtual ~DebugView() = default;
    virtual void activate() = 0;
};

class Batcher2d {
public:
    virtual ~Batcher2d() = default;
    virtual bool initialize() = 0;
    virtual void update() = 0;
    virtual void uploadBuffers() = 0;
    virtual void reset() = 0;
};

// The factories the later libraries install; an empty one means the service is not there.
struct RenderServices {
    std::function<RenderScene *()> newRenderScene;
    std::function<RenderWindow *()> newRenderWindow;
    std::function<Camera *(gfx::Device *)> newCamera;
    std::function<SceneInfo *(SceneInfoKind)> newSceneInfo;
    std::function<DebugView *()> newDebugView;
    std::function<Batcher2d *(Root *)> newBatcher2d;
    std::function<render::PipelineRuntime *()> createRenderGraphPipeline;
    std::function<render::Pipeline *(render::PipelineRuntime *)> asRenderGraphPipeline;
    std::function<void(uint32_t)> localDescriptorSetLayoutResizeMaxJoints;
    // The morph-target rendering of a mesh with morph data; empty until the 3D library installs it.
    std::function<MorphRendering *(Mesh *, gfx::Device *)> createMorphRendering;
    // A system window has one swapchain: two on one surface would each be presented every frame,
    // one of them undrawn. The program keeps one on its main window to show frames until a root
    // draws there; a root making a render window for that window takes it over (null: the program
    // keeps none there) and gives it back when it lets it go (false: not the program's, the root
    // destroys it). Empty while no program offers its window.
    std::function<gfx::Swapchain *(uint32_t windowId)> takeWindowSwapchain;
    std::function<bool(gfx::Swapchain *)> giveBackWindowSwapchain;
};

RenderServices &renderServices();

} // namespace services
} // namespace ox
