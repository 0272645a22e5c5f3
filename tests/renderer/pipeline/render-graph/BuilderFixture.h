#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "renderer/pipeline/render-graph/NativePasses.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::render::test {

// A frame's render graph over a small layout: stages "default" (phase "default") and "Forward"
// (phases "default" and "opaque"), the descriptor "ox_tex" and the uniform "ox_matProj".
struct BuilderFixture : ::testing::Test {
    Allocator alloc;
    LayoutGraphData layout{alloc};
    RenderGraph graph{alloc};
    uint32_t defaultStage{0};
    uint32_t defaultPhase{0};
    uint32_t forward{0};
    uint32_t forwardDefault{0};
    uint32_t opaque{0};

    BuilderFixture() {
        defaultStage = stage("default");
        defaultPhase = phase(defaultStage, "default");
        forward = stage("Forward");
        forwardDefault = phase(forward, "default");
        opaque = phase(forward, "opaque");
        addNames(layout, {"ox_tex"}, {"ox_matProj"});
    }
    uint32_t stage(const char *name) {
        return addVertex(RenderStageTag{}, NULL_VERTEX, name, 0, PipelineLayoutData(alloc), RenderStageData(alloc),
                         layout);
    }
    uint32_t phase(uint32_t parentID, const char *name) {
        return addVertex(RenderPhaseTag{}, parentID, name, 0, PipelineLayoutData(alloc), RenderPhaseData(alloc),
                         layout);
    }
    PassSite site() { return {nullptr, &graph, &layout}; }

    template <class T>
    static std::unique_ptr<T> own(T *builder) {
        return std::unique_ptr<T>(builder);
    }
    // The handle under a builder script sees through its interface.
    template <class Builder>
    static const NativeSetter &native(const Builder &builder) {
        return dynamic_cast<const NativeSetter &>(builder);
    }
    template <class Builder>
    static uint32_t node(const std::unique_ptr<Builder> &builder) {
        return native(*builder).nodeID;
    }
    template <class Builder>
    static uint32_t layoutOf(const std::unique_ptr<Builder> &builder) {
        return native(*builder).layoutID;
    }
    std::vector<uint32_t> sorted() const { return {graph.sortedVertices.begin(), graph.sortedVertices.end()}; }
    std::string nameOf(uint32_t v) const { return std::string(view(graph.names[v])); }
    template <class Tag>
    auto &payload(Tag kind, uint32_t v) {
        return get(kind, v, graph);
    }
    uint32_t descriptorID(const char *name) const { return findName(layout.descriptorIndex, name)->value; }
    uint32_t uniformID(const char *name) const { return findName(layout.uniformIndex, name)->value; }
};

} // namespace ox::render::test
