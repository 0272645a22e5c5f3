#include "scene/DrawBatch2D.h"

#include <algorithm>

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

void DrawBatch2D::fillPass(Material *material, const gfx::DepthStencilState *depthStencilState, uint32_t dsHash,
                           const std::vector<IMacroPatch> *patches) {
    if (!material) return;
    const Material::PassList &source = *material->getPasses();
    _shaders.clear();
    // Passes of an earlier, larger material go: whoever walks the passes would otherwise draw
    // them with the state of a material the batch no longer shows.
    _passes.resize(std::min(_passes.size(), source.size()));
    while (_passes.size() < source.size()) _passes.emplace_back(new Pass(Root::getInstance()));
    for (size_t i = 0; i < source.size(); ++i) {
        Pass *from = source[i];
        if (!from) {
            _shaders.emplace_back(nullptr);
            continue;
        }
        from->update();
        Pass *pass = _passes[i];
        pass->initPassFromTarget(from, depthStencilState ? *depthStencilState : *from->getDepthStencilState(), dsHash);
        _shaders.emplace_back(patches ? pass->getShaderVariant(*patches) : pass->getShaderVariant());
    }
}

} // namespace ox::scene
