#include <cstring>
#include <limits>

#include "base/Log.h"
#include "core/assets/BufferBlob.h"
#include "core/assets/Mesh.h"
#include "core/assets/MeshLayoutCheck.h"
#include "core/assets/MeshReaders.h"
#include "core/assets/ScriptArrays.h"
#include "core/assets/Skeleton.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"

namespace ox {

namespace {

bool isPosition(const gfx::Attribute &a) { return a.name == "a_position"; }
bool isNormal(const gfx::Attribute &a) { return a.name == "a_normal"; }
bool isFloat3(gfx::Format f) { return f == gfx::Format::RGB32F || f == gfx::Format::RGBA32F; }

// Moves a vertex's first three floats: positions as points, normals by the rotation only.
struct VertexMover {
    const Mat4 &matrix;
    Quaternion rotation;
    void operator()(const gfx::Attribute &attribute, uint8_t *at) const {
        if (!isFloat3(attribute.format) || (!isPosition(attribute) && !isNormal(attribute))) return;
        float xyz[3];
        std::memcpy(xyz, at, sizeof(xyz));
        Vec3 v{xyz[0], xyz[1], xyz[2]};
        if (isPosition(attribute)) {
            v.transformMat4(v, matrix);
        } else {
            v.transformQuat(rotation);
        }
        xyz[0] = v.x;
        xyz[1] = v.y;
        xyz[2] = v.z;
        std::memcpy(at, xyz, sizeof(xyz));
    }
};

// A matrix can only move positions and normals held as three or four 32-bit floats.
bool movable(const MeshStruct &layout) {
    for (const auto &bundle : layout.vertexBundles) {
        for (const auto &attribute : bundle.attributes) {
            if ((isPosition(attribute) || isNormal(attribute)) && !isFloat3(attribute.format)) return false;
        }
    }
    return true;
}

bool hasBytes(const Mesh &mesh, const char *which) {
    if (mesh.getData().buffer() &&
        meshcheck::checkPlainLayout(mesh.getStruct(), meshcheck::dataEnd(mesh.getData()), "merge")) {
        return true;
    }
    OX_LOGE("Mesh merge: the %s mesh has no readable data; nothing changes", which);
    return false;
}

void boxBounds(const Vec3 &minPos, const Vec3 &maxPos, const Mat4 *matrix, Vec3 *outMin, Vec3 *outMax) {
    if (!matrix) {
        *outMin = minPos;
        *outMax = maxPos;
        return;
    }
    geometry::AABB box;
    geometry::AABB::fromPoints(minPos, maxPos, &box);
    box.transform(*matrix, &box);
    *outMin = box.center - box.halfExtents;
    *outMax = box.center + box.halfExtents;
}

uint32_t indexAt(const uint8_t *indices, uint32_t stride, uint32_t i) {
    if (stride == 1) return indices[i];
    if (stride == 2) {
        uint16_t value = 0;
        std::memcpy(&value, indices + size_t{i} * 2, 2);
        return value;
    }
    uint32_t value = 0;
    std::memcpy(&value, indices + size_t{i} * 4, 4);
    return value;
}

uint32_t largestVertexCount(const MeshStruct &layout, const MeshSubMesh &primitive) {
    uint32_t largest = 0;
    for (uint32_t b : primitive.vertexBundelIndices) largest = std::max(largest, layout.vertexBundles[b].view.count);
    return largest;
}

uint32_t attributeOffset(const MeshVertexBundle &bundle, size_t index) {
    uint32_t offset = 0;
    for (size_t k = 0; k < index; ++k) offset += formatInfo(bundle.attributes[k].format).size;
    return offset;
}

// The other mesh's vertices appended to this one's, attribute by attribute (by name and format;
// attributes only the other has are dropped), moved by the matrix when there is one.
void appendVertices(const MeshVertexBundle &d, const uint8_t *srcBytes, const MeshVertexBundle &s,
                    const std::optional<VertexMover> &mover, uint8_t *appended) {
    const uint32_t stride = d.view.stride;
    for (size_t a = 0; a < d.attributes.size() && s.view.count > 0; ++a) {
        const auto &attribute = d.attributes[a];
        size_t match = 0;
        while (match < s.attributes.size() &&
               (s.attributes[match].name != attribute.name || s.attributes[match].format != attribute.format)) {
            ++match;
        }
        if (match == s.attributes.size()) continue;
        const uint32_t size = formatInfo(attribute.format).size;
        const uint32_t to = attributeOffset(d, a);
        const uint32_t from = attributeOffset(s, match);
        for (uint32_t v = 0; v < s.view.count; ++v) {
            uint8_t *at = appended + size_t{v} * stride + to;
            std::memcpy(at, srcBytes + s.view.offset + size_t{v} * s.view.stride + from, size);
            if (mover) (*mover)(attribute, at);
        }
    }
}

// This primitive's indices, then the other's shifted past this one's vertices, written in the
// narrowest width that holds the largest.
void appendMergedIndices(const MeshStruct &dst, const MeshSubMesh &d, const uint8_t *dstBytes, const MeshSubMesh &s,
                         const uint8_t *srcBytes, BufferBlob &blob, MeshSubMesh &primitive) {
    const uint32_t base = largestVertexCount(dst, d);
    std::vector<uint32_t> values;
    values.reserve(size_t{d.indexView->count} + s.indexView->count);
    for (uint32_t k = 0; k < d.indexView->count; ++k) {
        values.push_back(indexAt(dstBytes + d.indexView->offset, d.indexView->stride, k));
    }
    for (uint32_t k = 0; k < s.indexView->count; ++k) {
        values.push_back(base + indexAt(srcBytes + s.indexView->offset, s.indexView->stride, k));
    }
    // The width follows the largest index, not the count: a few indices may name far vertices.
    uint32_t largest = 0;
    for (uint32_t value : values) largest = std::max(largest, value);
    const uint32_t width = largest <= std::numeric_limits<uint16_t>::max() ? 2 : 4;
    std::vector<uint8_t> bytes(values.size() * width);
    for (size_t k = 0; k < values.size(); ++k) {
        if (width == 2) {
            const auto narrow = static_cast<uint16_t>(values[k]);
            std::memcpy(bytes.data() + k * 2, &narrow, 2);
        } else {
            std::memcpy(bytes.data() + k * 4, &values[k], 4);
        }
    }
    blob.setNextAlignment(width);
    primitive.indexView = IMeshBufferView{static_cast<uint32_t>(blob.getLength()), static_cast<uint32_t>(bytes.size()),
                                          static_cast<uint32_t>(values.size()), width};
    blob.addBuffer(std::move(bytes));
}

} // namespace

bool Mesh::validateMergingMesh(Mesh *mesh) const {
    if (!mesh) return false;
    const auto &a = _struct;
    const auto &b = mesh->_struct;
    if (a.dynamic || b.dynamic) return false;
    if (a.vertexBundles.size() != b.vertexBundles.size() || a.primitives.size() != b.primitives.size()) return false;
    for (size_t i = 0; i < a.vertexBundles.size(); ++i) {
        const auto &x = a.vertexBundles[i].attributes;
        const auto &y = b.vertexBundles[i].attributes;
        if (x.size() != y.size()) return false;
        for (size_t j = 0; j < x.size(); ++j) {
            if (x[j].format != y[j].format) return false;
        }
    }
    for (size_t i = 0; i < a.primitives.size(); ++i) {
        const auto &x = a.primitives[i];
        const auto &y = b.primitives[i];
        if (x.vertexBundelIndices != y.vertexBundelIndices || x.primitiveMode != y.primitiveMode ||
            x.indexView.has_value() != y.indexView.has_value()) {
            return false;
        }
    }
    return true;
}

bool Mesh::mergeIntoEmpty(Mesh *mesh, const Mat4 *worldMatrix) {
    if (!hasBytes(*mesh, "other")) return false;
    ICreateInfo info;
    info.structInfo = mesh->_struct;
    const Uint8Array &source = mesh->_data;
    IntrusivePtr<ArrayBuffer> copy = new ArrayBuffer(source.buffer()->getData(), source.buffer()->byteLength());
    if (!bindScriptView(info.data, se::Object::TypedArrayType::UINT8, copy.get(), source.byteOffset(), source.byteLength())) {
        return false;
    }
    // Views count from the buffer's first byte: the copy keeps the whole buffer so they stay valid.
    if (worldMatrix) {
        auto &layout = info.structInfo;
        if (layout.minPosition && layout.maxPosition) {
            boxBounds(*layout.minPosition, *layout.maxPosition, worldMatrix, &*layout.minPosition, &*layout.maxPosition);
        }
        VertexMover mover{*worldMatrix, {}};
        worldMatrix->getRotation(&mover.rotation);
        for (const auto &bundle : layout.vertexBundles) {
            for (size_t k = 0; k < bundle.attributes.size(); ++k) {
                const uint32_t offset = attributeOffset(bundle, k);
                for (uint32_t v = 0; v < bundle.view.count; ++v) {
                    mover(bundle.attributes[k], copy->getData() + bundle.view.offset + size_t{v} * bundle.view.stride + offset);
                }
            }
        }
    }
    reset(std::move(info));
    initialize();
    return true;
}

bool Mesh::merge(Mesh *mesh, const Mat4 *worldMatrix, bool validate) {
    if (!mesh || (validate && !validateMergingMesh(mesh))) return false;
    OX_FAIL_IF(worldMatrix && !movable(mesh->_struct), false,
               "Mesh merge: a matrix needs float positions and normals; nothing changes");
    if (!_isInitialized) return mergeIntoEmpty(mesh, worldMatrix);
    const auto &dst = _struct;
    const auto &src = mesh->_struct;
    OX_FAIL_IF(dst.vertexBundles.size() != src.vertexBundles.size() || dst.primitives.size() != src.primitives.size(), false,
               "Mesh merge: the meshes have different bundle or primitive counts; nothing changes");
    if (!hasBytes(*this, "merged-into") || !hasBytes(*mesh, "other")) return false;
    std::optional<VertexMover> mover;
    if (worldMatrix) {
        mover.emplace(VertexMover{*worldMatrix, {}});
        worldMatrix->getRotation(&mover->rotation);
    }
    const uint8_t *dstBytes = _data.buffer()->getData();
    const uint8_t *srcBytes = mesh->_data.buffer()->getData();
    ICreateInfo merged;
    BufferBlob blob;
    for (size_t i = 0; i < dst.vertexBundles.size(); ++i) {
        const auto &d = dst.vertexBundles[i];
        const auto &s = src.vertexBundles[i];
        const uint32_t stride = d.view.stride;
        const uint64_t count = uint64_t{d.view.count} + s.view.count;
        // An empty bundle's layout is not checked against its stride, but appended vertices use it.
        OX_FAIL_IF(meshcheck::vertexSize(d) > stride, false,
                   "Mesh merge: bundle %zu has vertices larger than its stride; nothing changes", i);
        OX_FAIL_IF(count * stride > std::numeric_limits<uint32_t>::max(), false,
                   "Mesh merge: %llu vertices do not fit one buffer; nothing changes",
                   static_cast<unsigned long long>(count));
        std::vector<uint8_t> bytes(count * stride);
        const size_t dstLength = size_t{d.view.count} * stride;
        if (dstLength > 0) std::memcpy(bytes.data(), dstBytes + d.view.offset, dstLength);
        appendVertices(d, srcBytes, s, mover, bytes.data() + dstLength);
        MeshVertexBundle bundle;
        bundle.attributes = d.attributes;
        bundle.view = {static_cast<uint32_t>(blob.getLength()), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(count), stride};
        blob.addBuffer(std::move(bytes));
        merged.structInfo.vertexBundles.push_back(std::move(bundle));
    }
    for (size_t i = 0; i < dst.primitives.size(); ++i) {
        const auto &d = dst.primitives[i];
        const auto &s = src.primitives[i];
        MeshSubMesh primitive;
        primitive.primitiveMode = d.primitiveMode;
        primitive.vertexBundelIndices = d.vertexBundelIndices;
        if (d.indexView && s.indexView) appendMergedIndices(dst, d, dstBytes, s, srcBytes, blob, primitive);
        merged.structInfo.primitives.push_back(std::move(primitive));
    }
    merged.structInfo.minPosition = dst.minPosition;
    merged.structInfo.maxPosition = dst.maxPosition;
    if (dst.minPosition && dst.maxPosition && src.minPosition && src.maxPosition) {
        Vec3 otherMin;
        Vec3 otherMax;
        boxBounds(*src.minPosition, *src.maxPosition, worldMatrix, &otherMin, &otherMax);
        Vec3::min(*merged.structInfo.minPosition, otherMin, &*merged.structInfo.minPosition);
        Vec3::max(*merged.structInfo.maxPosition, otherMax, &*merged.structInfo.maxPosition);
    }
    ArrayBuffer *combined = blob.getCombined();
    if (!combined) return false;
    const bool bound = bindBytes(merged.data, combined, combined->byteLength());
    combined->release();
    if (!bound) return false;
    reset(std::move(merged));
    initialize();
    return true;
}

Mesh::BoundsList Mesh::getBoneSpaceBounds(Skeleton *skeleton) {
    if (!skeleton) return {};
    const uint64_t key = skeleton->getHash();
    if (const auto found = _boneSpaceBoundsCache.find(key); found != _boneSpaceBoundsCache.end()) return found->second;
    const auto &bindposes = skeleton->getBindposes();
    const float inf = std::numeric_limits<float>::infinity();
    BoundsList bounds;
    std::vector<bool> reached(bindposes.size(), false);
    for (size_t j = 0; j < bindposes.size(); ++j) bounds.emplace_back(new geometry::AABB(inf, inf, inf, -inf, -inf, -inf));
    for (size_t p = 0; p < _struct.primitives.size(); ++p) {
        const auto primitiveIndex = static_cast<int32_t>(p);
        const TypedArray joints = readAttribute(primitiveIndex, "a_joints");
        const TypedArray weights = readAttribute(primitiveIndex, "a_weights");
        const TypedArray positions = readAttribute(primitiveIndex, "a_position");
        const auto *xyz = std::get_if<Float32Array>(&positions);
        if (joints.index() == 0 || weights.index() == 0 || !xyz) continue;
        const uint32_t n = std::min({getTypedArrayLength(joints) / 4, getTypedArrayLength(weights) / 4, xyz->length() / 3});
        auto number = [](const TypedArray &array, uint32_t i) {
            return std::visit(
                [i](const auto &view) -> double {
                    if constexpr (std::is_same_v<std::decay_t<decltype(view)>, std::monostate>) {
                        return 0;
                    } else {
                        return static_cast<double>(view.data()[i]);
                    }
                },
                array);
        };
        for (uint32_t v = 0; v < n; ++v) {
            const Vec3 position{xyz->data()[3 * v], xyz->data()[3 * v + 1], xyz->data()[3 * v + 2]};
            for (uint32_t k = 0; k < 4; ++k) {
                const double joint = number(joints, 4 * v + k);
                const double weight = number(weights, 4 * v + k);
                if (!(std::abs(weight) >= 1.1920929e-7) || !(joint > -1.0) || joint >= static_cast<double>(bindposes.size())) {
                    continue;
                }
                const auto j = static_cast<size_t>(joint);
                Vec3 moved;
                Vec3::transformMat4(position, bindposes[j], &moved);
                reached[j] = true;
                Vec3::min(bounds[j]->center, moved, &bounds[j]->center);
                Vec3::max(bounds[j]->halfExtents, moved, &bounds[j]->halfExtents);
            }
        }
    }
    for (size_t j = 0; j < bounds.size(); ++j) {
        if (!reached[j]) {
            bounds[j] = nullptr;
            continue;
        }
        const Vec3 lo = bounds[j]->center;
        const Vec3 hi = bounds[j]->halfExtents;
        geometry::AABB::fromPoints(lo, hi, bounds[j].get());
    }
    _boneSpaceBoundsCache[key] = bounds;
    return bounds;
}

} // namespace ox
