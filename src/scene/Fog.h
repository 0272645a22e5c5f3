#pragma once

#include <cstdint>

#include "core/RenderServices.h"
#include "math/Color.h"
#include "math/Vec4.h"
#include "scene/ResourceLink.h"

namespace ox::scene {

// Fog kinds chosen by script; NONE is what the shaders see while the fog is off.
using FogType = uint32_t;
constexpr FogType FOG_TYPE_NONE = 4;

class FogInfo;

// The six plain fog values, stored and forwarded without a macro update: setter name, field,
// initial value.
#define OX_FOG_FACTORS(X)           \
    X(FogDensity, fogDensity, 0.3F) \
    X(FogStart, fogStart, 0.5F)     \
    X(FogEnd, fogEnd, 300.0F)       \
    X(FogAtten, fogAtten, 5.0F)     \
    X(FogTop, fogTop, 1.5F)         \
    X(FogRange, fogRange, 1.2F)
#define OX_FOG_FACTOR_FIELD(Name, field, initial) float field{initial};

// The fog the pipelines read. It owns the global macros "OX_USE_FOG" and "OX_USE_ACCURATE_FOG",
// set through the root's active pipeline; once activated it announces their changes.
class Fog {
public:
    // Clears the records that drive this object when it ends.
    ResourceAnchor anchor;
    void initialize(const FogInfo &info);
    void activate();
    void setEnabled(bool value);
    void setAccurate(bool value);
    void setType(FogType value);
    void setFogColor(const Color &color);
    void updatePipeline();

    Color fogColor{200, 200, 200, 255};
    Vec4 colorArray{0.2F, 0.2F, 0.2F, 1.0F};
    bool enabled{false};
    bool accurate{false};
    FogType type{0};
    OX_FOG_FACTORS(OX_FOG_FACTOR_FIELD)
    bool activated{false};
};


// The scene's fog settings; after activate every change is forwarded to the runtime fog.
class FogInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::FOG; }
    void activate(services::PipelineSceneData &data, Scene *scene) override;
    void activate(Fog *fog);

    void setEnabled(bool value);
    void setType(FogType value);
    void setFogColor(const Color &color);
    void setAccurate(bool value);
#define OX_FOG_FACTOR_SETTER(Name, field, initial) \
    void set##Name(float value) {                  \
        field = value;                             \
        if (_resource) _resource->field = value;   \
    }
    OX_FOG_FACTORS(OX_FOG_FACTOR_SETTER)
#undef OX_FOG_FACTOR_SETTER
    Fog *getResource() const { return _resource; }
    // Names the runtime fog without copying anything into it (activate copies).
    void setResource(Fog *fog) { _resource = fog; }

    FogType type{0};
    Color fogColor{200, 200, 200, 255};
    bool enabled{false};
    OX_FOG_FACTORS(OX_FOG_FACTOR_FIELD)
    bool accurate{false};

private:
    // The runtime fog's type for the info's type: NONE while it is off.
    void forwardType();

    ResourcePtr<Fog> _resource;
};

} // namespace ox::scene
