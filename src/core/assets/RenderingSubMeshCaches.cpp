#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "core/assets/MapBuffer.h"
#include "core/assets/Mesh.h"
#include "core/assets/MeshLayoutCheck.h"
#include "core/assets/MeshReaders.h"
#include "core/assets/RenderingSubMesh.h"
#include "core/assets/ScriptArrays.h"
#include "math/Utils.h"
#include "gfx/base/GFXDevice.h"

namespace ox {

namespace {

const IGeometricInfo &emptyGeometricInfo() {
    static const IGeometricInfo empty;
    return empty;
}

// Floats of a position array: copied as they are, or widened from half floats, keeping the first
// `keep` of every `step` components.
Float32Array positionFloats(const TypedArray &read, gfx::Format format) {
    const bool halves = format == gfx::Format::RG16F || format == gfx::Format::RGB16F || format == gfx::Format::RGBA16F;
    const uint32_t step = (format == gfx::Format::RGBA16F || format == gfx::Format::RGBA32F) ? 4 : 0;
    if (halves != std::holds_alternative<Uint16Array>(read) || (!halves && !std::holds_alternative<Float32Array>(read))) {
        return {};
    }
    if (!halves && step == 0) {
        Float32Array same;
        same.setScriptObject(std::get<Float32Array>(read).getScriptObject());
        return same;
    }
    const uint32_t length = getTypedArrayLength(read);
    const uint32_t count = step == 0 ? length : length / step * 3;
    TypedArray made = Mesh::createTypedArrayWithGFXFormat(gfx::Format::R32F, count);
    auto *out = std::get_if<Float32Array>(&made);
    if (!out || out->length() != count) return {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t from = step == 0 ? i : i / 3 * step + i % 3;
        out->data()[i] = halves ? mathutils::halfToFloat(std::get<Uint16Array>(read).data()[from])
                                : std::get<Float32Array>(read).data()[from];
    }
    return std::move(*out);
}

uint32_t indexOf(const IBArray &indices, uint32_t n) {
    return std::visit(
        [n](const auto &view) -> uint32_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(view)>, std::monostate>) {
                return 0;
            } else {
                return n < view.length() ? static_cast<uint32_t>(view.data()[n]) : 0;
            }
        },
        indices);
}

} // namespace

const IGeometricInfo &RenderingSubMesh::getGeometricInfo() {
    if (_geometricInfo) return *_geometricInfo;
    if (!_mesh || !_subMeshIdx) return emptyGeometricInfo();
    const auto found = std::find_if(_attributes.begin(), _attributes.end(),
                                    [](const gfx::Attribute &a) { return a.name == "a_position"; });
    if (found == _attributes.end()) return emptyGeometricInfo();
    const auto index = static_cast<int32_t>(*_subMeshIdx);
    Float32Array positions = positionFloats(_mesh->readAttribute(index, "a_position"), found->format);
    if (!positions.buffer()) return emptyGeometricInfo();
    const uint32_t count = formatInfo(found->format).count;
    const uint32_t step = count == 2 ? 2 : 3;
    BoundingBox box;
    const float *p = positions.data();
    const uint32_t vertices = positions.length() / step;
    for (uint32_t v = 0; v < vertices; ++v) {
        const Vec3 point{p[v * step], p[v * step + 1], step == 3 ? p[v * step + 2] : 0.0F};
        if (v == 0) {
            box.min = point;
            box.max = point;
        }
        Vec3::min(box.min, point, &box.min);
        Vec3::max(box.max, point, &box.max);
    }
    _geometricInfo.emplace();
    _geometricInfo->positions = std::move(positions);
    _geometricInfo->indices = _mesh->readIndices(index);
    _geometricInfo->boundingBox = box;
    return *_geometricInfo;
}

void RenderingSubMesh::genFlatBuffers() {
    if (!_flatBuffers.empty() || !_mesh || !_subMeshIdx) return;
    const auto &layout = _mesh->getStruct();
    const Uint8Array &data = _mesh->getData();
    if (*_subMeshIdx >= layout.primitives.size() || !data.buffer()) return;
    if (!meshcheck::checkPlainLayout(layout, meshcheck::dataEnd(data), "flat buffers")) return;
    const auto &primitive = layout.primitives[*_subMeshIdx];
    const bool indexed = primitive.indexView.has_value();
    const uint32_t indexCount = indexed ? primitive.indexView->count : 0;
    const IBArray indices = indexed ? _mesh->readIndices(static_cast<int32_t>(*_subMeshIdx)) : IBArray{};
    const uint8_t *bytes = data.buffer()->getData();
    for (uint32_t b : primitive.vertexBundelIndices) {
        const auto &view = layout.vertexBundles[b].view;
        const uint32_t count = indexed ? indexCount : view.count;
        const uint64_t size = indexed ? uint64_t{view.stride} * indexCount : view.length;
        IntrusivePtr<ArrayBuffer> flat = new ArrayBuffer(static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
        OX_FAIL_IF(flat->byteLength() != size, ,
                   "RenderingSubMesh: no flat buffer of %llu bytes", static_cast<unsigned long long>(size));
        if (!indexed && size > 0) std::memcpy(flat->getData(), bytes + view.offset, view.length);
        bool skipped = false;
        for (uint32_t n = 0; indexed && view.stride != 0 && n < indexCount; ++n) {
            const uint32_t vertex = indexOf(indices, n);
            // Vertices the bundle does not hold stay zero rather than read foreign bytes.
            if (vertex >= view.count) {
                skipped = true;
                continue;
            }
            std::memcpy(flat->getData() + size_t{n} * view.stride, bytes + view.offset + size_t{vertex} * view.stride,
                        view.stride);
        }
        if (skipped) OX_LOGE("RenderingSubMesh: indices past the vertices of bundle %u are left zero", b);
        IFlatBuffer entry;
        entry.stride = view.stride;
        entry.count = count;
        bindBytes(entry.buffer, flat.get(), flat->byteLength());
        _flatBuffers.push_back(std::move(entry));
    }
}

const std::vector<IntrusivePtr<gfx::Buffer>> &RenderingSubMesh::getJointMappedBuffers() {
    if (!_jointMappedBuffers.empty()) return _jointMappedBuffers;
    const MeshStruct *layout = _mesh ? &_mesh->getStruct() : nullptr;
    const MeshSubMesh *primitive =
        layout && _subMeshIdx && *_subMeshIdx < layout->primitives.size() ? &layout->primitives[*_subMeshIdx] : nullptr;
    const std::vector<uint32_t> *joints = nullptr;
    if (primitive && layout->jointMaps && primitive->jointMapIndex && *primitive->jointMapIndex < layout->jointMaps->size()) {
        joints = &(*layout->jointMaps)[*primitive->jointMapIndex];
    }
    if (!joints || joints->empty() || !_mesh->getData().buffer() ||
        !meshcheck::checkPlainLayout(*layout, meshcheck::dataEnd(_mesh->getData()), "joint mapping")) {
        _jointMappedBuffers = _vertexBuffers;
        return _jointMappedBuffers;
    }
    const Uint8Array &data = _mesh->getData();
    gfx::Device *device = gfx::Device::getInstance();
    const auto remap = [joints](const MapBufferValue &value, uint32_t, const DataView &) -> MapBufferValue {
        const int32_t *joint = std::get_if<int32_t>(&value);
        if (!joint) return int32_t{-1};
        const auto at = std::find(joints->begin(), joints->end(), static_cast<uint32_t>(*joint));
        return at == joints->end() ? int32_t{-1} : static_cast<int32_t>(at - joints->begin());
    };
    for (size_t i = 0; i < primitive->vertexBundelIndices.size(); ++i) {
        const auto &bundle = layout->vertexBundles[primitive->vertexBundelIndices[i]];
        uint32_t jointOffset = 0;
        const gfx::Attribute *jointAttribute = nullptr;
        for (const auto &attribute : bundle.attributes) {
            if (attribute.name == "a_joints") {
                jointAttribute = &attribute;
                break;
            }
            jointOffset += formatInfo(attribute.format).size;
        }
        if (!jointAttribute || jointAttribute->format == gfx::Format::UNKNOWN || !device) {
            if (i < _vertexBuffers.size()) _jointMappedBuffers.push_back(_vertexBuffers[i]);
            continue;
        }
        IntrusivePtr<ArrayBuffer> copy = new ArrayBuffer(data.buffer()->getData() + bundle.view.offset, bundle.view.length);
        DataView view(copy.get());
        mapBuffer(view, remap, jointAttribute->format, jointOffset, bundle.view.length, bundle.view.stride, &view);
        IntrusivePtr<gfx::Buffer> buffer = device->createBuffer(
            gfx::BufferInfo{gfx::BufferUsageBit::VERTEX | gfx::BufferUsageBit::TRANSFER_DST, gfx::MemoryUsageBit::DEVICE,
                            bundle.view.length, bundle.view.stride, gfx::BufferFlagBit::NONE});
        if (bundle.view.length > 0) buffer->update(copy->getData(), buffer->getSize());
        _jointMappedBufferIndices.push_back(static_cast<uint32_t>(_jointMappedBuffers.size()));
        _jointMappedBuffers.push_back(buffer);
    }
    if (_vertexIdChannel) {
        if (gfx::Buffer *ids = allocVertexIdBuffer(device)) _jointMappedBuffers.emplace_back(ids);
    }
    return _jointMappedBuffers;
}

} // namespace ox
