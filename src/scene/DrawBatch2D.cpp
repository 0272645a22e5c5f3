#include "scene/DrawBatch2D.h"

#include "core/Root.h"
#include "scene/Material.h"

namespace ox::scene {

void DrawBatch2D::clear() {
    _inputAssembler = nullptr;
    _descriptorSet = nullptr;
    _model = nullptr;
    _visFlags = DEFAULT_VIS_FLAGS;
}

void DrawBatch2D::setInputAssembler(gfx::InputAssembler *ia) {
    _inputAssembler = ia;
    if (ia) _drawInfo = ia->getDrawInfo();
}

Pass *BatchPassCache::passFor(Pass *source, const gfx::DepthStencilState &dss, uint32_t hashFactor) {
    Entry &entry = _entries[Key{source, hashFactor}];
    // Nothing changes a material while the batcher fills its batches: its uniforms and bindings
    // go to the device once a frame, not once a batch.
    if (!entry.asked) source->update();
    entry.asked = true;
    if (!entry.made) {
        entry.source = source;
        entry.made = new Pass(source->getRoot());
    } else if (entry.sourceRevision == source->getRevision() && entry.madeRevision == entry.made->getRevision() &&
               entry.dss == dss) {
        return entry.made;
    }
    entry.made->initPassFromTarget(source, dss, hashFactor);
    entry.dss = dss;
    entry.sourceRevision = source->getRevision();
    entry.madeRevision = entry.made->getRevision();
    ++_copies;
    return entry.made;
}

Pass *BatchPassCache::blank() {
    if (!_blank) _blank = new Pass(Root::getInstance());
    return _blank;
}

void BatchPassCache::sweep() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->second.asked) {
            it->second.asked = false;
            ++it;
        } else {
            it = _entries.erase(it);
        }
    }
}

void DrawBatch2D::fillPass(Material *material, const gfx::DepthStencilState *depthStencilState, uint32_t dsHash,
                           const std::vector<IMacroPatch> *patches, BatchPassCache *cache) {
    if (!material || !material->getPasses() || material->getPasses()->empty()) return;
    const Material::PassList &source = *material->getPasses();
    _shaders.clear();
    // Passes of an earlier, larger material stay, without a shader: the phases draw only the
    // passes that have one.
    while (_passes.size() < source.size()) _passes.emplace_back(cache ? cache->blank() : new Pass(Root::getInstance()));
    for (size_t i = 0; i < source.size(); ++i) {
        Pass *from = source[i];
        if (!from) {
            if (cache) _passes[i] = cache->blank();
            _shaders.emplace_back(nullptr);
            continue;
        }
        if (!cache) from->update();
        const gfx::DepthStencilState &dss = depthStencilState ? *depthStencilState : *from->getDepthStencilState();
        Pass *pass = nullptr;
        if (cache) {
            pass = _passes[i] = cache->passFor(from, dss, dsHash);
        } else {
            // A pass the cache made is not this batch's to copy into.
            if (_passes[i]->getRefCount() > 1) _passes[i] = new Pass(Root::getInstance());
            pass = _passes[i];
            pass->initPassFromTarget(from, dss, dsHash);
        }
        _shaders.emplace_back(patches ? pass->getShaderVariant(*patches) : pass->getShaderVariant());
    }
}

} // namespace ox::scene
