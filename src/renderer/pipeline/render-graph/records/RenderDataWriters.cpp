#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"

#include <array>
#include <cstring>

#include "base/Log.h"
#include "core/ArrayBuffer.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "gfx/base/GFXInfos.h"

namespace ox::render {

namespace {

constexpr uint32_t NO_ID = 0xFFFFFFFF;

uint32_t uniformIDOf(const LayoutGraphData &layout, std::string_view name) {
    const NameLocalID *id = findName(layout.uniformIndex, name);
    return id ? id->value : NO_ID;
}

// The entry of a uniform ID, resized to size bytes (leading bytes kept, new ones zero); null for
// no ID.
PmrVector<uint8_t> *sizedEntry(RenderData &data, uint32_t id, size_t size) {
    if (id == NO_ID) return nullptr;
    auto &bytes = data.constants[id];
    bytes.resize(size, 0);
    return &bytes;
}

template <class T>
void writeValue(RenderData &data, uint32_t id, const T &value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (auto *bytes = sizedEntry(data, id, sizeof(T))) std::memcpy(bytes->data(), &value, sizeof(T));
}
template <class T>
void writeValue(RenderData &data, const LayoutGraphData &layout, std::string_view name, const T &value) {
    writeValue(data, uniformIDOf(layout, name), value);
}

void writeArraySize(RenderData &data, uint32_t id, uint32_t count, size_t stride) {
    sizedEntry(data, id, static_cast<size_t>(count) * stride);
}

// Element writes stay inside the entry the size writer made: an index at or past its end (or an
// entry never sized) is refused, so no write lands past the bytes.
template <class T>
void writeArrayElem(RenderData &data, uint32_t id, std::string_view name, const T &value, uint32_t index) {
    if (id == NO_ID) return;
    const auto it = data.constants.find(id);
    const uint64_t offset = static_cast<uint64_t>(index) * sizeof(T);
    OX_FAIL_IF(it == data.constants.end() || offset + sizeof(T) > it->second.size(), ,
               "uniform array %.*s has no element %u", static_cast<int>(name.size()), name.data(), index);
    std::memcpy(it->second.data() + offset, &value, sizeof(T));
}

using Float4 = std::array<float, 4>;
Float4 float4(const Vec4 &v) { return {v.x, v.y, v.z, v.w}; }

template <class T>
void writeObject(PmrFlatMap<uint32_t, IntrusivePtr<T>> &map, const LayoutGraphData &layout, std::string_view name,
                 T *object) {
    const NameLocalID *id = findName(layout.descriptorIndex, name);
    if (!id) return;
    map[id->value] = object;
}

} // namespace

void setMat4Impl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Mat4 &value) {
    setMat4ByID(data, uniformIDOf(layout, name), value);
}
void setMat4ArraySizeImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, uint32_t count) {
    setMat4ArraySizeByID(data, uniformIDOf(layout, name), count);
}
void setMat4ArrayElemImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Mat4 &value,
                          uint32_t index) {
    setMat4ArrayElemByID(data, uniformIDOf(layout, name), name, value, index);
}
void setQuaternionImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name,
                       const Quaternion &value) {
    const float xyzw[4] = {value.x, value.y, value.z, value.w};
    writeValue(data, layout, name, xyzw);
}
void setColorImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const gfx::Color &value) {
    const float xyzw[4] = {value.x, value.y, value.z, value.w};
    writeValue(data, layout, name, xyzw);
}
void setVec4Impl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Vec4 &value) {
    setVec4ByID(data, uniformIDOf(layout, name), value);
}
void setVec4ArraySizeImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, uint32_t count) {
    setVec4ArraySizeByID(data, uniformIDOf(layout, name), count);
}
void setVec4ArrayElemImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Vec4 &value,
                          uint32_t index) {
    setVec4ArrayElemByID(data, uniformIDOf(layout, name), name, value, index);
}
void setVec2Impl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Vec2 &value) {
    const float xy[2] = {value.x, value.y};
    writeValue(data, layout, name, xy);
}
void setFloatImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, float value) {
    writeValue(data, layout, name, value);
}
void setArrayBufferImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name,
                        const ArrayBuffer &buffer) {
    const uint32_t size = buffer.getData() ? buffer.byteLength() : 0;
    if (auto *bytes = sizedEntry(data, uniformIDOf(layout, name), size); bytes && size > 0) {
        std::memcpy(bytes->data(), buffer.getData(), size);
    }
}
void setBufferImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, gfx::Buffer *buffer) {
    writeObject(data.buffers, layout, name, buffer);
}
void setReadWriteBufferImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name,
                            gfx::Buffer *buffer) {
    writeObject(data.buffers, layout, name, buffer);
}
void setTextureImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, gfx::Texture *texture) {
    writeObject(data.textures, layout, name, texture);
}
void setReadWriteTextureImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name,
                             gfx::Texture *texture) {
    writeObject(data.textures, layout, name, texture);
}
void setSamplerImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, gfx::Sampler *sampler) {
    const NameLocalID *id = findName(layout.descriptorIndex, name);
    if (!id) return;
    data.samplers[id->value] = sampler;
}

void setMat4ByID(RenderData &data, uint32_t id, const Mat4 &value) { writeValue(data, id, value.m); }
void setVec4ByID(RenderData &data, uint32_t id, const Vec4 &value) { writeValue(data, id, float4(value)); }
void setVec4ArraySizeByID(RenderData &data, uint32_t id, uint32_t count) {
    writeArraySize(data, id, count, sizeof(Float4));
}
void setMat4ArraySizeByID(RenderData &data, uint32_t id, uint32_t count) {
    writeArraySize(data, id, count, sizeof(Mat4::m));
}
void setVec4ArrayElemByID(RenderData &data, uint32_t id, std::string_view name, const Vec4 &value, uint32_t index) {
    writeArrayElem(data, id, name, float4(value), index);
}
void setMat4ArrayElemByID(RenderData &data, uint32_t id, std::string_view name, const Mat4 &value, uint32_t index) {
    writeArrayElem(data, id, name, value.m, index);
}

} // namespace ox::render
