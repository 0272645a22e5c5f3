#include "renderer/pipeline/render-graph/records/BuiltinUniforms.h"

#include <algorithm>
#include <cstring>

#include "math/Mat4.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderData.h"

namespace ox::render {

namespace {

constexpr const char *NAMES[] = {
#define OX_BUILTIN_UNIFORM_NAME(Name, text) text,
    OX_BUILTIN_UNIFORMS(OX_BUILTIN_UNIFORM_NAME)
#undef OX_BUILTIN_UNIFORM_NAME
};
constexpr auto COUNT = static_cast<size_t>(BuiltinUniform::Count);
static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == COUNT);

// The built-in names' IDs, and the names the graph knows in ascending ID order.
const LayoutGraphData::ResolvedUniforms &resolve(const LayoutGraphData &lg) {
    LayoutGraphData::ResolvedUniforms &resolved = lg.builtinUniforms;
    // The index the table was made from: another one (or the same grown or shrunk) is resolved again.
    const void *index = lg.uniformIndex.empty() ? nullptr : &*lg.uniformIndex.begin();
    if (resolved.ids.size() != COUNT || resolved.index != index || resolved.count != lg.uniformIndex.size()) {
        resolved.ids.assign(COUNT, 0xFFFFFFFF);
        for (size_t i = 0; i != COUNT; ++i) {
            if (const NameLocalID *id = findName(lg.uniformIndex, NAMES[i])) resolved.ids[i] = id->value;
        }
        resolved.order.clear();
        for (size_t i = 0; i != COUNT; ++i) {
            if (resolved.ids[i] != 0xFFFFFFFF) resolved.order.push_back(static_cast<uint8_t>(i));
        }
        std::sort(resolved.order.begin(), resolved.order.end(),
                  [&](uint8_t a, uint8_t b) { return resolved.ids[a] < resolved.ids[b]; });
        resolved.index = index;
        resolved.count = lg.uniformIndex.size();
    }
    return resolved;
}

} // namespace

const char *builtinUniformName(BuiltinUniform uniform) { return NAMES[static_cast<size_t>(uniform)]; }

uint32_t builtinUniformID(const LayoutGraphData &lg, BuiltinUniform uniform) {
    return resolve(lg).ids[static_cast<size_t>(uniform)];
}

void BuiltinValues::vec4(BuiltinUniform uniform, float x, float y, float z, float w) {
    Value &value = _values[static_cast<size_t>(uniform)];
    value.floats = 4;
    value.v[0] = x;
    value.v[1] = y;
    value.v[2] = z;
    value.v[3] = w;
}

void BuiltinValues::mat4(BuiltinUniform uniform, const Mat4 &m) {
    Value &value = _values[static_cast<size_t>(uniform)];
    value.floats = 16;
    std::memcpy(value.v, m.m, sizeof(value.v));
}

void BuiltinValues::storeInto(RenderData &data) const {
    const LayoutGraphData::ResolvedUniforms &resolved = resolve(_lg);
    auto &constants = data.constants;
    size_t written = 0;
    for (const uint8_t i : resolved.order) written += _values[i].floats != 0 ? 1 : 0;
    constants.reserve(constants.size() + written); // room for all: no element moves twice
    for (const uint8_t i : resolved.order) {
        const Value &value = _values[i];
        if (value.floats == 0) continue;
        const uint32_t id = resolved.ids[i];
        auto it = constants.lower_bound(id);
        if (it == constants.end() || it->first != id) it = constants.try_emplace(it, id);
        const size_t size = value.floats * sizeof(float);
        it->second.resize(size);
        std::memcpy(it->second.data(), value.v, size);
    }
}

} // namespace ox::render
