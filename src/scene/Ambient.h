#pragma once

#include <cstdint>

#include "core/RenderServices.h"
#include "math/Color.h"
#include "math/Vec4.h"
#include "scene/ResourceLink.h"

namespace ox::scene {

class AmbientInfo;

// The ambient light the pipelines read. Each value is kept for HDR and LDR; accessors use the
// copy of the active pipeline's lighting mode, LDR while there is no pipeline scene data.
class Ambient {
public:
    // Clears the records that drive this object when it ends.
    ResourceAnchor anchor;
    void initialize(const AmbientInfo *info);

    const Vec4 &getSkyColor() const;
    float getSkyIllum() const;
    const Vec4 &getGroundAlbedo() const;
    void setSkyColor(const Vec4 &color);
    void setSkyIllum(float illum);
    void setGroundAlbedo(const Vec4 &albedo);

    Vec4 groundAlbedoHDR{0.2F, 0.2F, 0.2F, 1.0F};
    Vec4 skyColorHDR{0.2F, 0.5F, 0.8F, 1.0F};
    float skyIllumHDR{0.0F};
    Vec4 groundAlbedoLDR{0.2F, 0.2F, 0.2F, 1.0F};
    Vec4 skyColorLDR{0.2F, 0.5F, 0.8F, 1.0F};
    float skyIllumLDR{0.0F};
    uint8_t mipmapCount{1};
    bool enabled{false};
};

// The scene's ambient settings; after activate every setter also writes the runtime object.
class AmbientInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::AMBIENT; }
    void activate(services::PipelineSceneData &data, Scene *scene) override;
    void activate(Ambient *resource);

    void setSkyColor(const Vec4 &color);
    void setSkyIllum(float illum);
    void setGroundAlbedo(const Vec4 &albedo);
    const Vec4 &getSkyColor() const;
    float getSkyIllum() const;
    const Vec4 &getGroundAlbedo() const;
    void setSkyLightingColor(const Color &color);
    void setGroundLightingColor(const Color &color);
    // 8-bit forms of the active colours, scaled so the largest channel is at most 1.
    Color getSkyLightingColor() const;
    Color getGroundLightingColor() const;
    Ambient *getResource() const { return _resource; }

    Vec4 skyColorHDR{0.2F, 0.5F, 0.8F, 1.0F};
    float skyIllumHDR{20000.0F};
    Vec4 groundAlbedoHDR{0.2F, 0.2F, 0.2F, 1.0F};
    Vec4 skyColorLDR{0.2F, 0.5F, 0.8F, 1.0F};
    float skyIllumLDR{20000.0F};
    Vec4 groundAlbedoLDR{0.2F, 0.2F, 0.2F, 1.0F};

private:
    ResourcePtr<Ambient> _resource;
};

// The lighting mode of the active pipeline's scene data; false without one.
bool isPipelineHDR();

} // namespace ox::scene
