#include <cstring>
#include <limits>

#include "base/Log.h"
#include "core/assets/Mesh.h"
#include "core/assets/MeshLayoutCheck.h"
#include "core/assets/MeshReaders.h"
#include "core/assets/ScriptArrays.h"

namespace ox {

namespace {

using ArrayType = se::Object::TypedArrayType;

uint32_t attributeOffset(const MeshVertexBundle &bundle, int32_t attributeIndex) {
    uint32_t offset = 0;
    for (int32_t k = 0; k < attributeIndex; ++k) offset += formatInfo(bundle.attributes[k].format).size;
    return offset;
}

// Whether every vertex of the bundle holds the attribute inside the data; logs once when not.
bool attributeReadable(const MeshVertexBundle &bundle, int32_t attributeIndex, const Uint8Array &data) {
    const auto &view = bundle.view;
    const uint64_t inVertex = uint64_t{attributeOffset(bundle, attributeIndex)} +
                              formatInfo(bundle.attributes[attributeIndex].format).size;
    const bool fits = view.count == 0 || (inVertex <= view.stride && meshcheck::viewInside(view, meshcheck::dataEnd(data)) &&
                                          uint64_t{view.count} * view.stride <= view.length);
    OX_FAIL_IF(!fits, false, "Mesh: attribute %s lies outside the mesh data", bundle.attributes[attributeIndex].name.c_str());
    return true;
}

template <typename T>
TypedArray newArray(ArrayType type, uint32_t count) {
    const uint64_t bytes = uint64_t{count} * sizeof(T);
    OX_FAIL_IF(bytes > std::numeric_limits<uint32_t>::max(), {},
               "Mesh: a typed array of %u elements is too large", count);
    IntrusivePtr<ArrayBuffer> buffer = new ArrayBuffer(static_cast<uint32_t>(bytes));
    TypedArrayTemp<T> array;
    if (buffer->byteLength() != bytes || !bindScriptView(array, type, buffer.get(), 0, static_cast<uint32_t>(bytes))) {
        return {};
    }
    return TypedArray{std::move(array)};
}

} // namespace

void Mesh::accessAttribute(int32_t primitiveIndex, const char *attributeName, const AttributeVisitor &visitor) const {
    if (!attributeName || static_cast<uint32_t>(primitiveIndex) >= _struct.primitives.size()) return;
    const size_t nameLength = std::strlen(attributeName);
    for (uint32_t b : _struct.primitives[primitiveIndex].vertexBundelIndices) {
        if (b >= _struct.vertexBundles.size()) return;
        const auto &bundle = _struct.vertexBundles[b];
        for (size_t k = 0; k < bundle.attributes.size(); ++k) {
            const auto &name = bundle.attributes[k].name;
            if (name.size() == nameLength && std::memcmp(name.data(), attributeName, nameLength) == 0) {
                visitor(bundle, static_cast<int32_t>(k));
                return;
            }
        }
    }
}

TypedArray Mesh::readAttribute(int32_t primitiveIndex, const char *attributeName) const {
    TypedArray result;
    accessAttribute(primitiveIndex, attributeName, [&](const IVertexBundle &bundle, int32_t index) {
        const auto &view = bundle.view;
        if (view.count == 0 || !attributeReadable(bundle, index, _data)) return;
        const gfx::Format format = bundle.attributes[index].format;
        const uint32_t components = formatInfo(format).count;
        const DataView input(_data.buffer(), view.offset + attributeOffset(bundle, index));
        const MeshReader reader = getReader(input, format);
        if (!reader) return;
        const uint64_t elements = uint64_t{components} * view.count;
        if (elements > std::numeric_limits<uint32_t>::max()) return;
        result = createTypedArrayWithGFXFormat(format, static_cast<uint32_t>(elements));
        const uint32_t width = getTypedArrayBytesPerElement(result);
        for (uint32_t v = 0; v < view.count; ++v) {
            for (uint32_t c = 0; c < components; ++c) {
                setTypedArrayValue(result, v * components + c, reader(v * view.stride + c * width));
            }
        }
    });
    return result;
}

bool Mesh::copyAttribute(int32_t primitiveIndex, const char *attributeName, ArrayBuffer *buffer, uint32_t stride,
                         uint32_t offset) const {
    bool result = false;
    accessAttribute(primitiveIndex, attributeName, [&](const IVertexBundle &bundle, int32_t index) {
        const auto &view = bundle.view;
        if (view.count == 0) {
            result = true;
            return;
        }
        if (!buffer || !attributeReadable(bundle, index, _data)) return;
        const gfx::Format format = bundle.attributes[index].format;
        const uint64_t targetEnd = offset + uint64_t{view.count - 1} * stride + formatInfo(format).size;
        OX_FAIL_IF(targetEnd > buffer->byteLength(), ,
                   "Mesh: copyAttribute needs %llu bytes, the target has %u",
                   static_cast<unsigned long long>(targetEnd), buffer->byteLength());
        const DataView input(_data.buffer(), view.offset + attributeOffset(bundle, index));
        DataView output(buffer, offset);
        const MeshReader reader = getReader(input, format);
        const MeshWriter writer = getWriter(output, format);
        if (!reader || !writer) return;
        const uint32_t components = formatInfo(format).count;
        const uint32_t width = componentWidth(format);
        for (uint32_t v = 0; v < view.count; ++v) {
            for (uint32_t c = 0; c < components; ++c) writer(v * stride + c * width, reader(v * view.stride + c * width));
        }
        result = true;
    });
    return result;
}

const gfx::FormatInfo *Mesh::readAttributeFormat(int32_t primitiveIndex, const char *attributeName) const {
    const gfx::FormatInfo *result = nullptr;
    accessAttribute(primitiveIndex, attributeName, [&](const IVertexBundle &bundle, int32_t index) {
        result = &formatInfo(bundle.attributes[index].format);
    });
    return result;
}

IndexArray Mesh::readIndices(int32_t primitiveIndex) const {
    if (static_cast<uint32_t>(primitiveIndex) >= _struct.primitives.size()) return {};
    const auto &indexView = _struct.primitives[primitiveIndex].indexView;
    if (!indexView || !_data.buffer()) return {};
    const uint64_t width = indexView->stride == 1 ? 1 : indexView->stride == 2 ? 2 : 4;
    const uint64_t length = width * indexView->count;
    OX_FAIL_IF(indexView->offset + length > meshcheck::dataEnd(_data), {},
               "Mesh: the indices of primitive %d lie outside the mesh data", primitiveIndex);
    const auto bytes = static_cast<uint32_t>(length);
    auto bind = [&](auto array, ArrayType type) -> IndexArray {
        if (!bindScriptView(array, type, _data.buffer(), indexView->offset, bytes)) return {};
        return IndexArray{std::move(array)};
    };
    if (width == 1) return bind(Uint8Array{}, ArrayType::UINT8);
    if (width == 2) return bind(Uint16Array{}, ArrayType::UINT16);
    return bind(Uint32Array{}, ArrayType::UINT32);
}

bool Mesh::copyIndices(int32_t primitiveIndex, TypedArray &outputArray) const {
    if (static_cast<uint32_t>(primitiveIndex) >= _struct.primitives.size()) return false;
    const auto &indexView = _struct.primitives[primitiveIndex].indexView;
    if (!indexView || !_data.buffer()) return false;
    if (std::holds_alternative<std::monostate>(outputArray)) return true;
    const gfx::Format format = indexView->stride == 1   ? gfx::Format::R8UI
                               : indexView->stride == 2 ? gfx::Format::R16UI
                                                        : gfx::Format::R32UI;
    const uint32_t size = formatInfo(format).size;
    OX_FAIL_IF(indexView->offset + uint64_t{size} * indexView->count > meshcheck::dataEnd(_data) ||
               getTypedArrayLength(outputArray) < indexView->count, false,
               "Mesh: copyIndices of primitive %d does not fit the data or the target", primitiveIndex);
    const DataView input(_data.buffer());
    const MeshReader reader = getReader(input, format);
    for (uint32_t i = 0; i < indexView->count; ++i) {
        setTypedArrayValue(outputArray, i, reader(indexView->offset + i * size));
    }
    return true;
}

TypedArray Mesh::createTypedArrayWithGFXFormat(gfx::Format format, uint32_t count) {
    const auto &info = formatInfo(format);
    const uint32_t w = componentWidth(format);
    switch (info.type) {
        case gfx::FormatType::UNORM:
        case gfx::FormatType::UINT:
            if (w == 1) return newArray<uint8_t>(ArrayType::UINT8, count);
            if (w == 2) return newArray<uint16_t>(ArrayType::UINT16, count);
            if (w == 4) return newArray<uint32_t>(ArrayType::UINT32, count);
            break;
        case gfx::FormatType::SNORM:
        case gfx::FormatType::INT:
            if (w == 1) return newArray<int8_t>(ArrayType::INT8, count);
            if (w == 2) return newArray<int16_t>(ArrayType::INT16, count);
            if (w == 4) return newArray<int32_t>(ArrayType::INT32, count);
            break;
        case gfx::FormatType::FLOAT:
            if (w == 2) return newArray<uint16_t>(ArrayType::UINT16, count);
            break;
        default: break;
    }
    return newArray<float>(ArrayType::FLOAT32, count);
}

} // namespace ox
