#pragma once
// The 3D geometry asset: a layout record and one byte array of vertex, index and morph data,
// uploaded on the first initialize into gfx buffers and one rendering sub-mesh per primitive.
// Layout and bytes come from script and loaders: initialize checks them before reading a byte.

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/assets/Asset.h"
#include "core/assets/MeshMorphRendering.h"
#include "core/assets/MeshStruct.h"
#include "core/assets/RenderingSubMesh.h"

namespace ox {

class Mat4;
class Skeleton;
struct IDynamicGeometry;
namespace gfx {
class Buffer;
class Device;
struct FormatInfo;
} // namespace gfx

using IndexArray = IBArray;

class Mesh : public Asset {
public:
    using IStruct = MeshStruct;
    using IVertexBundle = MeshVertexBundle;
    using ISubMesh = MeshSubMesh;
    using IMeshCluster = MeshCluster;
    using IDynamicInfo = MeshDynamicInfo;
    using IDynamicStruct = MeshDynamicStruct;
    using ICreateInfo = MeshCreateInfo;
    using BoundsList = std::vector<IntrusivePtr<geometry::AABB>>;

    Mesh() = default;
    ~Mesh() override;

    void reset(ICreateInfo &&info);
    void assign(const IStruct &structInfo, const Uint8Array &data);
    void initialize();
    void onLoaded() override { initialize(); }
    void destroyRenderingMesh();
    bool destroy() override;
    void initDefault(const std::optional<std::string> &uuid) override;
    using Asset::initDefault;
    void releaseData();
    void setAllowDataAccess(bool allow);
    bool isAllowDataAccess() const { return _allowDataAccess; }
    uint32_t getHash();
    void setHash(uint32_t hash) { _hash = hash; }
    uint32_t getSubMeshCount() const { return static_cast<uint32_t>(_renderingSubMeshes.size()); }
    const Vec3 *getMinPosition() const { return _struct.minPosition ? &*_struct.minPosition : nullptr; }
    const Vec3 *getMaxPosition() const { return _struct.maxPosition ? &*_struct.maxPosition : nullptr; }
    const std::vector<int32_t> &getJointBufferIndices();
    // A uint8 view bound to the same script array as the data.
    std::any getNativeAsset() const override;
    // Takes an ArrayBuffer pointer; anything else is logged and changes nothing.
    void setNativeAsset(const std::any &obj) override;
    // One unreferenced buffer per vertex bundle, filled from data; empty when a view leaves data.
    std::vector<gfx::Buffer *> createVertexBuffers(gfx::Device *device, ArrayBuffer *data);
    void tryConvertVertexData() {}

    const IStruct &getStruct() const { return _struct; }
    void setStruct(const IStruct &structInfo) { _struct = structInfo; }
    const Uint8Array &getData() const { return _data; }
    void setData(se::Object *typedArray);
    const std::vector<IntrusivePtr<RenderingSubMesh>> &getRenderingSubMeshes() {
        initialize();
        return _renderingSubMeshes;
    }
    MorphRendering *getMorphRendering() const { return _morphRendering; }
    void setMorphRendering(MorphRendering *rendering) { _morphRendering = rendering; }
    bool isInitialized() const { return _isInitialized; }
    bool isUploaded() const { return _isUploaded; }

    // Attribute and index access: bounds-checked, nothing throws.
    using AttributeVisitor = std::function<void(const IVertexBundle &bundle, int32_t attributeIndex)>;
    void accessAttribute(int32_t primitiveIndex, const char *attributeName, const AttributeVisitor &visitor) const;
    TypedArray readAttribute(int32_t primitiveIndex, const char *attributeName) const;
    bool copyAttribute(int32_t primitiveIndex, const char *attributeName, ArrayBuffer *buffer, uint32_t stride,
                       uint32_t offset) const;
    const gfx::FormatInfo *readAttributeFormat(int32_t primitiveIndex, const char *attributeName) const;
    IndexArray readIndices(int32_t primitiveIndex) const;
    bool copyIndices(int32_t primitiveIndex, TypedArray &outputArray) const;
    static TypedArray createTypedArrayWithGFXFormat(gfx::Format format, uint32_t count);

    bool merge(Mesh *mesh, const Mat4 *worldMatrix = nullptr, bool validate = false);
    bool validateMergingMesh(Mesh *mesh) const;
    BoundsList getBoneSpaceBounds(Skeleton *skeleton);

    void updateSubMesh(int32_t primitiveIndex, const IDynamicGeometry &geometry);

private:
    void clearRenderingSubMeshes();
    void decodeForUpload(gfx::Device *device);
    void initializeDynamic(gfx::Device *device);
    void initializeStatic(gfx::Device *device);
    void createMorphRendering(gfx::Device *device);
    IntrusivePtr<gfx::Buffer> createIndexBuffer(gfx::Device *device, const ISubMesh &primitive);
    void dataChanged();
    bool mergeIntoEmpty(Mesh *mesh, const Mat4 *worldMatrix);

    IStruct _struct;
    uint32_t _hash{0};
    Uint8Array _data;
    bool _isInitialized{false};
    bool _allowDataAccess{true};
    bool _isUploaded{false};
    std::vector<IntrusivePtr<RenderingSubMesh>> _renderingSubMeshes;
    std::unordered_map<uint64_t, BoundsList> _boneSpaceBoundsCache;
    std::vector<int32_t> _jointBufferIndices;
    IntrusivePtr<MorphRendering> _morphRendering;
};

} // namespace ox
