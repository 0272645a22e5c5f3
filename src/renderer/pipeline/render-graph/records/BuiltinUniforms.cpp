#include "renderer/pipeline/render-graph/records/BuiltinUniforms.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

// The built-in names' IDs.
const LayoutGraphData::ResolvedUniforms &resolve(const LayoutGraphData &lg) {
    LayoutGraphData::ResolvedUniforms &resolved = lg.builtinUniforms;
    // The index the table was made from: another one (or the same grown or shrunk) is resolved again.
    const void *index = lg.uniformIndex.empty() ? nullptr : &*lg.uniformIndex.begin();
    if (resolved.ids.size() != COUNT || resolved.index != index || resolved.count != lg.uniformIndex.size()) {
        resolved.ids.assign(COUNT, 0xFFFFFFFF);
        for (size_t i = 0; i != COUNT; ++i) {
            if (const NameLocalID *id = findName(lg.uniformIndex, NAMES[i])) resolved.ids[i] = id->value;
        }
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

float *BuiltinValues::slot(BuiltinUniform uniform, uint8_t floats) {
    const auto i = static_cast<size_t>(uniform);
    if (_floats[i] == 0) _written[_count++] = static_cast<uint8_t>(i);
    _floats[i] = floats;
    return _v[i];
}

void BuiltinValues::vec4(BuiltinUniform uniform, float x, float y, float z, float w) {
    float *v = slot(uniform, 4);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void BuiltinValues::mat4(BuiltinUniform uniform, const Mat4 &m) { std::memcpy(slot(uniform, 16), m.m, sizeof(m.m)); }

void BuiltinValues::storeInto(RenderData &data, BuiltinStore how) const {
    const LayoutGraphData::ResolvedUniforms &resolved = resolve(_lg);
    // The written values the graph knows, by ascending ID (in the low bits, the uniform), so each
    // lands at the end of or inside what is already stored, and none moves twice.
    uint64_t byID[COUNT];
    size_t n = 0;
    for (uint32_t k = 0; k != _count; ++k) {
        const uint8_t i = _written[k];
        const uint32_t id = resolved.ids[i];
        if (id != 0xFFFFFFFF) byID[n++] = (static_cast<uint64_t>(id) << 8) | i;
    }
    std::sort(byID, byID + n);
    auto &constants = data.constants;
    constants.reserve(constants.size() + n);
    // Both ascending: one walk finds each value's entry, and for REPLACE drops the entries of
    // uniforms not written this time.
    auto it = constants.begin();
    for (size_t k = 0; k != n; ++k) {
        const auto id = static_cast<uint32_t>(byID[k] >> 8);
        const auto i = static_cast<uint8_t>(byID[k] & 0xFF);
        while (it != constants.end() && it->first < id) {
            it = how == BuiltinStore::REPLACE ? constants.erase(it) : std::next(it);
        }
        if (it == constants.end() || it->first != id) it = constants.try_emplace(it, id);
        const size_t size = _floats[i] * sizeof(float);
        it->second.resize(size);
        std::memcpy(it->second.data(), _v[i], size);
        ++it;
    }
    if (how == BuiltinStore::REPLACE) constants.erase(it, constants.end());
}

} // namespace ox::render
