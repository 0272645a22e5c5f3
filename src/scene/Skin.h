#pragma once

#include "core/RenderServices.h"
#include "scene/ResourceLink.h"

namespace ox::scene {

// The subsurface-scattering values the skin pass reads; they publish no macro.
class SkinInfo;

class Skin {
public:
    // Clears the records that drive this object when it ends.
    ResourceAnchor anchor;
    void initialize(const SkinInfo &info);

    bool enabled{true};
    float blurRadius{0.01F};
    float sssIntensity{3.0F};
};

// The skin settings a scene keeps; once bound, each setter also writes the runtime object,
// which is not owned.
class SkinInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::SKIN; }
    void activate(services::PipelineSceneData &data, Scene * /*scene*/) override { activate(data.getSkin()); }
    void activate(Skin *resource) {
        _resource = resource;
        if (resource) copyTo(*resource);
    }
    void setEnabled(bool value) {
        if (value == _enabled) return;
        _enabled = value;
        if (_resource) _resource->enabled = value;
    }
    bool isEnabled() const { return _enabled; }
    void setBlurRadius(float value) {
        _blurRadius = value;
        if (_resource) _resource->blurRadius = value;
    }
    float getBlurRadius() const { return _blurRadius; }
    void setSSSIntensity(float value) {
        _sssIntensity = value;
        if (_resource) _resource->sssIntensity = value;
    }
    float getSSSIntensity() const { return _sssIntensity; }
    void copyTo(Skin &skin) const {
        skin.enabled = _enabled;
        skin.blurRadius = _blurRadius;
        skin.sssIntensity = _sssIntensity;
    }

    bool _enabled{true};
    ResourcePtr<Skin> _resource;
    float _blurRadius{0.01F};
    float _sssIntensity{3.0F};
};

inline void Skin::initialize(const SkinInfo &info) { info.copyTo(*this); }

} // namespace ox::scene
