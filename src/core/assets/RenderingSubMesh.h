#pragma once
// The GPU side of one sub-mesh: vertex buffers with their attribute layout, primitive mode,
// optional index and indirect buffers, and the input-assembler description built from them.

#include <optional>
#include <utility>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/TypedArray.h"
#include "math/Vec3.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

class Mesh;
namespace gfx {
class Device;
}

struct BoundingBox {
    Vec3 min;
    Vec3 max;
};

// What picking and bounds read of a sub-mesh: positions (three floats a vertex, two for
// two-component formats), its index list and their box.
struct IGeometricInfo {
    Float32Array positions;
    std::optional<IBArray> indices;
    std::optional<bool> doubleSided;
    BoundingBox boundingBox;
};

// One vertex bundle with its indexed vertices written out in index order.
struct IFlatBuffer {
    uint32_t stride{0};
    uint32_t count{0};
    Uint8Array buffer;
};

class RenderingSubMesh : public RefCounted {
public:
    struct VertexIdChannel {
        uint32_t stream{0};
        uint32_t index{0};
    };

    RenderingSubMesh(const std::vector<gfx::Buffer *> &vertexBuffers, const std::vector<gfx::Attribute> &attributes,
                     gfx::PrimitiveMode primitiveMode, gfx::Buffer *indexBuffer = nullptr,
                     gfx::Buffer *indirectBuffer = nullptr, bool isOwnerOfIndexBuffer = true);
    ~RenderingSubMesh() override;

    const std::vector<IntrusivePtr<gfx::Buffer>> &getVertexBuffers() const { return _vertexBuffers; }
    const std::vector<gfx::Attribute> &getAttributes() const { return _attributes; }
    gfx::Buffer *getIndexBuffer() const { return _indexBuffer; }
    gfx::Buffer *indirectBuffer() const { return _indirectBuffer; }
    gfx::PrimitiveMode primitiveMode() const { return _primitiveMode; }
    const gfx::InputAssemblerInfo &iaInfo() const { return _iaInfo; }
    // Skinned models draw through the joint-mapped buffers while they build their sub-models.
    void setIaVertexBuffers(const std::vector<gfx::Buffer *> &buffers) { _iaInfo.vertexBuffers = buffers; }

    Mesh *mesh() const { return _mesh; }
    void setMesh(Mesh *mesh) { _mesh = mesh; }
    const std::optional<uint32_t> &subMeshIdx() const { return _subMeshIdx; }
    void setSubMeshIdx(std::optional<uint32_t> index) { _subMeshIdx = index; }

    void setDrawInfo(const gfx::DrawInfo &info) { _drawInfo = info; }
    const std::optional<gfx::DrawInfo> &getDrawInfo() const { return _drawInfo; }

    // Adds a float attribute "a_vertexId" holding each vertex's index (plus 0.5), once.
    void enableVertexIdChannel(gfx::Device *device);
    // A new buffer of one float per vertex of the first vertex buffer; null (logged) on failure.
    gfx::Buffer *allocVertexIdBuffer(gfx::Device *device);
    const std::optional<VertexIdChannel> &getVertexIdChannel() const { return _vertexIdChannel; }

    // Lets go of the GPU buffers; the layout and the draw info stay.
    void destroy();

    // Derived from the source mesh on first request and cached; without a mesh, sub-mesh index
    // or a readable "a_position" the shared empty info comes back and nothing is cached.
    const IGeometricInfo &getGeometricInfo();
    void invalidateGeometricInfo() { _geometricInfo.reset(); }
    void genFlatBuffers();
    const std::vector<IFlatBuffer> &getFlatBuffers() const { return _flatBuffers; }
    void setFlatBuffers(std::vector<IFlatBuffer> buffers) { _flatBuffers = std::move(buffers); }
    // The vertex buffers with "a_joints" remapped through the primitive's joint map.
    const std::vector<IntrusivePtr<gfx::Buffer>> &getJointMappedBuffers();

private:
    bool _isOwnerOfIndexBuffer{true};
    Mesh *_mesh{nullptr};
    std::optional<uint32_t> _subMeshIdx;
    std::vector<IFlatBuffer> _flatBuffers;
    std::vector<IntrusivePtr<gfx::Buffer>> _jointMappedBuffers;
    std::vector<uint32_t> _jointMappedBufferIndices;
    std::optional<VertexIdChannel> _vertexIdChannel;
    std::optional<IGeometricInfo> _geometricInfo;
    std::vector<IntrusivePtr<gfx::Buffer>> _vertexBuffers;
    std::vector<gfx::Attribute> _attributes;
    IntrusivePtr<gfx::Buffer> _indexBuffer;
    IntrusivePtr<gfx::Buffer> _indirectBuffer;
    gfx::PrimitiveMode _primitiveMode{gfx::PrimitiveMode::TRIANGLE_LIST};
    gfx::InputAssemblerInfo _iaInfo;
    std::optional<gfx::DrawInfo> _drawInfo;
};

} // namespace ox
