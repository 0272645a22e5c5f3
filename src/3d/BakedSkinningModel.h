#pragma once
// A skinned model whose joint matrices were baked per animation frame into a joint texture that
// script manages. Script shares the frame to play, where this model's animation lies in the
// texture and per-frame bounds; the model writes them into uniform buffers or per-instance
// attributes, binds the texture and keeps the world bounds of the current frame.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "3d/MorphModel.h"
#include "core/TypedArray.h"
#include "core/geometry/AABB.h"

namespace ox {

class Mesh;
class Node;
class Skeleton;
namespace gfx {
class Texture;
}

// A baked joint texture: where this animation starts in it, and the texture.
struct IJointTextureHandle {
    uint32_t pixelOffset{0};
    IntrusivePtr<gfx::Texture> texture;
};

class BakedSkinningModel : public MorphModel {
public:
    using BoundsInfo = std::vector<std::optional<geometry::AABB>>;

    BakedSkinningModel();
    ~BakedSkinningModel() override;

    void bindSkeleton(Skeleton *skeleton, Node *skinningRoot, Mesh *mesh);
    // Holds the buffer and both arrays (they stay rooted). A frame array under 4 bytes or an
    // empty dirty array refuses the call (logged).
    void syncAnimInfoForJS(gfx::Buffer *buffer, Float32Array data, Uint8Array dirty);
    void syncDataForJS(const BoundsInfo &boundsInfo, const std::optional<geometry::AABB> &modelBounds, float x,
                       float y, float z, float w, gfx::Texture *texture, Float32Array animInfo);
    void setUploadedAnimForJS(bool value) { _uploadedAnim = value; }
    void updateModelBounds(const geometry::AABB *box);
    void updateInstancedJointTextureInfo();
    // Takes ownership of the handle (null clears).
    void applyJointTexture(IJointTextureHandle *handle);

    void destroy() override;
    std::vector<scene::IMacroPatch> getMacroPatches(uint32_t subModelIndex) override;
    void updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes, scene::SubModel *subModel) override;
    void updateTransform(uint32_t stamp) override;
    void updateUBOs(uint32_t stamp) override;
    void updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *descriptorSet) override;

    const std::array<float, 4> &getJointTextureInfo() const { return _jointTextureInfo; }
    gfx::Buffer *getJointTextureInfoBuffer() const { return _jointTextureInfoBuffer; }
    const IJointTextureHandle *getJointTexture() const { return _jointTexture.get(); }
    int32_t getInstancedAnimInfoIndex() const { return _instAnimInfoIdx; }
    Skeleton *getSkeleton() const { return _skeleton; }
    Mesh *getMesh() const { return _mesh; }
    const BoundsInfo &getBoundsInfo() const { return _boundsInfo; }

private:
    // Element 0 of the shared animation info; empty before script shared one.
    std::optional<float> currentFrame() const;
    void setModelBounds(const geometry::AABB &box);
    void bindJointTextureToSubModels();

    IntrusivePtr<gfx::Buffer> _jointTextureInfoBuffer;
    std::array<float, 4> _jointTextureInfo{};
    std::unique_ptr<IJointTextureHandle> _jointTexture;
    IntrusivePtr<gfx::Buffer> _animInfoBuffer;
    Float32Array _animInfoData;
    Uint8Array _animInfoDirty;
    BoundsInfo _boundsInfo;
    int32_t _instAnimInfoIdx{-1};
    IntrusivePtr<Skeleton> _skeleton;
    IntrusivePtr<Mesh> _mesh;
    bool _uploadedAnim{false};
};

} // namespace ox
