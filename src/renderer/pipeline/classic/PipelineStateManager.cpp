#include "renderer/pipeline/classic/PipelineStateManager.h"

#include <unordered_map>

#include "base/KeyHash.h"
#include "base/Ptr.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXShader.h"
#include "scene/Pass.h"

namespace ox::pipeline {

namespace {

struct PipelineStateKey {
    uint32_t renderPassHash;
    uint32_t passHash;
    uint32_t attributesHash;
    uint32_t shaderID;
    uint32_t subpass;
    bool operator==(const PipelineStateKey &) const = default;
};

struct PipelineStateKeyHash {
    size_t operator()(const PipelineStateKey &key) const {
        return hashAll(key.renderPassHash, key.passHash, key.attributesHash, key.shaderID, key.subpass);
    }
};

using PipelineStateMap = std::unordered_map<PipelineStateKey, IntrusivePtr<gfx::PipelineState>, PipelineStateKeyHash>;

PipelineStateMap &psoHashMap() {
    static PipelineStateMap map = [] {
        PipelineStateMap made;
        made.max_load_factor(1.0F);
        return made;
    }();
    return map;
}

} // namespace

gfx::PipelineState *PipelineStateManager::getOrCreatePipelineState(const scene::Pass *pass, gfx::Shader *shader,
                                                                   gfx::InputAssembler *inputAssembler,
                                                                   gfx::RenderPass *renderPass, uint32_t subpass) {
    const PipelineStateKey key{renderPass->getHash(), pass->getHash(), inputAssembler->getAttributesHash(),
                               shader->getTypedID(), subpass};
    auto [entry, added] = psoHashMap().try_emplace(key);
    if (entry->second) return entry->second;

    gfx::PipelineStateInfo info;
    info.shader = shader;
    info.pipelineLayout = pass->getPipelineLayout();
    info.renderPass = renderPass;
    info.inputState.attributes = inputAssembler->getAttributes();
    info.rasterizerState = *pass->getRasterizerState();
    info.depthStencilState = *pass->getDepthStencilState();
    info.blendState = *pass->getBlendState();
    info.primitive = pass->getPrimitive();
    info.dynamicStates = pass->getDynamicStates();
    info.bindPoint = gfx::PipelineBindPoint::GRAPHICS;
    info.subpass = subpass;
    entry->second = gfx::Device::getInstance()->createPipelineState(info);
    return entry->second;
}

void PipelineStateManager::destroyAll() {
    for (auto &entry : psoHashMap()) {
        if (entry.second) entry.second->destroy();
    }
    psoHashMap().clear();
}

size_t PipelineStateManager::size() { return psoHashMap().size(); }

} // namespace ox::pipeline
