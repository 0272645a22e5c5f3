#include "core/assets/MeshReaders.h"

namespace ox {

namespace {

// The stored value type of one reader/writer row, by format type and component width.
enum class Row { NONE, U8, U16, U32, I8, I16, I32, F32 };

Row rowOf(gfx::Format format) {
    const auto &info = formatInfo(format);
    const uint32_t w = componentWidth(format);
    switch (info.type) {
        case gfx::FormatType::UNORM:
        case gfx::FormatType::UINT: return w == 1 ? Row::U8 : w == 2 ? Row::U16 : w == 4 ? Row::U32 : Row::NONE;
        case gfx::FormatType::SNORM:
        case gfx::FormatType::INT: return w == 1 ? Row::I8 : w == 2 ? Row::I16 : w == 4 ? Row::I32 : Row::NONE;
        case gfx::FormatType::FLOAT: return w == 2 ? Row::U16 : w == 4 ? Row::F32 : Row::NONE;
        default: return Row::NONE;
    }
}

template <typename T, T (DataView::*Get)(uint32_t) const>
MeshReader reader(const DataView &view) {
    return [&view](uint32_t offset) -> TypedArrayValue { return (view.*Get)(offset); };
}

template <typename T, void (DataView::*Set)(uint32_t, T)>
MeshWriter writer(DataView &view) {
    return [&view](uint32_t offset, const TypedArrayValue &value) {
        if (const T *held = std::get_if<T>(&value)) (view.*Set)(offset, *held);
    };
}

} // namespace

const gfx::FormatInfo &formatInfo(gfx::Format format) {
    const auto index = static_cast<uint32_t>(format);
    return gfx::GFX_FORMAT_INFOS[index < gfx::FORMAT_COUNT ? index : 0];
}

uint32_t componentWidth(gfx::Format format) {
    const auto &info = formatInfo(format);
    return info.count == 0 ? 0 : info.size / info.count;
}

MeshReader getReader(const DataView &view, gfx::Format format) {
    switch (rowOf(format)) {
        case Row::U8: return reader<uint8_t, &DataView::getUint8>(view);
        case Row::U16: return reader<uint16_t, &DataView::getUint16>(view);
        case Row::U32: return reader<uint32_t, &DataView::getUint32>(view);
        case Row::I8: return reader<int8_t, &DataView::getInt8>(view);
        case Row::I16: return reader<int16_t, &DataView::getInt16>(view);
        case Row::I32: return reader<int32_t, &DataView::getInt32>(view);
        case Row::F32: return reader<float, &DataView::getFloat32>(view);
        case Row::NONE: break;
    }
    return {};
}

MeshWriter getWriter(DataView &view, gfx::Format format) {
    switch (rowOf(format)) {
        case Row::U8: return writer<uint8_t, &DataView::setUint8>(view);
        case Row::U16: return writer<uint16_t, &DataView::setUint16>(view);
        case Row::U32: return writer<uint32_t, &DataView::setUint32>(view);
        case Row::I8: return writer<int8_t, &DataView::setInt8>(view);
        case Row::I16: return writer<int16_t, &DataView::setInt16>(view);
        case Row::I32: return writer<int32_t, &DataView::setInt32>(view);
        case Row::F32: return writer<float, &DataView::setFloat32>(view);
        case Row::NONE: break;
    }
    return {};
}

} // namespace ox
