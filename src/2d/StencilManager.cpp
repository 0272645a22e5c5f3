#include "2d/StencilManager.h"

#include "2d/RenderEntity.h"
#include "base/ProcessLifetime.h"
#include "scene/Material.h"
#include "scene/Pass.h"

namespace ox {

StencilManager *StencilManager::getInstance() {
    static ProcessLifetime<StencilManager> instance;
    return &*instance;
}

StencilStage StencilManager::clear(const RenderEntity *entity) const {
    return entity->getIsMaskInverted() ? StencilStage::CLEAR_INVERTED : StencilStage::CLEAR;
}

void StencilManager::enterLevel(RenderEntity *entity) const {
    entity->setStencilStage(static_cast<uint8_t>(entity->getIsMaskInverted() ? StencilStage::ENTER_LEVEL_INVERTED
                                                                            : StencilStage::ENTER_LEVEL));
}

void StencilManager::setDepthStencilStateFromStage(StencilStage stage) {
    const auto depth = static_cast<uint32_t>(_maskStackSize);
    const uint32_t bit = 1U << ((depth - 1U) & 31U);
    StencilPattern &p = _pattern;
    if (stage == StencilStage::DISABLED) {
        p.stencilTest = 0;
        p.func = gfx::ComparisonFunc::ALWAYS;
        p.stencilMask = p.writeMask = 0xffff;
        p.failOp = gfx::StencilOp::KEEP;
        p.ref = 1;
        return;
    }
    p.stencilTest = 1;
    switch (stage) {
        case StencilStage::CLEAR:
        case StencilStage::ENTER_LEVEL_INVERTED:
        case StencilStage::ENTER_LEVEL:
        case StencilStage::CLEAR_INVERTED: {
            const bool zeroes = stage == StencilStage::CLEAR || stage == StencilStage::ENTER_LEVEL_INVERTED;
            p.func = gfx::ComparisonFunc::NEVER;
            p.failOp = zeroes ? gfx::StencilOp::ZERO : gfx::StencilOp::REPLACE;
            p.stencilMask = p.writeMask = p.ref = bit;
            break;
        }
        case StencilStage::ENABLED:
            p.func = gfx::ComparisonFunc::EQUAL;
            p.failOp = gfx::StencilOp::KEEP;
            p.stencilMask = p.ref = (1U << (depth & 31U)) - 1U;
            p.writeMask = bit;
            break;
        default: break;
    }
}

const gfx::DepthStencilState *StencilManager::getDepthStencilState(StencilStage stage, const Material *material) {
    const auto depth = static_cast<uint32_t>(_maskStackSize);
    const auto stageValue = static_cast<uint32_t>(stage);
    uint32_t depthTest = 0;
    uint32_t depthWrite = 0;
    auto depthFunc = gfx::ComparisonFunc::LESS;
    uint32_t key = 0;
    StateMap *cache = &_cacheStateMap;
    const bool withPass = material && material->getPasses() && !material->getPasses()->empty() &&
                          material->getPasses()->front();
    if (withPass) {
        const gfx::DepthStencilState *ds = material->getPasses()->front()->getDepthStencilState();
        depthTest = ds->depthTest != 0 ? 1 : 0;
        depthWrite = ds->depthWrite != 0 ? 1 : 0;
        depthFunc = ds->depthFunc;
        key = stageValue << 6U | depth << 9U | static_cast<uint32_t>(depthFunc) << 2U | depthWrite << 1U | depthTest;
        cache = &_cacheStateMapWithDepth;
    } else {
        key = stageValue << 16U | depth;
    }
    if (auto it = cache->find(key); it != cache->end()) return it->second.get();

    setDepthStencilStateFromStage(stage);
    auto state = std::make_unique<gfx::DepthStencilState>();
    state->depthTest = depthTest;
    state->depthWrite = depthWrite;
    state->depthFunc = depthFunc;
    const StencilPattern &p = _pattern;
    state->stencilTestFront = state->stencilTestBack = p.stencilTest;
    state->stencilFuncFront = state->stencilFuncBack = p.func;
    state->stencilReadMaskFront = state->stencilReadMaskBack = p.stencilMask;
    state->stencilWriteMaskFront = state->stencilWriteMaskBack = p.writeMask;
    state->stencilFailOpFront = state->stencilFailOpBack = p.failOp;
    state->stencilZFailOpFront = state->stencilZFailOpBack = p.zFailOp;
    state->stencilPassOpFront = state->stencilPassOpBack = p.passOp;
    state->stencilRefFront = state->stencilRefBack = p.ref;
    const gfx::DepthStencilState *result = state.get();
    (*cache)[key] = std::move(state);
    return result;
}

} // namespace ox
