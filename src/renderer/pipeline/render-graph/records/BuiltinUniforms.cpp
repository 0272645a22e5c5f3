#include "renderer/pipeline/render-graph/records/BuiltinUniforms.h"

#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox::render {

namespace {

constexpr const char *NAMES[] = {
#define OX_BUILTIN_UNIFORM_NAME(Name, text) text,
    OX_BUILTIN_UNIFORMS(OX_BUILTIN_UNIFORM_NAME)
#undef OX_BUILTIN_UNIFORM_NAME
};
constexpr auto COUNT = static_cast<size_t>(BuiltinUniform::Count);
static_assert(sizeof(NAMES) / sizeof(NAMES[0]) == COUNT);

} // namespace

const char *builtinUniformName(BuiltinUniform uniform) { return NAMES[static_cast<size_t>(uniform)]; }

uint32_t builtinUniformID(const LayoutGraphData &lg, BuiltinUniform uniform) {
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
    return resolved.ids[static_cast<size_t>(uniform)];
}

} // namespace ox::render
