#include "core/assets/MapBuffer.h"

#include <string>

#include "base/Log.h"
#include "core/assets/MeshReaders.h"

namespace ox {

namespace {

uint32_t viewLength(const DataView &view) { return view.byteEndPos() - view.byteOffset(); }

const char *typeStem(gfx::FormatType type) {
    switch (type) {
        case gfx::FormatType::SNORM:
        case gfx::FormatType::INT: return "Int";
        default: return "Uint";
    }
}

bool isFloat(gfx::FormatType type) { return type == gfx::FormatType::UFLOAT || type == gfx::FormatType::FLOAT; }

} // namespace

DataView mapBuffer(DataView &target, const MapBufferCallback &callback, std::optional<gfx::Format> format,
                   std::optional<uint32_t> offset, std::optional<uint32_t> length, std::optional<uint32_t> stride,
                   DataView *out) {
    const gfx::Format elementFormat = format.value_or(gfx::Format::R32F);
    const auto &info = formatInfo(elementFormat);
    const uint32_t start = offset.value_or(0);
    const uint32_t total = viewLength(target);
    const uint32_t walked = length ? *length : (start <= total ? total - start : 0);
    const uint32_t step = stride.value_or(0) == 0 ? info.size : *stride;

    DataView copy;
    DataView *output = out;
    if (!out) {
        ArrayBuffer *bytes = target.buffer() ? target.buffer()->slice(target.byteOffset(), target.byteEndPos()) : nullptr;
        copy.assign(bytes);
        if (bytes) bytes->release();
        output = &copy;
    }
    const bool floats = isFloat(info.type);
    const uint32_t width = componentWidth(elementFormat);
    DataView::IntReader reader = nullptr;
    DataView::IntWriter writer = nullptr;
    if (!floats) {
        const std::string name = std::string(typeStem(info.type)) + std::to_string(width * 8);
        const auto r = DataView::intReaderMap.find("get" + name);
        const auto w = DataView::intWritterMap.find("set" + name);
        if (r != DataView::intReaderMap.end() && w != DataView::intWritterMap.end()) {
            reader = r->second;
            writer = w->second;
        }
    }
    OX_FAIL_IF(!callback || (floats ? width != 4 : !reader), copy,
               "mapBuffer: no callback, or format %s has no 32-bit float or 1-, 2- or 4-byte integer components",
               info.name.c_str());
    if (step == 0 || step > walked) return copy;
    const uint32_t count = walked / step;
    const uint64_t last = start + uint64_t{count - 1} * step + info.size;
    OX_FAIL_IF(last > total || last > viewLength(*output), copy,
               "mapBuffer: %u elements of %u bytes from %u pass the end of a view", count, step, start);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t base = start + i * step;
        for (uint32_t j = 0; j < info.count; ++j) {
            const uint32_t p = base + j * width;
            const MapBufferValue value = floats ? MapBufferValue{target.getFloat32(p)} : MapBufferValue{target.readInt(reader, p)};
            const MapBufferValue result = callback(value, j, target);
            if (floats) {
                if (const float *f = std::get_if<float>(&result)) {
                    output->setFloat32(p, *f);
                } else {
                    OX_LOGE("mapBuffer, wrong data type, expect float");
                }
            } else if (const int32_t *n = std::get_if<int32_t>(&result)) {
                writer(*output, p, *n);
            } else {
                OX_LOGE("mapBuffer, wrong data type, expect int32_t");
            }
        }
    }
    return copy;
}

} // namespace ox
