#pragma once
// A skinned model whose joints follow live scene nodes below a skinning root. Each frame the
// joint matrices (joint relative to the root, times the bind pose) are packed as three vec4 per
// joint into one data array per joint map of the mesh, and uploaded into a joint uniform buffer,
// or into a three-row float texture when the skeleton has more joints than a uniform block holds.
// The model bounds follow the joints' bone-space boxes.

#include <cstdint>
#include <memory>
#include <vector>

#include "3d/MorphModel.h"
#include "core/geometry/AABB.h"
#include "core/scene-graph/JointTransform.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace ox {

class Mesh;
class Node;
class Skeleton;
namespace gfx {
class Texture;
}

class SkinningModel : public MorphModel {
public:
    // Room for 256 joints: 3 rows of 256 vec4.
    static constexpr uint32_t TEXTURE_JOINT_SLOTS = 256;
    static constexpr uint32_t TEXTURE_ROW_BYTES = TEXTURE_JOINT_SLOTS * 16;
    static constexpr uint32_t TEXTURE_DATA_BYTES = TEXTURE_ROW_BYTES * 3;

    // A bound joint. Its box and matrices are kept in the record, and its slots in one list of
    // the model, so the per-frame walk over joints stays in contiguous memory.
    struct JointInfo {
        Vec3 boundCenter; // the joint's box in bone space
        Vec3 boundHalfExtents;
        IntrusivePtr<Node> target; // held: unbinding forgets its cached transform by it
        Mat4 bindpose;
        IntrusivePtr<IJointTransform> transform;
        Mat4 world;            // relative to the skinning root, as updateTransform last read it
        uint32_t firstSlot{0}; // its entries in the model's slot list
        uint32_t slotCount{0};
    };
    // Where a joint is written: slot `index` of joint buffer `buffer`.
    struct JointSlot {
        uint32_t buffer{0};
        uint32_t index{0};
    };

    SkinningModel();
    ~SkinningModel() override;

    // Rebinds; any null argument unbinds.
    void bindSkeleton(Skeleton *skeleton, Node *skinningRoot, Mesh *mesh);
    void destroy() override;
    void releaseData();

    void initSubModel(uint32_t index, RenderingSubMesh *subMesh, Material *material) override;
    std::vector<scene::IMacroPatch> getMacroPatches(uint32_t subModelIndex) override;
    void updateInstancedAttributes(const std::vector<gfx::Attribute> &attributes, scene::SubModel *subModel) override;
    void updateTransform(uint32_t stamp) override;
    void updateUBOs(uint32_t stamp) override;
    void updateLocalDescriptors(uint32_t subModelIndex, gfx::DescriptorSet *descriptorSet) override;

    const std::vector<JointInfo> &getJoints() const { return _joints; }
    const std::vector<int32_t> &getBufferIndices() const { return _bufferIndices; }
    const std::vector<IntrusivePtr<gfx::Buffer>> &getJointBuffers() const { return _buffers; }
    const std::vector<std::vector<float>> &getDataArrays() const { return _dataArrays; }
    bool isRealTimeTextureMode() const { return _realTimeTextureMode; }
    // Texture mode: one texture per joint buffer.
    std::vector<gfx::Texture *> getRealTimeJointTextures() const;

    static void uploadJointData(uint32_t base, const Mat4 &mat, float *data);

private:
    struct RealTimeJointTexture {
        std::vector<IntrusivePtr<gfx::Texture>> textures;
        std::vector<uint8_t> staging;
        ~RealTimeJointTexture();
    };

    void ensureEnoughBuffers(uint32_t count);
    void initRealTimeJointTexture();
    void updateRealTimeJointTextureBuffer();
    void bindRealTimeJointTexture(uint32_t bufferIndex, gfx::DescriptorSet *descriptorSet);
    // Slots one data array holds in the current mode.
    uint32_t slotCapacity() const;
    // The joint buffer a sub-model reads, or -1 when its index names none.
    int32_t bufferIndexOf(uint32_t subModelIndex) const;

    std::vector<int32_t> _bufferIndices;
    std::vector<IntrusivePtr<gfx::Buffer>> _buffers;
    std::vector<JointInfo> _joints;
    std::vector<JointSlot> _slots;
    std::vector<std::vector<float>> _dataArrays;
    bool _realTimeTextureMode{false};
    std::unique_ptr<RealTimeJointTexture> _realTimeJointTexture;
};

} // namespace ox
