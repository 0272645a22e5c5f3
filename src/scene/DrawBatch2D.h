#pragma once
// One draw of 2D content: an input assembler with its draw range, a descriptor set, its own
// copies of a material's passes (whose depth-stencil state and hash may differ, for stencil
// masks) with one shader each, and a layer mask. The 2D batcher pools and refills them.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXShader.h"
#include "scene/MacroPatch.h"
#include "scene/Pass.h"

namespace ox {

class Material;

namespace scene {

class Model;

// The passes 2D batches draw with, kept from frame to frame: one per source pass and stencil
// hash, copied from its source when first asked for and copied again only when the source, the
// depth-stencil state or the kept pass itself changed since. A batch without it copies the
// material's passes into its own every time it is filled. Each kept pass holds its source, so
// a source script let go of is never mistaken for a new one made where it lived; sweep lets go
// of what was not asked for since the last sweep. A source is updated when first asked for
// after a sweep: the batcher sweeps once a frame.
class BatchPassCache {
public:
    Pass *passFor(Pass *source, const gfx::DepthStencilState &dss, uint32_t hashFactor);
    // Stands for a material's empty pass slot: never initialised, so it draws in no phase.
    Pass *blank();
    void sweep();
    size_t size() const { return _entries.size(); }
    // How many times a pass was copied from its source: first copies and copies after a change.
    uint64_t copies() const { return _copies; }

private:
    struct Key {
        const Pass *source;
        uint32_t hashFactor;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key &k) const {
            return std::hash<const void *>()(k.source) ^ (size_t{k.hashFactor} * 0x9E3779B97F4A7C15ULL);
        }
    };
    struct Entry {
        IntrusivePtr<Pass> source;
        IntrusivePtr<Pass> made;
        gfx::DepthStencilState dss;
        uint64_t sourceRevision{0};
        uint64_t madeRevision{0};
        bool asked{false};
    };
    std::unordered_map<Key, Entry, KeyHash> _entries;
    IntrusivePtr<Pass> _blank;
    uint64_t _copies{0};
};

class DrawBatch2D final : public RefCounted {
public:
    static constexpr uint32_t DEFAULT_VIS_FLAGS = 1U << 23U;

    DrawBatch2D() = default;
    ~DrawBatch2D() override = default;

    void clear();
    void setInputAssembler(gfx::InputAssembler *ia);
    // With a cache the batch draws with the cache's passes, else with its own copies.
    void fillPass(Material *material, const gfx::DepthStencilState *depthStencilState, uint32_t dsHash,
                  const std::vector<IMacroPatch> *patches = nullptr, BatchPassCache *cache = nullptr);

    gfx::InputAssembler *getInputAssembler() const { return _inputAssembler; }
    gfx::DescriptorSet *getDescriptorSet() const { return _descriptorSet; }
    void setDescriptorSet(gfx::DescriptorSet *ds) { _descriptorSet = ds; }
    uint32_t getVisFlags() const { return _visFlags; }
    void setVisFlags(uint32_t flags) { _visFlags = flags; }
    const std::vector<IntrusivePtr<Pass>> &getPasses() const { return _passes; }
    const std::vector<IntrusivePtr<gfx::Shader>> &getShaders() const { return _shaders; }
    Model *getModel() const { return _model; }
    void setModel(Model *model) { _model = model; }
    const gfx::DrawInfo &getDrawInfo() const { return _drawInfo; }
    gfx::DrawInfo &getDrawInfo() { return _drawInfo; }
    void setDrawInfo(const gfx::DrawInfo &info) { _drawInfo = info; }

private:
    // Held, like the shaders: script and the batcher may let go of them while a frame still draws.
    IntrusivePtr<gfx::InputAssembler> _inputAssembler;
    IntrusivePtr<gfx::DescriptorSet> _descriptorSet;
    uint32_t _visFlags{DEFAULT_VIS_FLAGS};
    std::vector<IntrusivePtr<Pass>> _passes;
    std::vector<IntrusivePtr<gfx::Shader>> _shaders;
    Model *_model{nullptr};
    gfx::DrawInfo _drawInfo;
};

} // namespace scene
} // namespace ox
