// Hashing and cache lookups of the records that key the per-frame caches (render passes,
// framebuffers, samplers), against boost::hash_combine over the same fields.
#include <benchmark/benchmark.h>

#include <boost/container_hash/hash.hpp>

#include <unordered_map>
#include <vector>

#include "gfx/empty/EmptyDevice.h"

namespace {

using namespace ox::gfx;

template <typename E>
uint32_t num(E e) {
    return static_cast<uint32_t>(e);
}

// --- the same fields through boost::hash_combine -------------------------------------------

struct BoostRenderPassHash {
    size_t operator()(const RenderPassInfo &info) const {
        size_t seed = 0;
        for (const ColorAttachment &c : info.colorAttachments) {
            boost::hash_combine(seed, num(c.format));
            boost::hash_combine(seed, num(c.sampleCount));
            boost::hash_combine(seed, num(c.loadOp));
            boost::hash_combine(seed, num(c.storeOp));
            boost::hash_combine(seed, c.barrier);
        }
        for (const DepthStencilAttachment *d : {&info.depthStencilAttachment, &info.depthStencilResolveAttachment}) {
            boost::hash_combine(seed, num(d->format));
            boost::hash_combine(seed, num(d->sampleCount));
            boost::hash_combine(seed, num(d->depthLoadOp));
            boost::hash_combine(seed, num(d->depthStoreOp));
            boost::hash_combine(seed, num(d->stencilLoadOp));
            boost::hash_combine(seed, num(d->stencilStoreOp));
            boost::hash_combine(seed, d->barrier);
        }
        for (const SubpassInfo &s : info.subpasses) {
            for (const std::vector<uint32_t> *list : {&s.inputs, &s.colors, &s.resolves, &s.preserves}) {
                boost::hash_range(seed, list->begin(), list->end());
            }
            boost::hash_combine(seed, s.depthStencil);
            boost::hash_combine(seed, s.depthStencilResolve);
            boost::hash_combine(seed, num(s.depthResolveMode));
            boost::hash_combine(seed, num(s.stencilResolveMode));
        }
        for (const SubpassDependency &d : info.dependencies) {
            boost::hash_combine(seed, d.srcSubpass);
            boost::hash_combine(seed, d.dstSubpass);
            boost::hash_combine(seed, d.generalBarrier);
            boost::hash_combine(seed, num(d.prevAccesses));
            boost::hash_combine(seed, num(d.nextAccesses));
        }
        return seed;
    }
};

struct BoostFramebufferHash {
    size_t operator()(const FramebufferInfo &info) const {
        size_t seed = info.colorTextures.size();
        for (const Texture *t : {info.depthStencilTexture, info.depthStencilResolveTexture}) {
            if (t) {
                boost::hash_combine(seed, t->getObjectID());
                boost::hash_combine(seed, t->getHash());
            }
        }
        for (const Texture *t : info.colorTextures) {
            boost::hash_combine(seed, t->getObjectID());
            boost::hash_combine(seed, t->getHash());
        }
        boost::hash_combine(seed, info.renderPass->getHash());
        return seed;
    }
};

struct BoostSamplerHash {
    size_t operator()(const SamplerInfo &info) const {
        size_t seed = 0;
        for (uint32_t v : {num(info.minFilter), num(info.magFilter), num(info.mipFilter), num(info.addressU),
                           num(info.addressV), num(info.addressW), info.maxAnisotropy, num(info.cmpFunc)}) {
            boost::hash_combine(seed, v);
        }
        return seed;
    }
};

// --- fixtures --------------------------------------------------------------------------------

// A typical forward pass: two colour targets and depth, one subpass, one external dependency.
RenderPassInfo forwardPass() {
    RenderPassInfo info;
    info.colorAttachments = {ColorAttachment{Format::RGBA8}, ColorAttachment{Format::RGBA16F, SampleCount::X1, LoadOp::LOAD}};
    info.depthStencilAttachment.format = Format::DEPTH_STENCIL;
    SubpassInfo subpass;
    subpass.colors = {0, 1};
    subpass.depthStencil = 2;
    info.subpasses = {subpass};
    info.dependencies = {SubpassDependency{0, 1, nullptr, static_cast<AccessFlagBit>(0x200000), static_cast<AccessFlagBit>(0x80)}};
    return info;
}

SamplerInfo trilinear() {
    SamplerInfo info;
    info.mipFilter = Filter::LINEAR;
    info.addressU = info.addressV = Address::CLAMP;
    info.maxAnisotropy = 8;
    return info;
}

// One empty device with the render pass and textures that framebuffers name.
struct Scene {
    Scene() {
        device = new EmptyDevice();
        device->initialize(DeviceInfo{});
        pass = device->createRenderPass(forwardPass());
        TextureInfo color;
        color.format = Format::RGBA8;
        color.usage = TextureUsageBit::COLOR_ATTACHMENT;
        color.width = 1280;
        color.height = 720;
        for (int i = 0; i < 2; ++i) colors.push_back(device->createTexture(color));
        color.format = Format::DEPTH_STENCIL;
        depth = device->createTexture(color);
    }
    FramebufferInfo framebuffer() const { return FramebufferInfo{pass, {colors[0], colors[1]}, depth, nullptr}; }

    EmptyDevice *device{nullptr};
    RenderPass *pass{nullptr};
    std::vector<Texture *> colors;
    Texture *depth{nullptr};
};

Scene &scene() {
    static Scene s; // lives for the whole run
    return s;
}

template <typename Hash, typename Info>
void runHash(benchmark::State &state, const Info &info) {
    Hash hash;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash(info));
    }
}

// A cache hit: hash plus equality against the stored key, among 64 stored keys.
template <typename Hash, typename Info, typename Vary>
void runLookup(benchmark::State &state, const Info &probe, Vary vary) {
    std::unordered_map<Info, int, Hash> cache;
    for (int i = 0; i < 64; ++i) {
        Info key = probe;
        vary(key, i);
        cache.emplace(key, i);
    }
    cache.emplace(probe, -1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.find(probe));
    }
}

void varyPass(RenderPassInfo &info, int i) { info.colorAttachments[0].format = static_cast<Format>(i + 1); }
void varyFramebuffer(FramebufferInfo &info, int i) {
    static std::vector<Texture *> extra;
    while (static_cast<int>(extra.size()) <= i) extra.push_back(scene().device->createTexture(TextureInfo{}));
    info.colorTextures[1] = extra[i];
}
void varySampler(SamplerInfo &info, int i) {
    info.maxAnisotropy = i % 16;
    info.cmpFunc = static_cast<ComparisonFunc>(i / 16);
}

void BM_RenderPassInfo_Hash(benchmark::State &s) { runHash<Hasher<RenderPassInfo>>(s, forwardPass()); }
void BM_RenderPassInfo_Hash_BoostBaseline(benchmark::State &s) { runHash<BoostRenderPassHash>(s, forwardPass()); }
void BM_RenderPassInfo_Lookup(benchmark::State &s) { runLookup<Hasher<RenderPassInfo>>(s, forwardPass(), varyPass); }
void BM_RenderPassInfo_Lookup_BoostBaseline(benchmark::State &s) { runLookup<BoostRenderPassHash>(s, forwardPass(), varyPass); }

void BM_FramebufferInfo_Hash(benchmark::State &s) { runHash<Hasher<FramebufferInfo>>(s, scene().framebuffer()); }
void BM_FramebufferInfo_Hash_BoostBaseline(benchmark::State &s) { runHash<BoostFramebufferHash>(s, scene().framebuffer()); }
void BM_FramebufferInfo_Lookup(benchmark::State &s) {
    runLookup<Hasher<FramebufferInfo>>(s, scene().framebuffer(), varyFramebuffer);
}
void BM_FramebufferInfo_Lookup_BoostBaseline(benchmark::State &s) {
    runLookup<BoostFramebufferHash>(s, scene().framebuffer(), varyFramebuffer);
}

void BM_SamplerInfo_Hash(benchmark::State &s) { runHash<Hasher<SamplerInfo>>(s, trilinear()); }
void BM_SamplerInfo_Hash_BoostBaseline(benchmark::State &s) { runHash<BoostSamplerHash>(s, trilinear()); }
void BM_SamplerInfo_Lookup(benchmark::State &s) { runLookup<Hasher<SamplerInfo>>(s, trilinear(), varySampler); }
void BM_SamplerInfo_Lookup_BoostBaseline(benchmark::State &s) { runLookup<BoostSamplerHash>(s, trilinear(), varySampler); }

BENCHMARK(BM_RenderPassInfo_Hash);
BENCHMARK(BM_RenderPassInfo_Hash_BoostBaseline);
BENCHMARK(BM_RenderPassInfo_Lookup);
BENCHMARK(BM_RenderPassInfo_Lookup_BoostBaseline);
BENCHMARK(BM_FramebufferInfo_Hash);
BENCHMARK(BM_FramebufferInfo_Hash_BoostBaseline);
BENCHMARK(BM_FramebufferInfo_Lookup);
BENCHMARK(BM_FramebufferInfo_Lookup_BoostBaseline);
BENCHMARK(BM_SamplerInfo_Hash);
BENCHMARK(BM_SamplerInfo_Hash_BoostBaseline);
BENCHMARK(BM_SamplerInfo_Lookup);
BENCHMARK(BM_SamplerInfo_Lookup_BoostBaseline);

} // namespace
