#pragma once

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "core/RenderServices.h"
#include "core/geometry/Sphere.h"
#include "math/Color.h"
#include "math/Mat4.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"
#include "scene/MacroPatch.h"
#include "scene/ResourceLink.h"

namespace ox {
class Material;
class Node;
namespace gfx {
class Shader;
}
} // namespace ox

namespace ox::scene {

class ShadowsInfo;

enum class ShadowType : uint32_t { PLANAR = 0, SHADOW_MAP = 1, NONE = 2 };

// The shadow state the pipelines read. It owns the global macro "OX_SHADOW_TYPE" and the two
// planar-shadow materials, made on first need.
class Shadows {
public:
    // Clears the records that drive this object when it ends.
    ResourceAnchor anchor;
    Shadows() = default;
    Shadows(const Shadows &) = delete;
    Shadows &operator=(const Shadows &) = delete;
    ~Shadows();

    void initialize(const ShadowsInfo &info);
    void activate();
    void destroy();
    gfx::Shader *getPlanarShader(const std::vector<IMacroPatch> &patches);
    gfx::Shader *getPlanarInstanceShader(const std::vector<IMacroPatch> &patches);
    void createMaterial();
    void createInstanceMaterial();
    void updatePlanarInfo();
    void setEnabled(bool value);
    // Disabled shadows take NONE whatever they are given.
    void setType(ShadowType value);
    void setShadowColor(const Color &color);
    const Vec4 &getShadowColor4f() const { return shadowColor4f; }
    const Vec2 &getShadowMapSize() const { return size; }
    void setShadowMapSize(float value) { size.set(value, value); }

    bool enabled{false};
    bool shadowMapDirty{false};
    ShadowType type{ShadowType::NONE};
    IntrusivePtr<Material> material;
    IntrusivePtr<Material> instancingMaterial;
    float distance{0.0F};
    float planeBias{1.0F};
    uint32_t maxReceived{4};
    geometry::Sphere sphere{0.0F, 0.0F, 0.0F, 0.01F};
    Vec2 size{1024.0F, 1024.0F};
    Vec3 normal{0.0F, 1.0F, 0.0F};
    Color shadowColor{0, 0, 0, 76};
    Vec4 shadowColor4f{0.0F, 0.0F, 0.0F, 76.0F / 255.0F};
    Mat4 matLight;

private:
    void setShadowTypeMacro(int32_t value);
};

// The shadow settings a scene keeps; once bound to the pipeline's shadows every setter also
// writes them. The binding is not owned: the pipeline scene data owns the runtime object.
class ShadowsInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::SHADOWS; }
    void activate(services::PipelineSceneData &data, Scene * /*scene*/) override { activate(data.getShadows()); }
    void activate(Shadows *resource);

    void setEnabled(bool value);
    void setType(ShadowType value);
    void setShadowColor(const Color &color);
    void setPlaneDirection(const Vec3 &value);
    void setPlaneHeight(float value);
    void setPlaneBias(float value);
    void setMaxReceived(uint32_t value);
    void setShadowMapSize(float value);
    // The plane through the node's position facing the node's up; the runtime object keeps
    // its plane until the next activation. A null node is refused.
    void setPlaneFromNode(Node *node);

    bool _enabled{false};
    ShadowType _type{ShadowType::PLANAR};
    ResourcePtr<Shadows> _resource;
    uint32_t _maxReceived{4};
    float _distance{0.0F};
    float _planeBias{1.0F};
    Vec2 _size{1024.0F, 1024.0F};
    Vec3 _normal{0.0F, 1.0F, 0.0F};
    Color _shadowColor{0, 0, 0, 76};

private:
    // The plain values: kept here and copied as they are into the bound runtime object.
    template <typename T>
    void store(T &own, T Shadows::*bound, const T &value) {
        own = value;
        if (_resource) _resource->*bound = value;
    }
};

} // namespace ox::scene
