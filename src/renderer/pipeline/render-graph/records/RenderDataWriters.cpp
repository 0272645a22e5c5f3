#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"

#include <array>
#include <cstring>

#include "base/Log.h"
#include "core/ArrayBuffer.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec2.h"
#include "math/Vec4.h"
#include "renderer/gfx-base/GFXInfos.h"

namespace ox::render {

namespace {

// The entry of a uniform name, resized to size bytes (leading bytes kept, new ones zero); null
// when the layout does not know the name.
PmrVector<uint8_t> *sizedEntry(RenderData &data, const LayoutGraphData &layout, std::string_view name, size_t size) {
    const NameLocalID *id = findName(layout.uniformIndex, name);
    if (!id) return nullptr;
    auto &bytes = data.constants[id->value];
    bytes.resize(size, 0);
    return &bytes;
}

template <class T>
void writeValue(RenderData &data, const LayoutGraphData &layout, std::string_view name, const T &value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (auto *bytes = sizedEntry(data, layout, name, sizeof(T))) std::memcpy(bytes->data(), &value, sizeof(T));
}

void writeArraySize(RenderData &data, const LayoutGraphData &layout, std::string_view name, uint32_t count,
                    size_t stride) {
    sizedEntry(data, layout, name, static_cast<size_t>(count) * stride);
}

// Element writes stay inside the entry the size writer made: an index at or past its end (or an
// entry never sized) is refused, so no write lands past the bytes.
template <class T>
void writeArrayElem(RenderData &data, const LayoutGraphData &layout, std::string_view name, const T &value,
                    uint32_t index) {
    const NameLocalID *id = findName(layout.uniformIndex, name);
    if (!id) return;
    const auto it = data.constants.find(id->value);
    const uint64_t offset = static_cast<uint64_t>(index) * sizeof(T);
    OX_FAIL_IF(it == data.constants.end() || offset + sizeof(T) > it->second.size(), ,
               "uniform array %.*s has no element %u", static_cast<int>(name.size()), name.data(), index);
    std::memcpy(it->second.data() + offset, &value, sizeof(T));
}

template <class T>
void writeObject(PmrFlatMap<uint32_t, IntrusivePtr<T>> &map, const LayoutGraphData &layout, std::string_view name,
                 T *object) {
    const NameLocalID *id = findName(layout.descriptorIndex, name);
    if (!id) return;
    map[id->value] = object;
}

} // namespace

void setMat4Impl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Mat4 &value) {
    writeValue(data, layout, name, value.m);
}
void setMat4ArraySizeImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, uint32_t count) {
    writeArraySize(data, layout, name, count, sizeof(Mat4::m));
}
void setMat4ArrayElemImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Mat4 &value,
                          uint32_t index) {
    writeArrayElem(data, layout, name, value.m, index);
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
    const float xyzw[4] = {value.x, value.y, value.z, value.w};
    writeValue(data, layout, name, xyzw);
}
void setVec4ArraySizeImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, uint32_t count) {
    writeArraySize(data, layout, name, count, 4 * sizeof(float));
}
void setVec4ArrayElemImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Vec4 &value,
                          uint32_t index) {
    using Float4 = std::array<float, 4>;
    writeArrayElem(data, layout, name, Float4{value.x, value.y, value.z, value.w}, index);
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
    if (auto *bytes = sizedEntry(data, layout, name, size); bytes && size > 0) {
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

} // namespace ox::render
