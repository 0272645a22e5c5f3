#pragma once

#include <initializer_list>
#include <string>

#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox::render::test {

// A layout graph holding only names: descriptors first, then uniform members, IDs in that order.
inline void addNames(LayoutGraphData &layout, std::initializer_list<const char *> descriptors,
                     std::initializer_list<const char *> uniforms) {
    const Allocator alloc = layout.localIDNames.get_allocator();
    auto add = [&](NameIndex &index, const char *name) {
        const auto id = static_cast<uint32_t>(layout.localIDNames.size());
        layout.localIDNames.emplace_back(name);
        index.emplace(PmrString(name, alloc), NameLocalID{id});
    };
    for (const char *name : descriptors) add(layout.descriptorIndex, name);
    for (const char *name : uniforms) add(layout.uniformIndex, name);
}

} // namespace ox::render::test
