#include <cstring>
#include <limits>

#include "base/Log.h"
#include "core/assets/Mesh.h"
#include "core/assets/MeshLayoutCheck.h"
#include "core/assets/MeshReaders.h"
#include "core/assets/MeshUtils.h"
#include "core/assets/ScriptArrays.h"
#include "gfx/base/GFXBuffer.h"

namespace ox {

namespace {

bool present(const std::optional<Float32Array> &values) { return values && values->byteLength() > 0; }

// The attributes a dynamic mesh lays out for a geometry, streams numbered in list order.
std::vector<gfx::Attribute> dynamicAttributes(const IDynamicGeometry &geometry) {
    std::vector<gfx::Attribute> attributes;
    auto add = [&](const char *name, gfx::Format format) { attributes.push_back({name, format, false, 0, false, 0}); };
    if (geometry.positions.byteLength() > 0) add("a_position", gfx::Format::RGB32F);
    if (present(geometry.normals)) add("a_normal", gfx::Format::RGB32F);
    if (present(geometry.uvs)) add("a_texCoord", gfx::Format::RG32F);
    if (present(geometry.tangents)) add("a_tangent", gfx::Format::RGBA32F);
    if (present(geometry.colors)) add("a_color", gfx::Format::RGBA32F);
    if (geometry.customAttributes) {
        for (const auto &custom : *geometry.customAttributes) attributes.push_back(custom.attr);
    }
    for (size_t i = 0; i < attributes.size(); ++i) attributes[i].stream = static_cast<uint32_t>(i);
    return attributes;
}

// The byte sources of a geometry, paired by position with its primitive's bundles.
std::vector<const Float32Array *> dynamicSources(const IDynamicGeometry &geometry) {
    std::vector<const Float32Array *> sources;
    if (geometry.positions.byteLength() > 0) sources.push_back(&geometry.positions);
    for (const auto *values : {&geometry.normals, &geometry.uvs, &geometry.tangents, &geometry.colors}) {
        if (present(*values)) sources.push_back(&**values);
    }
    if (geometry.customAttributes) {
        for (const auto &custom : *geometry.customAttributes) sources.push_back(&custom.values);
    }
    return sources;
}

bool viewFits(const Float32Array &values) {
    const ArrayBuffer *buffer = values.buffer();
    return values.byteLength() == 0 ||
           (buffer && buffer->getData() && uint64_t{values.byteOffset()} + values.byteLength() <= buffer->byteLength());
}

template <typename T>
const uint8_t *bytesOf(const TypedArrayTemp<T> &values) {
    return reinterpret_cast<const uint8_t *>(values.data());
}

} // namespace

MeshCreateInfo MeshUtils::createDynamicMeshInfo(const IDynamicGeometry &geometry,
                                                const std::optional<ICreateDynamicMeshOptions> &options) {
    const ICreateDynamicMeshOptions capacity = options.value_or(ICreateDynamicMeshOptions{});
    const auto attributes = dynamicAttributes(geometry);
    MeshCreateInfo info;
    for (const auto &attribute : attributes) {
        OX_FAIL_IF(formatInfo(attribute.format).size == 0, {},
                   "MeshUtils: dynamic attribute %s has a format of no size; no mesh is laid out",
                   attribute.name.c_str());
    }
    auto &layout = info.structInfo;
    uint64_t size = 0;
    uint32_t indexStride = 0;
    if (geometry.indices16 && geometry.indices16->byteLength() > 0) {
        indexStride = 2;
    } else if (geometry.indices32 && geometry.indices32->byteLength() > 0) {
        indexStride = 4;
    }
    for (uint32_t s = 0; s < capacity.maxSubMeshes && size <= std::numeric_limits<uint32_t>::max(); ++s) {
        MeshSubMesh primitive;
        primitive.primitiveMode = geometry.primitiveMode.value_or(gfx::PrimitiveMode::TRIANGLE_LIST);
        for (const auto &attribute : attributes) {
            const uint32_t stride = formatInfo(attribute.format).size;
            const uint64_t length = uint64_t{stride} * capacity.maxSubMeshVertices;
            MeshVertexBundle bundle;
            bundle._padding = 0;
            bundle.view = {static_cast<uint32_t>(size), static_cast<uint32_t>(length), 0, stride};
            bundle.attributes = {attribute};
            primitive.vertexBundelIndices.push_back(static_cast<uint32_t>(layout.vertexBundles.size()));
            layout.vertexBundles.push_back(std::move(bundle));
            size += length;
            if (length > std::numeric_limits<uint32_t>::max()) size = uint64_t{1} << 40;
        }
        if (indexStride != 0) {
            const uint64_t offset = (size + indexStride - 1) / indexStride * indexStride;
            const uint64_t length = uint64_t{indexStride} * capacity.maxSubMeshIndices;
            primitive.indexView = IMeshBufferView{static_cast<uint32_t>(offset), static_cast<uint32_t>(length), 0, indexStride};
            size = offset + length;
        }
        layout.primitives.push_back(std::move(primitive));
    }
    OX_FAIL_IF(size > std::numeric_limits<uint32_t>::max(), {},
               "MeshUtils: dynamic capacities (%u sub-meshes of %u vertices, %u indices) pass 4 GiB",
               capacity.maxSubMeshes, capacity.maxSubMeshVertices, capacity.maxSubMeshIndices);
    layout.dynamic = MeshDynamicStruct{};
    layout.dynamic->info = {capacity.maxSubMeshes, capacity.maxSubMeshVertices, capacity.maxSubMeshIndices};
    for (uint32_t s = 0; s < capacity.maxSubMeshes; ++s) {
        IntrusivePtr<geometry::AABB> box = new geometry::AABB();
        box->valid = false;
        layout.dynamic->bounds.push_back(box);
    }
    IntrusivePtr<ArrayBuffer> bytes = new ArrayBuffer(static_cast<uint32_t>(size));
    if (bytes->byteLength() != size) return {};
    bindBytes(info.data, bytes.get(), bytes->byteLength());
    return info;
}

Mesh *MeshUtils::createDynamicMesh(int32_t primitiveIndex, const IDynamicGeometry &geometry, Mesh *mesh,
                                   const std::optional<ICreateDynamicMeshOptions> &options) {
    MeshCreateInfo info = createDynamicMeshInfo(geometry, options);
    if (!info.structInfo.dynamic) return nullptr;
    if (!mesh) mesh = new Mesh();
    mesh->reset(std::move(info));
    mesh->initialize();
    mesh->updateSubMesh(primitiveIndex, geometry);
    return mesh;
}

void Mesh::updateSubMesh(int32_t primitiveIndex, const IDynamicGeometry &geometry) {
    if (!_struct.dynamic || static_cast<uint32_t>(primitiveIndex) >= _struct.primitives.size()) return;
    auto &primitive = _struct.primitives[primitiveIndex];
    RenderingSubMesh *subMesh = nullptr;
    for (const auto &candidate : _renderingSubMeshes) {
        if (candidate->subMeshIdx() == static_cast<uint32_t>(primitiveIndex)) subMesh = candidate.get();
    }
    uint8_t *data = _data.buffer() ? _data.buffer()->getData() : nullptr;
    const auto sources = dynamicSources(geometry);
    // Everything is checked before a byte is written: a refused update leaves the sub-mesh whole.
    auto refuse = [&](const char *why) {
        OX_LOGE("Mesh updateSubMesh %d: %s; nothing is written", primitiveIndex, why);
    };
    if (!subMesh || !data) return refuse("the mesh is not initialised");
    if (sources.size() != primitive.vertexBundelIndices.size() || sources.size() > subMesh->getVertexBuffers().size()) {
        return refuse("the geometry's attributes do not match the ones the mesh was made with");
    }
    // The layout may have been replaced since the upload: it is checked against data and buffers.
    const uint64_t end = meshcheck::dataEnd(_data);
    for (size_t k = 0; k < sources.size(); ++k) {
        const uint32_t b = primitive.vertexBundelIndices[k];
        if (b >= _struct.vertexBundles.size()) return refuse("a primitive names a missing vertex bundle");
        const auto &view = _struct.vertexBundles[b].view;
        if (!viewFits(*sources[k]) || sources[k]->byteLength() > view.length || view.stride == 0 ||
            !meshcheck::viewInside(view, end) || sources[k]->byteLength() > subMesh->getVertexBuffers()[k]->getSize()) {
            return refuse("a source passes its vertex bundle");
        }
    }
    const uint8_t *indexBytes = nullptr;
    uint32_t indexCount = 0;
    if (primitive.indexView) {
        const auto &view = *primitive.indexView;
        uint64_t length = 0;
        if (view.stride == 2 && geometry.indices16) {
            indexBytes = bytesOf(*geometry.indices16);
            length = geometry.indices16->byteLength();
            if (length > 0 && !geometry.indices16->buffer()) return refuse("the indices have no buffer");
        } else if (view.stride == 4 && geometry.indices32) {
            indexBytes = bytesOf(*geometry.indices32);
            length = geometry.indices32->byteLength();
            if (length > 0 && !geometry.indices32->buffer()) return refuse("the indices have no buffer");
        }
        if (length > view.length || !meshcheck::viewInside(view, end) ||
            (length > 0 && (!subMesh->getIndexBuffer() || length > subMesh->getIndexBuffer()->getSize()))) {
            return refuse("the indices pass the index view");
        }
        indexCount = static_cast<uint32_t>(length / view.stride);
    }
    gfx::DrawInfo draw = subMesh->getDrawInfo().value_or(gfx::DrawInfo{});
    for (size_t k = 0; k < sources.size(); ++k) {
        auto &view = _struct.vertexBundles[primitive.vertexBundelIndices[k]].view;
        const uint32_t length = sources[k]->byteLength();
        if (length > 0) {
            std::memcpy(data + view.offset, bytesOf(*sources[k]), length);
            subMesh->getVertexBuffers()[k]->update(bytesOf(*sources[k]), length);
        }
        view.count = length / view.stride;
        draw.vertexCount = view.count;
    }
    if (primitive.indexView) {
        auto &view = *primitive.indexView;
        const uint32_t length = indexCount * view.stride;
        if (length > 0 && subMesh->getIndexBuffer()) {
            std::memcpy(data + view.offset, indexBytes, length);
            subMesh->getIndexBuffer()->update(indexBytes, length);
        }
        view.count = indexCount;
        draw.indexCount = indexCount;
    }
    subMesh->setDrawInfo(draw);
    if (geometry.minPos && geometry.maxPos) {
        auto &bounds = _struct.dynamic->bounds;
        if (static_cast<uint32_t>(primitiveIndex) < bounds.size()) {
            if (!bounds[primitiveIndex]) bounds[primitiveIndex] = new geometry::AABB();
            geometry::AABB::fromPoints(*geometry.minPos, *geometry.maxPos, bounds[primitiveIndex].get());
            bounds[primitiveIndex]->valid = true;
        }
        Vec3 lo = *geometry.minPos;
        Vec3 hi = *geometry.maxPos;
        for (const auto &box : bounds) {
            if (!box || !box->valid) continue;
            Vec3 boxMin;
            Vec3 boxMax;
            box->getBoundary(&boxMin, &boxMax);
            Vec3::min(lo, boxMin, &lo);
            Vec3::max(hi, boxMax, &hi);
        }
        _struct.minPosition = lo;
        _struct.maxPosition = hi;
    }
    subMesh->invalidateGeometricInfo();
}

} // namespace ox
