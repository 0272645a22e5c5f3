#pragma once

#include <cstdint>

#include "core/RenderServices.h"
#include "scene/ResourceLink.h"

namespace ox::scene {

class PostSettingsInfo;

// Handed to the shaders unchanged as "OX_TONE_MAPPING_TYPE"; 0 is the default curve.
enum class ToneMappingType : uint32_t { DEFAULT = 0 };

// The post-processing state the pipelines read. Once activated, a changed tone mapping is
// announced to the root so the shaders are rebuilt.
class PostSettings {
public:
    // Clears the records that drive this object when it ends.
    ResourceAnchor anchor;
    void initialize(const PostSettingsInfo &info);
    void activate();
    void setToneMappingType(ToneMappingType value);
    void updatePipeline() const;

    bool activated{false};
    ToneMappingType toneMappingType{ToneMappingType::DEFAULT};
};

// The post settings a scene keeps; the binding is not owned.
class PostSettingsInfo final : public services::SceneInfo {
public:
    services::SceneInfoKind getKind() const override { return services::SceneInfoKind::POST_SETTINGS; }
    void activate(services::PipelineSceneData &data, Scene * /*scene*/) override { activate(data.getPostSettings()); }
    void activate(PostSettings *resource);
    void setToneMappingType(ToneMappingType value);

    ResourcePtr<PostSettings> _resource;
    ToneMappingType _toneMappingType{ToneMappingType::DEFAULT};
};

} // namespace ox::scene
