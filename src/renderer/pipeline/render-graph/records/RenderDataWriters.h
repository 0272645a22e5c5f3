#pragma once

// The only way values reach a RenderData: each writer resolves the name through the layout
// graph (uniform members for values, descriptors for buffers, textures and samplers) and stores
// the value's bytes, or the object, under the ID. Unknown names change nothing.

#include <cstdint>
#include <string_view>

#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderData.h"

namespace ox {
class ArrayBuffer;
class Mat4;
class Quaternion;
class Vec2;
class Vec4;
namespace gfx {
struct Color;
class Sampler;
} // namespace gfx
} // namespace ox

namespace ox::render {

void setMat4Impl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Mat4 &value);
void setMat4ArraySizeImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, uint32_t count);
void setMat4ArrayElemImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Mat4 &value,
                          uint32_t index);
void setQuaternionImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Quaternion &value);
void setColorImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const gfx::Color &value);
void setVec4Impl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Vec4 &value);
void setVec4ArraySizeImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, uint32_t count);
void setVec4ArrayElemImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Vec4 &value,
                          uint32_t index);
void setVec2Impl(RenderData &data, const LayoutGraphData &layout, std::string_view name, const Vec2 &value);
void setFloatImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, float value);
void setArrayBufferImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name,
                        const ArrayBuffer &buffer);
void setBufferImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, gfx::Buffer *buffer);
void setReadWriteBufferImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name,
                            gfx::Buffer *buffer);
void setTextureImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, gfx::Texture *texture);
void setReadWriteTextureImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name,
                             gfx::Texture *texture);
void setSamplerImpl(RenderData &data, const LayoutGraphData &layout, std::string_view name, gfx::Sampler *sampler);

// The same value writes for a uniform ID already looked up (0xFFFFFFFF, a name the layout graph
// lacks, writes nothing); the name only labels a refused element write.
void setMat4ByID(RenderData &data, uint32_t id, const Mat4 &value);
void setVec4ByID(RenderData &data, uint32_t id, const Vec4 &value);
void setVec4ArraySizeByID(RenderData &data, uint32_t id, uint32_t count);
void setMat4ArraySizeByID(RenderData &data, uint32_t id, uint32_t count);
void setVec4ArrayElemByID(RenderData &data, uint32_t id, std::string_view name, const Vec4 &value, uint32_t index);
void setMat4ArrayElemByID(RenderData &data, uint32_t id, std::string_view name, const Mat4 &value, uint32_t index);

} // namespace ox::render
