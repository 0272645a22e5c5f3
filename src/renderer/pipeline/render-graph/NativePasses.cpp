#include "renderer/pipeline/render-graph/NativePasses.h"

#include "renderer/pipeline/render-graph/BuilderOps.h"
#include "renderer/pipeline/render-graph/SetupReplay.h"
#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"

namespace ox::render {

using namespace builder;

namespace {

struct RasterPassSite {
    uint32_t vertex{NULL_VERTEX};
    uint32_t layoutID{NULL_VERTEX};
};

RasterPassSite insertRasterPass(const PassSite &site, uint32_t width, uint32_t height, uint32_t count,
                                uint32_t quality, std::string_view passName) {
    RasterPassSite result;
    result.vertex = addSorted(RasterPassTag{}, passName, passName, *site.graph, NULL_VERTEX, width, height, count, quality);
    result.layoutID = findLayout(site.layout, NULL_VERTEX, passName);
    site.graph->builderLayouts[result.vertex] = result.layoutID;
    return result;
}

// Every pair copied (or moved) into a list of the graph's allocator, reserved up front.
template <class Pair, class Source>
PmrVector<Pair> listOf(Source &&pairs, const Allocator &alloc) {
    PmrVector<Pair> list(alloc);
    list.reserve(pairs.size());
    for (auto &pair : pairs) {
        if constexpr (std::is_const_v<std::remove_reference_t<decltype(pair)>>) {
            list.emplace_back(pair);
        } else {
            list.emplace_back(std::move(pair));
        }
    }
    return list;
}

} // namespace

RenderPassBuilder *addRenderPass(const PassSite &site, uint32_t width, uint32_t height, std::string_view passName) {
    // The layout graph the pass's names resolve in is part of what the call did.
    const ToldCall told(site.graph, SetupCall::RENDER_PASS, width, height, passName, site.layout,
                        site.layout ? site.layout->numVertices() : 0U);
    if (told.repeated()) {
        RenderGraph &g = *site.graph;
        // The pass's values are its constants alone, rewritten in place.
        const uint32_t v = g.claimVertex(site.layout != nullptr);
        auto *builder = new NativeRenderPassBuilder(site.pipeline, site.graph, v, site.layout, g.builderLayouts[v]);
        updateRasterPassConstants(g, width, height, site.layout, g.data[v], BuiltinStore::REPLACE);
        return builder;
    }
    site.graph->keepReplay(&replaySetup, site.pipeline, site.layout);
    const RasterPassSite pass = insertRasterPass(site, width, height, 1, 0, passName);
    auto *builder = new NativeRenderPassBuilder(site.pipeline, site.graph, pass.vertex, site.layout, pass.layoutID);
    updateRasterPassConstants(*site.graph, width, height, site.layout, site.graph->data[pass.vertex]);
    return builder;
}

MultisampleRenderPassBuilder *addMultisampleRenderPass(const PassSite &site, uint32_t width, uint32_t height,
                                                       uint32_t count, uint32_t quality, std::string_view passName) {
    const ToldCall told(site.graph, SetupCall::MULTISAMPLE_RENDER_PASS, width, height, count, quality, passName);
    const RasterPassSite pass = insertRasterPass(site, width, height, count, quality, passName);
    RenderGraph &g = *site.graph;
    auto &payload = get(RasterPassTag{}, pass.vertex, g);
    const uint32_t subpassID = addVertex(std::string_view{}, payload.subpassGraph);
    RasterSubpass subpass(subpassID, count, quality, g.names.get_allocator());
    subpass.viewport.width = width;
    subpass.viewport.height = height;
    const uint32_t sub = addSorted(RasterSubpassTag{}, "", "", g, pass.vertex, std::move(subpass));
    // An unnamed subpass takes its pass's layout.
    auto *builder = new NativeMultisampleRenderPassBuilder(site.pipeline, site.graph, pass.vertex, site.layout,
                                                           pass.layoutID, sub, pass.layoutID);
    updateRasterPassConstants(g, width, height, site.layout, g.data[pass.vertex]);
    return builder;
}

ComputePassBuilder *addComputePass(const PassSite &site, std::string_view passName) {
    const ToldCall told(site.graph, SetupCall::COMPUTE_PASS, passName);
    RenderGraph &g = *site.graph;
    const uint32_t v = addSorted(ComputePassTag{}, passName, passName, g, NULL_VERTEX, ComputePass(g.names.get_allocator()));
    return new NativeComputePassBuilder(site.pipeline, site.graph, v, site.layout,
                                        findLayout(site.layout, NULL_VERTEX, passName));
}

void addResolvePass(RenderGraph &g, const std::vector<ResolvePair> &pairs) {
    ResolvePass pass(g.names.get_allocator());
    pass.resolvePairs = listOf<ResolvePair>(pairs, g.names.get_allocator());
    addSorted(ResolvePassTag{}, "Resolve", "", g, NULL_VERTEX, std::move(pass));
}

void addCopyPass(RenderGraph &g, const std::vector<CopyPair> &pairs) {
    CopyPass pass(g.names.get_allocator());
    pass.copyPairs = listOf<CopyPair>(pairs, g.names.get_allocator());
    addSorted(CopyPassTag{}, "Copy", "", g, NULL_VERTEX, std::move(pass));
}

void addUploadPass(RenderGraph &g, std::vector<UploadPair> &pairs) {
    CopyPass pass(g.names.get_allocator());
    pass.uploadPairs = listOf<UploadPair>(pairs, g.names.get_allocator());
    pairs.clear();
    addSorted(CopyPassTag{}, "Upload", "", g, NULL_VERTEX, std::move(pass));
}

void addMovePass(RenderGraph &g, const std::vector<MovePair> &pairs) {
    MovePass pass(g.names.get_allocator());
    pass.movePairs = listOf<MovePair>(pairs, g.names.get_allocator());
    addSorted(MovePassTag{}, "Move", "", g, NULL_VERTEX, std::move(pass));
}

} // namespace ox::render
