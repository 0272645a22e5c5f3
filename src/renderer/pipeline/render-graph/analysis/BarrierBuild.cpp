#include "renderer/pipeline/render-graph/analysis/BarrierBuild.h"

#include <algorithm>
#include <array>

#include "gfx/base/GFXBarrier.h"
#include "gfx/base/GFXDevice.h"
#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"

namespace ox::render {

namespace {

constexpr auto NO_ACCESS_BIT = static_cast<gfx::AccessFlagBit>(0x40000);

// The last few descriptions looked up and the device's answers, newest replacing oldest.
template <typename Info, size_t SIZE = 8>
class RecentBarriers {
public:
    template <typename Lookup>
    const gfx::GFXObject *get(const Info &info, Lookup &&lookup) {
        for (size_t i = 0; i < _count; ++i) {
            if (_infos[i] == info) return _barriers[i];
        }
        const gfx::GFXObject *barrier = lookup(info);
        const size_t slot = _count < SIZE ? _count++ : _next;
        _next = (slot + 1) % SIZE;
        _infos[slot] = info;
        _barriers[slot] = barrier;
        return barrier;
    }

private:
    std::array<Info, SIZE> _infos{};
    std::array<const gfx::GFXObject *, SIZE> _barriers{};
    size_t _count{0};
    size_t _next{0};
};

// The device's barriers of one analysis. A frame's barriers mostly repeat a few transitions over
// the same ranges, and the device's cache hashes the whole description per lookup: the answers
// for the last few descriptions are reused.
class BarrierLookup {
public:
    // The device's barrier for the record. A texture range is shifted by the offsets of the views
    // above the resource (its own are already in the recorded range); a buffer barrier covers the
    // range's width, its byte size.
    void create(ResourceBarrier &barrier, const ResourceGraph &g) {
        auto *device = gfx::Device::getInstance();
        if (device == nullptr) return;
        const auto type = static_cast<gfx::BarrierType>(barrier.kind);
        if (g.descs[barrier.resourceID].dimension == ResourceDimension::BUFFER) {
            gfx::BufferBarrierInfo info;
            info.prevAccesses = barrier.before.gfxAccess;
            info.nextAccesses = barrier.after.gfxAccess;
            info.type = type;
            info.size = barrier.after.range.width;
            barrier.gfxBarrier = _buffers.get(info, [device](const auto &i) { return device->getBufferBarrier(i); });
            return;
        }
        gfx::TextureBarrierInfo info;
        info.prevAccesses = barrier.before.gfxAccess;
        info.nextAccesses = barrier.after.gfxAccess;
        info.type = type;
        info.range = barrier.after.range;
        const auto &parents = g.vertices[barrier.resourceID].inEdges;
        uint32_t v = parents.empty() ? NULL_VERTEX : parents.front();
        for (uint32_t steps = 0; v != NULL_VERTEX && isResourceView(v, g) && steps < g.numVertices(); ++steps) {
            if (const auto *tag = boost::variant2::get_if<SubresourceViewTag>(&g.vertices[v].handle)) {
                const auto &sub = g.subresourceViews[tag->index];
                info.range.firstSlice += sub.firstArraySlice;
                info.range.mipLevel += sub.indexOrFirstMipLevel;
                info.range.basePlane += sub.firstPlane;
            }
            v = g.vertices[v].inEdges.empty() ? NULL_VERTEX : g.vertices[v].inEdges.front();
        }
        barrier.gfxBarrier = _textures.get(info, [device](const auto &i) { return device->getTextureBarrier(i); });
    }

private:
    RecentBarriers<gfx::TextureBarrierInfo> _textures;
    RecentBarriers<gfx::BufferBarrierInfo> _buffers;
};

struct ResourceSteps {
    FrameGraphDispatcher &d;
    ResourceAccessGraph &ag;
    ResourceGraph &g;
    const RenderGraph &rg;
    BarrierLookup barriers{};

    void append(PmrVector<ResourceBarrier> &list, const ResourceBarrier &barrier) {
        list.push_back(barrier);
        barriers.create(list.back(), g);
    }

    bool isRasterKind(uint32_t passID) const {
        const auto &h = rg.vertices[passID].handle;
        return boost::variant2::holds_alternative<RasterPassTag>(h) ||
               boost::variant2::holds_alternative<RasterSubpassTag>(h);
    }

    void rasterPath(uint32_t v, uint32_t id, bool subpass, uint32_t passC, const AccessStatus &c,
                    const AccessStatus &n, bool isBuffer) {
        auto &info = ag.passInfos[v];
        const auto name = view(g.names[id]);
        const auto &order = info.attachmentOrder;
        const auto k = static_cast<size_t>(
            std::find_if(order.begin(), order.end(), [&](const PmrString &s) { return view(s) == name; }) -
            order.begin());
        const auto m = info.colorAttachmentAccesses.size();
        if (k < m) {
            info.colorAttachmentAccesses[k].second = n.gfxAccess;
        } else if (k == m) {
            info.depthStencilAccess.second = n.gfxAccess;
        } else if (k == m + 1) {
            info.depthStencilResolveAccess.second = n.gfxAccess;
        }
        if (subpass && accessDependent(c.gfxAccess, n.gfxAccess, isBuffer)) {
            gfx::SubpassDependency dependency;
            dependency.srcSubpass = rg.rasterSubpasses[boost::variant2::get<RasterSubpassTag>(rg.vertices[passC].handle).index].subpassID;
            dependency.dstSubpass = NULL_VERTEX;
            dependency.prevAccesses = c.gfxAccess;
            dependency.nextAccesses = n.gfxAccess;
            info.renderPassInfo.dependencies.push_back(dependency);
        }
    }

    void run(const PmrString &name, const ResourceAccessGraph::History &history) {
        auto id = checkedAt(g.valueIndex, view(name));
        const bool isBuffer = g.descs[id].dimension == ResourceDimension::BUFFER;
        for (auto c = history.begin(), n = std::next(c); c != history.end() && n != history.end(); ++c, ++n) {
            const auto passC = ag.vertexPass[c->first];
            const auto passN = ag.vertexPass[n->first];
            // An attachment hands its resource on through the render pass itself.
            if (passN < rg.numVertices() && isRasterKind(passN) &&
                (ag.passInfos[n->first].attachments.count(name) != 0)) {
                continue;
            }
            if (c->first != 0 && passC < rg.numVertices()) {
                const auto &h = rg.vertices[passC].handle;
                if (boost::variant2::holds_alternative<RasterPassTag>(h)) {
                    rasterPath(c->first, id, false, passC, c->second, n->second, isBuffer);
                    continue;
                }
                if (boost::variant2::holds_alternative<RasterSubpassTag>(h)) {
                    const auto up = parent(passC, rg);
                    if (up == NULL_VERTEX) continue;
                    rasterPath(checkedAt(ag.vertexOfPass, up), id, true, passC, c->second, n->second, isBuffer);
                    continue;
                }
            }
            if (!ag.moveSources.empty() && ag.moveSources.find(name) != ag.moveSources.end()) {
                id = checkedAt(ag.nameToResource, name);
            }
            ResourceBarrier barrier{id, 0, nullptr, passC, passN, c->second, n->second};
            if (c->first == 0) {
                barrier.firstVertex = passN;
                append(ag.barrierNodes[n->first].front, barrier);
                continue;
            }
            if (!accessDependent(c->second.gfxAccess, n->second.gfxAccess, isBuffer)) continue;
            if (isPassExecAdjecent(c->first, n->first)) {
                append(ag.barrierNodes[c->first].rear, barrier);
            } else {
                barrier.kind = 1;
                append(ag.barrierNodes[c->first].rear, barrier);
                barrier.kind = 2;
                append(ag.barrierNodes[n->first].front, barrier);
            }
        }
        endOfFrame(id, *std::prev(history.end()));
    }

    void endOfFrame(uint32_t id, const std::pair<uint32_t, AccessStatus> &last) {
        const auto residency = g.traits[id].residency;
        if (!carriesState(residency)) return;
        g.states[id].states = last.second.gfxAccess;
        if (residency != ResourceResidency::BACKBUFFER) return;
        // A swapchain image leaves every frame in the no-access state.
        const auto pass = ag.vertexPass[last.first];
        append(ag.barrierNodes[last.first].rear,
               ResourceBarrier{id, 0, nullptr, pass, pass, last.second, AccessStatus{NO_ACCESS_BIT, last.second.range}});
        g.states[id].states = gfx::AccessFlagBit::NONE;
    }
};

void attachmentBarriers(ResourceAccessGraph &ag) {
    auto *device = gfx::Device::getInstance();
    if (device == nullptr) return;
    auto general = [&](const AccessPair &access) {
        gfx::GeneralBarrierInfo info;
        info.prevAccesses = access.first;
        info.nextAccesses = access.second;
        return device->getGeneralBarrier(info);
    };
    for (auto &info : ag.passInfos) {
        auto &rp = info.renderPassInfo;
        const auto count = std::min(rp.colorAttachments.size(), info.colorAttachmentAccesses.size());
        for (size_t i = 0; i < count; ++i) rp.colorAttachments[i].barrier = general(info.colorAttachmentAccesses[i]);
        if (rp.depthStencilAttachment.format != gfx::Format::UNKNOWN) {
            rp.depthStencilAttachment.barrier = general(info.depthStencilAccess);
        }
        if (rp.depthStencilResolveAttachment.format != gfx::Format::UNKNOWN) {
            rp.depthStencilResolveAttachment.barrier = general(info.depthStencilResolveAccess);
        }
    }
}

} // namespace

bool isTransitionStatusDependent(const AccessStatus &before, const AccessStatus &after) {
    return isWriteAccess(before.gfxAccess) || isWriteAccess(after.gfxAccess);
}

void buildBarriers(FrameGraphDispatcher &dispatcher) {
    ResourceSteps steps{dispatcher, dispatcher.accessGraph, dispatcher.resourceGraph, dispatcher.renderGraph};
    for (const auto &[name, history] : dispatcher.accessGraph.accessHistory) {
        if (!history.empty()) steps.run(name, history);
    }
    attachmentBarriers(dispatcher.accessGraph);
}

} // namespace ox::render
