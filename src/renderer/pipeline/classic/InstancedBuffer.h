#pragma once
// Gathers the per-instance records of the sub-models one pass draws with instancing into batches
// that share geometry, each with its own growing vertex buffer, and uploads them before drawing.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXShader.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "scene/PassInstancedBuffer.h"

namespace ox {
namespace gfx {
class Buffer;
class CommandBuffer;
class DescriptorSet;
class Device;
class InputAssembler;
class Shader;
class Texture;
} // namespace gfx
namespace scene {
class Pass;
class SubModel;
} // namespace scene
namespace pipeline {

struct InstancedItem {
    uint32_t capacity{0};
    gfx::Buffer *vb{nullptr};
    uint8_t *data{nullptr};
    gfx::InputAssembler *ia{nullptr};
    uint32_t stride{0};
    gfx::Shader *shader{nullptr};
    gfx::DescriptorSet *descriptorSet{nullptr};
    gfx::Texture *lightingMap{nullptr};
    gfx::Texture *reflectionProbeCubemap{nullptr};
    gfx::Texture *reflectionProbePlanarMap{nullptr};
    uint32_t reflectionProbeType{0};
    gfx::Texture *reflectionProbeBlendCubemap{nullptr};
    gfx::DrawInfo drawInfo;
    // The shader and descriptor set the item draws with, held while it has instances: the
    // sub-model they came from, or the shader handed to merge, may go first.
    IntrusivePtr<gfx::Shader> heldShader;
    IntrusivePtr<gfx::DescriptorSet> heldDescriptorSet;
};

class InstancedBuffer final : public scene::PassInstancedBuffer {
public:
    static constexpr uint32_t INITIAL_CAPACITY = 32;
    static constexpr uint32_t MAX_CAPACITY = 1024;
    // Dynamic offsets bind at most this many entries.
    static constexpr uint32_t MAX_DYNAMIC_OFFSETS = 64;

    explicit InstancedBuffer(const scene::Pass *pass);
    ~InstancedBuffer() override;
    InstancedBuffer(const InstancedBuffer &) = delete;
    InstancedBuffer &operator=(const InstancedBuffer &) = delete;

    void merge(scene::SubModel *subModel, uint32_t passIndex);
    void merge(scene::SubModel *subModel, uint32_t passIndex, gfx::Shader *shaderImplant);
    void uploadBuffers(gfx::CommandBuffer *cmdBuff) const;
    void clear();
    void destroy() override;
    // False (logged) for an index past the last entry a draw can bind.
    bool setDynamicOffset(uint32_t index, uint32_t value);

    const std::vector<InstancedItem> &getInstances() const { return _instances; }
    const RenderPass &getSortRender() const { return _sortRender; }
    const scene::Pass *getPass() const { return _pass; }
    void setPass(const scene::Pass *pass) { _pass = pass; }
    bool hasPendingModels() const { return _hasPendingModels; }
    const std::vector<uint32_t> &dynamicOffsets() const { return _dynamicOffsets; }

    // Makes every pass's instanced buffer one of these.
    static void installFactory();

private:
    InstancedItem *findItem(const InstancedItem &probe, gfx::InputAssembler *sourceIA);
    void addItem(InstancedItem item, gfx::InputAssembler *sourceIA, const scene::SubModel &subModel);

    std::vector<InstancedItem> _instances;
    RenderPass _sortRender;
    const scene::Pass *_pass{nullptr};
    bool _hasPendingModels{false};
    std::vector<uint32_t> _dynamicOffsets;
    gfx::Device *_device{nullptr};
};

} // namespace pipeline
} // namespace ox
