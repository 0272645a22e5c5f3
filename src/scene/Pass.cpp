#include "scene/Pass.h"

#include <cstring>

#include "base/Log.h"
#include "base/MurmurMix.h"
#include "base/ProcessLifetime.h"
#include "core/Root.h"
#include "shading/programs/ProgramLib.h"
#include "shading/programs/RenderGraphPrograms.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"

namespace ox::scene {

namespace {

PassInstancedBufferFactory &instancedBufferFactory() {
    static ProcessLifetime<PassInstancedBufferFactory> factory;
    return *factory;
}

template <typename... V>
uint32_t fold(V... values) {
    uint32_t h = 2;
    ((h = murmur3Block(h, static_cast<uint32_t>(values))), ...);
    return h;
}

uint32_t blendHash(const gfx::BlendState &bs) {
    uint32_t h = fold(bs.isA2C);
    for (const gfx::BlendTarget &t : bs.targets) {
        for (uint32_t v : {t.blend, static_cast<uint32_t>(t.blendEq), static_cast<uint32_t>(t.blendAlphaEq),
                           static_cast<uint32_t>(t.blendColorMask), static_cast<uint32_t>(t.blendSrc),
                           static_cast<uint32_t>(t.blendDst), static_cast<uint32_t>(t.blendSrcAlpha),
                           static_cast<uint32_t>(t.blendDstAlpha)}) {
            h = murmur3Block(h, v);
        }
    }
    return h;
}

uint32_t depthStencilHash(const gfx::DepthStencilState &d) {
    return fold(d.depthTest, d.depthWrite, d.depthFunc, d.stencilTestFront, d.stencilFuncFront, d.stencilRefFront,
                d.stencilReadMaskFront, d.stencilFailOpFront, d.stencilZFailOpFront, d.stencilPassOpFront,
                d.stencilWriteMaskFront, d.stencilTestBack, d.stencilFuncBack, d.stencilRefBack,
                d.stencilReadMaskBack, d.stencilFailOpBack, d.stencilZFailOpBack, d.stencilPassOpBack,
                d.stencilWriteMaskBack);
}

uint32_t rasterizerHash(const gfx::RasterizerState &rs) {
    // Both zeros hash alike; every other value, NaN included, by its bits.
    const uint32_t bias = rs.depthBias == 0.0F ? 0U : std::bit_cast<uint32_t>(rs.depthBias);
    return fold(rs.cullMode, bias, rs.isFrontFaceCCW);
}

} // namespace

void setPassInstancedBufferFactory(PassInstancedBufferFactory factory) { instancedBufferFactory() = std::move(factory); }
const PassInstancedBufferFactory &getPassInstancedBufferFactory() { return instancedBufferFactory(); }

Pass::Pass() : Pass(Root::getInstance()) {}

Pass::Pass(Root *root) : _phase(pipeline::getPhaseID("default")), _root(root), _device(root ? root->getDevice() : nullptr) {
    markChanged();
}

void Pass::markChanged() {
    // Numbered across all passes, so a pass made where a freed one lived never shows its revision.
    static uint64_t last = 0;
    _revision = ++last;
}

Pass::~Pass() { destroy(); }

void Pass::setPhase(uint32_t phase) {
    if (phase == _phase) return;
    _phase = phase;
    markChanged();
    passPhasesChanged();
}

void Pass::overridePipelineStates(const IPassInfoFull & /*original*/, const IPassStates & /*overrides*/) {
    OX_LOGW("base pass cannot override states, please use pass instance instead.");
}

bool Pass::tryCompile(const std::optional<MacroRecord> & /*defineOverrides*/) { return Pass::tryCompile(); }

bool Pass::initialize(const IPassInfoFull &info) {
    if (!doInit(info)) return false;
    resetUBOs();
    resetTextures();
    tryCompile();
    return true;
}

bool Pass::resolveGraphIDs(const IPassInfoFull &info) {
    render::RenderGraphPrograms *graph = render::activeRenderGraphPrograms();
    if (info.phaseID == UNRESOLVED_ID) {
        _passID = graph->getPassID(info.pass.value_or("default"));
        if (info.subpass) _subpassID = graph->getSubpassID(_passID, *info.subpass);
        _phaseID = graph->getPhaseID(getSubpassOrPassID(), info.phase.value_or("default"));
    } else {
        _passID = info.passID;
        _subpassID = info.subpassID;
        _phaseID = info.phaseID;
    }
    OX_FAIL_IF(_passID == UNRESOLVED_ID, false, "Invalid pass ID");
    OX_FAIL_IF(info.subpass && _subpassID == UNRESOLVED_ID, false, "Invalid subpass ID");
    OX_FAIL_IF(_phaseID == UNRESOLVED_ID, false, "Invalid phase ID");
    return true;
}

bool Pass::doInit(const IPassInfoFull &info) {
    markChanged();
    _priority = 128;
    _stage = 100;
    render::RenderGraphPrograms *graph = render::activeRenderGraphPrograms();
    if (graph) {
        if (!resolveGraphIDs(info)) return false;
    } else if (info.phaseID != UNRESOLVED_ID) {
        _passID = info.passID;
    } else if (info.pass && *info.pass != "default") {
        _passID = 0;
    }
    // Everything below needs the program: one the library does not know leaves the pass as it is.
    ProgramLib *lib = graph ? nullptr : ProgramLib::getInstance();
    IProgramInfo *shaderInfo = nullptr;
    ITemplateInfo *templateInfo = nullptr;
    const gfx::ShaderInfo *graphShaderInfo = nullptr;
    const std::vector<int32_t> *graphBlockSizes = nullptr;
    const render::HandleMap *handleMap = nullptr;
    if (graph) {
        shaderInfo = graph->getProgramInfo(_phaseID, info.program);
        graphShaderInfo = graph->getShaderInfo(_phaseID, info.program);
        graphBlockSizes = graph->getBlockSizes(_phaseID, info.program);
        handleMap = graph->getHandleMap(_phaseID, info.program);
    } else if (lib) {
        shaderInfo = lib->getTemplate(info.program);
        templateInfo = lib->getTemplateInfo(info.program);
        handleMap = templateInfo ? &templateInfo->handleMap : nullptr;
    }
    OX_FAIL_IF(!shaderInfo || !handleMap || (graph && (!graphShaderInfo || !graphBlockSizes)) || !_device, false,
               "Pass: no program '%s' to build the pass from", info.program.c_str());
    _phaseString = "default";
    setPhase(pipeline::getPhaseID(_phaseString));
    _primitive = gfx::PrimitiveMode::TRIANGLE_LIST;
    _passIndex = info.passIndex;
    _propertyIndex = info.propertyIndex.value_or(info.passIndex);
    _programName = info.program;
    _defines = info.defines;
    _shaderInfo = shaderInfo;
    if (info.properties) _properties = *info.properties;

    fillPipelineInfo(this, info);
    if (info.stateOverrides) fillPipelineInfo(this, IPassInfoFull(*info.stateOverrides));

    gfx::DescriptorSetLayout *layout = graph ? graph->getMaterialDescriptorSetLayout(_device, _phaseID, _programName)
                                             : lib->getDescriptorSetLayout(_device, _programName, false);
    _descriptorSet = IntrusivePtr<gfx::DescriptorSet>(_device->createDescriptorSet({layout}));

    if (graph) {
        buildMaterialUniformBlocks(graphShaderInfo->blocks, *graphBlockSizes);
    } else {
        buildUniformBlocks(_shaderInfo->blocks, templateInfo->blockSizes);
    }
    _propertyHandleMap = *handleMap;
    // Linked properties point at another property's handle; computed against the map as it
    // stands, then added, so a name that already has a handle keeps it.
    std::vector<std::pair<std::string, uint32_t>> linked;
    for (const auto &[name, prop] : _properties) {
        if (!prop.handleInfo) continue;
        const auto &[target, offset, type] = *prop.handleInfo;
        linked.emplace_back(name, getHandle(target, offset, type));
    }
    for (auto &[name, handle] : linked) _propertyHandleMap.emplace(name, handle);
    return true;
}

void Pass::fillPipelineInfo(Pass *pass, const IPassInfoFull &info) {
    if (!pass) return;
    pass->markChanged();
    if (info.priority) pass->_priority = *info.priority;
    if (info.primitive) pass->_primitive = *info.primitive;
    if (info.stage) pass->_stage = *info.stage;
    if (info.dynamicStates) pass->_dynamicStates = *info.dynamicStates;
    if (info.phase) {
        pass->_phaseString = *info.phase;
        pass->setPhase(pipeline::getPhaseID(*info.phase));
    }
    if (info.blendState) info.blendState->assignToGFXBlendState(pass->_blendState);
    if (info.rasterizerState) info.rasterizerState->assignToGFXRasterizerState(pass->_rs);
    if (info.depthStencilState) info.depthStencilState->assignToGFXDepthStencilState(pass->_depthStencilState);
}

uint32_t Pass::getPassHash(Pass *pass) {
    if (!pass) return 0;
    uint32_t h = 666;
    h = murmur3Block(h, static_cast<uint32_t>(pass->_primitive));
    h = murmur3Block(h, static_cast<uint32_t>(pass->_dynamicStates));
    h = murmur3Block(h, blendHash(pass->_blendState));
    h = murmur3Block(h, depthStencilHash(pass->_depthStencilState));
    h = murmur3Block(h, rasterizerHash(pass->_rs));
    std::string key;
    if (render::RenderGraphPrograms *graph = render::activeRenderGraphPrograms()) {
        key = graph->getKey(pass->_phaseID, pass->_programName, pass->_defines);
        h = murmur3Block(h, pass->_phaseID);
    } else if (ProgramLib *lib = ProgramLib::getInstance()) {
        key = lib->getKey(pass->_programName, pass->_defines);
    }
    h = murmur3Chars(h, key);
    return h;
}

IPassInfoFull Pass::getPassInfoFull() const {
    IPassInfoFull info;
    info.passIndex = _passIndex;
    info.propertyIndex = _propertyIndex;
    info.program = _programName;
    info.defines = _defines;
    info.properties = _properties;
    info.priority = _priority;
    info.primitive = _primitive;
    info.stage = _stage;
    info.rasterizerState.emplace().fromGFXRasterizerState(_rs);
    info.depthStencilState.emplace().fromGFXDepthStencilState(_depthStencilState);
    info.blendState.emplace().fromGFXBlendState(_blendState);
    info.dynamicStates = _dynamicStates;
    info.phase = _phaseString;
    info.passID = _passID;
    info.subpassID = _subpassID;
    info.phaseID = _phaseID;
    return info;
}

void Pass::setState(const gfx::BlendState &bs, const gfx::DepthStencilState &dss, const gfx::RasterizerState &rs,
                    gfx::DescriptorSet *descriptorSet) {
    markChanged();
    _blendState = bs;
    _depthStencilState = dss;
    _rs = rs;
    _descriptorSet = descriptorSet;
}

void Pass::initPassFromTarget(Pass *target, const gfx::DepthStencilState &dss, uint32_t hashFactor) {
    if (!target || target == this) return;
    _priority = target->_priority;
    _stage = target->_stage;
    setPhase(target->_phase);
    _passID = target->_passID;
    _subpassID = target->_subpassID;
    _phaseID = target->_phaseID;
    _primitive = target->_primitive;
    _batchingScheme = target->_batchingScheme;
    _dynamicStates = target->_dynamicStates;
    _blendState = target->_blendState;
    _rs = target->_rs;
    _passIndex = target->_passIndex;
    _propertyIndex = target->_propertyIndex;
    // The 2D batcher refills its passes from the same materials every frame: the containers are
    // copied only when the target or this pass changed them since the last copy.
    if (_copiedFrom != target || _copiedRevision != target->_revision || _revisionAfterCopy != _revision) {
        _programName = target->_programName;
        _defines = target->_defines;
        _properties = target->_properties;
        _dynamics = target->_dynamics;
        _blocks = target->_blocks;
        markChanged();
        _copiedFrom = target;
        _copiedRevision = target->_revision;
        _revisionAfterCopy = _revision;
    }
    _shaderInfo = target->_shaderInfo;
    _targetRootBlock = target->_rootBlock ? target->_rootBlock : target->_targetRootBlock;
    _descriptorSet = target->_descriptorSet;
    _shader = target->_shader;
    _depthStencilState = dss;
    _pipelineLayout = programPipelineLayout();
    _hash = hashFactor ^ target->_hash;
}

bool Pass::isBlend() const {
    for (const gfx::BlendTarget &t : _blendState.targets) {
        if (t.blend != 0) return true;
    }
    return false;
}

void Pass::destroy() {
    if (!_buffers.empty()) {
        for (const IntrusivePtr<gfx::Buffer> &view : _buffers) {
            if (view) view->destroy();
        }
        _buffers.clear();
    }
    if (_rootBuffer) {
        _rootBuffer->destroy();
        _rootBuffer = nullptr;
    }
    for (auto &[key, buffer] : _instancedBuffers) {
        if (buffer) buffer->destroy();
    }
    _instancedBuffers.clear();
    _descriptorSet = nullptr;
    markChanged();
}

PassInstancedBuffer *Pass::getInstancedBuffer(int32_t extraKey) {
    auto found = _instancedBuffers.find(extraKey);
    if (found != _instancedBuffers.end()) return found->second;
    const PassInstancedBufferFactory &factory = instancedBufferFactory();
    if (!factory) return nullptr;
    IntrusivePtr<PassInstancedBuffer> buffer(factory(this));
    if (!buffer) return nullptr;
    _instancedBuffers.emplace(extraKey, buffer);
    return buffer;
}

} // namespace ox::scene
