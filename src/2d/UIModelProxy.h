#pragma once

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

class Node;
class RenderingSubMesh;
namespace gfx {
class Device;
}
namespace scene {
class Model;
}

// Lets a 2D node draw through a scene model instead of 2D batches: one sub-model per draw info
// of the node's render entity, each with its own large vertex and index buffers.
class UIModelProxy final : public RefCounted {
public:
    static constexpr uint32_t STRIDE = 32; // position, colour, distance as floats
    static constexpr uint32_t MAX_VERTICES = 65535;
    static constexpr uint32_t INDEX_BYTES = 262140;

    UIModelProxy();
    ~UIModelProxy() override;

    void initModel(Node *node);
    void activeSubModels();
    // Sends each draw info's own data, as far as its counts and its data reach.
    void uploadData();
    void clear();
    void updateModels(scene::Model *model);
    void clearModels() { _models.clear(); }
    void attachDrawInfo();
    void attachNode(Node *node) { _node = node; }
    scene::Model *getModel() const { return _model; }
    void destroy();

private:
    IntrusivePtr<Node> _node;
    IntrusivePtr<scene::Model> _model;
    std::vector<IntrusivePtr<RenderingSubMesh>> _subMeshes;
    std::vector<IntrusivePtr<scene::Model>> _models;
    gfx::Device *_device{nullptr};
    std::vector<gfx::Attribute> _attributes;
};

} // namespace ox
