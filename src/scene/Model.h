#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "base/Ptr.h"
#include "base/TargetEvent.h"
#include "core/RenderServices.h"
#include "core/TypedArray.h"
#include "core/geometry/AABB.h"
#include "core/scene-graph/Node.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "gfx/base/GFXDef.h"
#include "scene/MacroPatch.h"
#include "scene/ResourceLink.h"

namespace ox {
class Material;
class RenderingSubMesh;
class Texture2D;
class TextureCube;
namespace gfx {
class Buffer;
class DescriptorSet;
class Device;
class Texture;
} // namespace gfx
} // namespace ox

namespace ox::scene {

class Model;
class OctreeNode;
class SubModel;

namespace ModelEvent {
constexpr size_t KIND_COUNT = 7;
OX_DECLARE_TARGET_EVENT_AT(UpdateTransform, Model, 0, uint32_t);
OX_DECLARE_TARGET_EVENT_AT(UpdateUBO, Model, 1, uint32_t);
OX_DECLARE_TARGET_EVENT_AT(UpdateLocalDescriptors, Model, 2, uint32_t, gfx::DescriptorSet *);
OX_DECLARE_TARGET_EVENT_AT(UpdateLocalSHDescriptor, Model, 3, uint32_t, gfx::DescriptorSet *);
OX_DECLARE_TARGET_EVENT_AT(UpdateWorldBound, Model, 4, uint32_t, gfx::DescriptorSet *);
OX_DECLARE_TARGET_EVENT_AT(UpdateInstancedAttributes, Model, 5, std::vector<gfx::Attribute>, SubModel *);
OX_DECLARE_TARGET_EVENT_AT(GetMacroPatches, Model, 6, uint32_t, std::vector<IMacroPatch> *);
} // namespace ModelEvent

// What the local block needs of a reflection probe; the probes themselves live with the render
// scene, which installs the lookup (setReflectionProbeLookup).
struct ReflectionProbeSample {
    bool planar{false};
    Vec3 position;        // the probe node's world position
    Quaternion rotation;  // the probe node's world rotation
    Vec3 size;
    bool rgbe{true};
    uint32_t cubeMipmapLevel{1}; // 1 without a cube map
};
using ReflectionProbeLookup = std::function<bool(int32_t id, ReflectionProbeSample *out)>;
void setReflectionProbeLookup(ReflectionProbeLookup lookup);

enum class UseReflectionProbeType : uint32_t { NONE = 0, BAKED_CUBEMAP = 1, PLANAR_REFLECTION = 2, BLEND_PROBES = 3,
                                               BLEND_PROBES_AND_SKYBOX = 4 };

// The renderable object of a render scene: one sub-model per sub-mesh and material, a transform
// node, model and world boxes, and the local, SH and world-bound uniform blocks it fills and binds
// into its sub-models' descriptor sets. Kinds implemented in script (type 3 and above) raise a
// target event instead of running the native per-frame and binding bodies; the script side may
// call back after setCalledFromJS(true). Main thread only; null sub-model slots are skipped.
class Model : public services::Model, public event::TargetEventSource<Model, ModelEvent::KIND_COUNT> {
public:
    // Clears the sub-models' owner when this model ends.
    ResourceAnchor anchor;
    static constexpr uint32_t LOCAL_BLOCK_SIZE = 224;
    static constexpr uint32_t SH_BLOCK_SIZE = 112;
    static constexpr uint32_t SH_FLOATS = SH_BLOCK_SIZE / 4;
    static constexpr uint32_t WORLD_BOUND_BLOCK_SIZE = 32;
    // Sub-model indices from script above this are refused: a list that large is never a mesh.
    static constexpr uint32_t MAX_SUB_MODELS = 1024;

    Model();
    ~Model() override;
    Model(const Model &) = delete;
    Model &operator=(const Model &) = delete;

    void initialize();
    void destroy() override;
    services::RenderScene *getScene() const override { return scene; }
    void attachToScene(services::RenderScene *value);
    void detachFromScene() { scene = nullptr; }

    virtual void initSubModel(uint32_t index, RenderingSubMesh *subMesh, Material *material);
    static SubModel *createSubModel();
    void setSubModelMesh(uint32_t index, RenderingSubMesh *subMesh) const;
    virtual void setSubModelMaterial(uint32_t index, Material *material);
    void updateAttributesAndBinding(uint32_t index);
    const std::vector<IntrusivePtr<SubModel>> &getSubModels() const { return subModels; }
    void onGlobalPipelineStateChanged() override;
    void onGeometryChanged();
    void onMacroPatchesStateChanged();
    void setReflectionProbeType(uint32_t type);
    void setInstancedAttribute(const std::string &name, const TypedArray &value);
    virtual std::vector<IMacroPatch> getMacroPatches(uint32_t subModelIndex);
    virtual void updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes, SubModel *subModel);

    virtual void updateTransform(uint32_t stamp);
    virtual void updateUBOs(uint32_t stamp);
    void updateOctree();
    void updateSHUBOs();
    void updateWorldBoundUBOs();

    void createBoundingShape(const std::optional<Vec3> &minPos, const std::optional<Vec3> &maxPos);
    // A null box is refused.
    void setBounds(geometry::AABB *box);
    void updateWorldBound();
    void updateWorldBoundsForJSSkinningModel(const Vec3 &min, const Vec3 &max);
    void updateWorldBoundsForJSBakedSkinningModel(const geometry::AABB *box);
    geometry::AABB *getWorldBounds() const { return worldBounds; }
    geometry::AABB *getModelBounds() const { return modelBounds; }
    // Script's assignment of the world box.
    void setWorldBounds(geometry::AABB *box) {
        worldBounds = box;
        worldBoundsDirty = true;
    }

    void initLocalDescriptors(uint32_t index);
    void initWorldBoundDescriptors(uint32_t index);
    void initLocalSHDescriptors(uint32_t index);
    virtual void updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *set);
    virtual void updateLocalSHDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *set);
    virtual void updateWorldBoundDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *set);

    void initLightingmap(Texture2D *texture, const Vec4 &uvParam);
    void updateLightingmap(Texture2D *texture, const Vec4 &uvParam);
    void updateReflectionProbeCubemap(TextureCube *cube);
    void updateReflectionProbePlanarMap(gfx::Texture *texture);
    void updateReflectionProbeDataMap(Texture2D *texture);
    void updateReflectionProbeBlendCubemap(TextureCube * /*cube*/) {}
    void updateLocalShadowBias() { localDataUpdated = true; }
    void updateReflectionProbeId() { localDataUpdated = true; }
    void invalidateLocalData() { localDataUpdated = true; }
    void setReflectionProbeId(int32_t id);
    void setReflectionProbeBlendId(int32_t id);

    bool isLightProbeAvailable() const;
    bool showTetrahedron() const { return isLightProbeAvailable(); }
    void updateSHBuffer();
    void clearSHUBOs();
    void setLocalSHBuffer(gfx::Buffer *buffer);
    gfx::Buffer *getLocalSHBuffer() const { return localSHBuffer; }
    Float32Array &getLocalSHData() { return localSHData; }

    void setCalledFromJS(bool value) { calledFromJS = value; }
    bool isModelImplementedInJS() const { return type > 2; }

    // The flags whose change reorders the macro patches.
    void setReceiveShadow(bool value) { setPatchFlag(receiveShadow, value); }
    void setUseLightProbe(bool value) { setPatchFlag(useLightProbe, value); }
    void setReceiveDirLight(bool value) { setPatchFlag(receiveDirLight, value); }
    void setTransform(Node *value) { transform = value; }
    void setNode(Node *value) { node = value; }

    uint32_t type{0};
    uint32_t visFlags{0};
    uint32_t reflectionProbeType{0};
    int32_t tetrahedronIndex{-1};
    uint32_t priority{0};
    uint32_t updateStamp{0};
    int32_t reflectionProbeId{-1};
    int32_t reflectionProbeBlendId{-1};
    float reflectionProbeBlendWeight{0.0F};
    OctreeNode *octreeNode{nullptr};
    services::RenderScene *scene{nullptr};
    gfx::Device *device{nullptr};
    IntrusivePtr<Node> transform;
    IntrusivePtr<Node> node;
    IntrusivePtr<gfx::Buffer> localBuffer;
    IntrusivePtr<gfx::Buffer> localSHBuffer;
    IntrusivePtr<gfx::Buffer> worldBoundBuffer;
    IntrusivePtr<geometry::AABB> worldBounds;
    IntrusivePtr<geometry::AABB> modelBounds;
    IntrusivePtr<Texture2D> lightmap;
    bool enabled{false};
    bool castShadow{false};
    bool receiveShadow{false};
    bool isDynamicBatching{false};
    bool inited{false};
    bool localDataUpdated{false};
    bool worldBoundsDirty{true};
    bool useLightProbe{false};
    bool bakeToReflectionProbe{true};
    bool receiveDirLight{true};
    bool calledFromJS{false};
    Vec3 lastWorldBoundCenter{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::infinity()};
    Vec4 shadowBias{0.0F, 0.0F, -1.0F, -1.0F};
    Vec4 lightmapUVParam;
    std::vector<IntrusivePtr<SubModel>> subModels;
    Float32Array localSHData;

private:
    // True when a script kind must hear of the call instead: the event was raised.
    template <typename EventT, typename... Args>
    bool dispatchToScript(Args &&...args);
    void setPatchFlag(bool &flag, bool value) {
        flag = value;
        onMacroPatchesStateChanged();
    }
    void writeLocalBlock(const Mat4 &world);
    void writeReflectionProbeData();
    void pushSH();
    // Binds the texture and sampler at the binding of every sub-model's set.
    void bindLocalTexture(uint32_t binding, gfx::Texture *texture, gfx::Sampler *sampler);
};

} // namespace ox::scene
