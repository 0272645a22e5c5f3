#include "renderer/pipeline/render-graph/Factory.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/Object.h"
#include "core/RenderServices.h"
#include "core/assets/EffectAsset.h"
#include "shading/programs/RenderGraphPrograms.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphArchive.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphSerialization.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "renderer/pipeline/render-graph/NativeSetter.h"

namespace ox::render {

namespace {

struct FactoryState {
    NativeRenderingModule *active{nullptr};
    NativePipeline *pipeline{nullptr}; // owned by the root
    std::vector<std::unique_ptr<NativeRenderingModule>> modules;
};

FactoryState &state() {
    static ProcessLifetime<FactoryState> s;
    return *s;
}

std::shared_ptr<NativeProgramLibrary> newLibrary() {
    pmr::memory_resource *resource = pmr::get_default_resource();
    void *storage = resource->allocate(sizeof(NativeProgramLibrary), alignof(NativeProgramLibrary));
    try {
        return {new (storage) NativeProgramLibrary(Allocator(resource)), PmrDeleter{}};
    } catch (...) {
        resource->deallocate(storage, sizeof(NativeProgramLibrary), alignof(NativeProgramLibrary));
        throw;
    }
}

// A vertex found under a parent the graph holds (or under none).
uint32_t findUnder(const NativeProgramLibrary *library, uint32_t parentID, const std::string &name) {
    if (!library) return NULL_VERTEX;
    const LayoutGraphData &g = library->layoutGraph;
    if (parentID != NULL_VERTEX && parentID >= g.numVertices()) return NULL_VERTEX;
    return findVertexByPath(parentID, name, g);
}

// Script objects of the pipeline, of its descriptor-set manager and of the builders on it: a
// builder kept by script names the pipeline's graph, which goes with the pipeline. The first are
// found by their native pointers; builders are reached only through their own script objects,
// so they are looked for among all bound objects.
std::vector<se::Object *> scriptObjectsOf(const NativePipeline *pipeline) {
    std::vector<se::Object *> found;
    if (!se::NativePtrToObjectMap::isValid()) return found;
    const auto *runtime = static_cast<const PipelineRuntime *>(pipeline);
    const void *asPipeline = static_cast<const Pipeline *>(pipeline);
    const void *descriptorSets = pipeline->globalDSManager.get(); // goes with the pipeline
    for (const auto &[ptr, obj] : se::NativePtrToObjectMap::instance()) {
        if (ptr == asPipeline || ptr == runtime || (descriptorSets && ptr == descriptorSets)) found.push_back(obj);
    }
    const se::Class *nodeClass = JSBClassType::findClass<RenderNode>(nullptr);
    if (!nodeClass) return found;
    se::Object::forEachHolding([&](se::Object *obj) {
        // Builders are held as their interfaces, each with its node at its start.
        const se::Class *cls = obj->_getClass();
        if (!cls || !cls->isKindOf(nodeClass)) return;
        const auto *node = dynamic_cast<const NativeRenderNode *>(static_cast<const RenderNode *>(obj->getPrivateData()));
        if (node && node->pipelineRuntime == runtime) found.push_back(obj);
    });
    return found;
}

// Material passes reach the active module through this: they sit below the render graph.
class ActiveModulePrograms final : public RenderGraphPrograms {
public:
    uint32_t getPassID(const std::string &name) const override { return module()->getPassID(name); }
    uint32_t getSubpassID(uint32_t passID, const std::string &name) const override {
        return module()->getSubpassID(passID, name);
    }
    uint32_t getPhaseID(uint32_t subpassOrPassID, const std::string &name) const override {
        return module()->getPhaseID(subpassOrPassID, name);
    }
    IProgramInfo *getProgramInfo(uint32_t phaseID, const std::string &program) const override {
        ProgramInfo *found = find(phaseID, program);
        return found ? &found->programInfo : nullptr;
    }
    const gfx::ShaderInfo *getShaderInfo(uint32_t phaseID, const std::string &program) const override {
        const ProgramInfo *found = find(phaseID, program);
        return found ? &found->shaderInfo : nullptr;
    }
    const std::vector<int32_t> *getBlockSizes(uint32_t phaseID, const std::string &program) const override {
        const ProgramInfo *found = find(phaseID, program);
        return found ? &found->blockSizes : nullptr;
    }
    const HandleMap *getHandleMap(uint32_t phaseID, const std::string &program) const override {
        const ProgramInfo *found = find(phaseID, program);
        return found ? &found->handleMap : nullptr;
    }
    std::string getKey(uint32_t phaseID, const std::string &program, const MacroRecord &defines) const override {
        return library()->getKey(phaseID, program, defines);
    }
    IntrusivePtr<gfx::PipelineLayout> getPipelineLayout(gfx::Device *device, uint32_t phaseID,
                                                        const std::string &program) override {
        return library()->getPipelineLayout(device, phaseID, program);
    }
    gfx::DescriptorSetLayout *getMaterialDescriptorSetLayout(gfx::Device *device, uint32_t phaseID,
                                                             const std::string &program) override {
        return library()->getMaterialDescriptorSetLayout(device, phaseID, program).get();
    }
    gfx::DescriptorSetLayout *getLocalDescriptorSetLayout(gfx::Device *device, uint32_t phaseID,
                                                          const std::string &program) override {
        return library()->getLocalDescriptorSetLayout(device, phaseID, program).get();
    }
    void addEffect(EffectAsset *effect) override {
        addEffectDefaultProperties(effect->techniques);
        library()->addEffect(effect);
    }
    gfx::Shader *getProgramVariant(gfx::Device *device, uint32_t phaseID, const std::string &program,
                                   const MacroRecord &defines) override {
        ProgramProxy *variant = library()->findProgramVariant(device, phaseID, program, defines);
        return variant ? variant->getShader() : nullptr;
    }

private:
    // Asked only while a module is active (see activePrograms).
    static NativeRenderingModule *module() { return state().active; }
    static NativeProgramLibrary *library() { return module()->programLibrary.get(); }
    static ProgramInfo *find(uint32_t phaseID, const std::string &program) {
        const auto group = library()->programGroups.find(phaseID);
        if (group == library()->programGroups.end()) return nullptr;
        const auto found = group->second.programs.find(std::string_view(program));
        return found == group->second.programs.end() ? nullptr : &found->second;
    }
};

RenderGraphPrograms *activePrograms() {
    static ProcessLifetime<ActiveModulePrograms> programs;
    const NativeRenderingModule *active = state().active;
    return active && active->programLibrary ? &*programs : nullptr;
}

} // namespace

void PmrDeleter::operator()(NativeProgramLibrary *library) const {
    if (!library) return;
    pmr::memory_resource *resource = library->layoutGraph.names.get_allocator().resource();
    library->~NativeProgramLibrary();
    resource->deallocate(library, sizeof(NativeProgramLibrary), alignof(NativeProgramLibrary));
}

uint32_t NativeRenderingModule::getPassID(const std::string &name) const {
    return findUnder(programLibrary.get(), NULL_VERTEX, name);
}

uint32_t NativeRenderingModule::getSubpassID(uint32_t passID, const std::string &name) const {
    return findUnder(programLibrary.get(), passID, name);
}

uint32_t NativeRenderingModule::getPhaseID(uint32_t subpassOrPassID, const std::string &name) const {
    return findUnder(programLibrary.get(), subpassOrPassID, name);
}

RenderingModule *Factory::init(gfx::Device *device, const std::vector<unsigned char> &data) {
    std::shared_ptr<NativeProgramLibrary> library = newLibrary();
    try {
        BinaryInputArchive archive(data.data(), data.size(), pmr::get_default_resource());
        load(archive, library->layoutGraph);
    } catch (const LoadGraphFailed &refused) {
        OX_LOGE("Factory::init: the layout graph could not be read (%s: %s); the current module stays",
                refused.what(), refused.why());
        return nullptr;
    } catch (const std::runtime_error &error) {
        OX_LOGE("Factory::init: the layout graph could not be read (%s); the current module stays",
                error.what());
        return nullptr;
    }
    library->init(device);
    setRenderGraphProgramsSource(&activePrograms);
    FactoryState &s = state();
    s.modules.push_back(std::make_unique<NativeRenderingModule>(std::move(library)));
    s.active = s.modules.back().get();
    return s.active;
}

Pipeline *Factory::createPipeline() {
    FactoryState &s = state();
    if (s.pipeline) return s.pipeline;
    OX_FAIL_IF(!s.active, nullptr, "Factory::createPipeline: no rendering module is active");
    NativeProgramLibrary *library = s.active->programLibrary.get();
    s.pipeline = new NativePipeline(Allocator(pmr::get_default_resource()), &library->layoutGraph);
    library->setPipeline(s.pipeline);
    s.pipeline->programLibrary = library;
    return s.pipeline;
}

void Factory::destroy(RenderingModule *module) {
    FactoryState &s = state();
    const auto it = std::find_if(s.modules.begin(), s.modules.end(),
                                 [&](const auto &owned) { return owned.get() == module; });
    OX_FAIL_IF(module && it == s.modules.end(), , "Factory::destroy: not a module this factory made");
    if (module) {
        NativeProgramLibrary *library = static_cast<NativeRenderingModule *>(module)->programLibrary.get();
        // The live pipeline resolves names in this library: it lets go before the library goes.
        if (s.pipeline && library && s.pipeline->layoutGraph == &library->layoutGraph) s.pipeline->detachLibrary();
        // Script keeps neither the module nor the pipeline, which is no longer the factory's.
        detail::detachScriptObjects(module);
        detail::detachScriptObjects(static_cast<Pipeline *>(s.pipeline));
        s.modules.erase(it);
    }
    s.active = nullptr;
    s.pipeline = nullptr;
}

void Factory::destroyAll() {
    FactoryState &s = state();
    while (!s.modules.empty()) destroy(s.modules.back().get());
    s.active = nullptr;
    s.pipeline = nullptr;
}

ProgramLibrary *getProgramLibrary() {
    const FactoryState &s = state();
    return s.active ? s.active->programLibrary.get() : nullptr;
}

RenderingModule *getRenderingModule() { return state().active; }

namespace detail {
void detachScriptObjects(const void *object) {
    if (!object || !se::NativePtrToObjectMap::isValid()) return;
    std::vector<se::Object *> found;
    const auto range = se::NativePtrToObjectMap::instance().equal_range(const_cast<void *>(object));
    for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
    for (se::Object *obj : found) obj->clearPrivateData(true);
}

void forgetPipeline(const NativePipeline *pipeline) {
    for (se::Object *obj : scriptObjectsOf(pipeline)) obj->clearPrivateData(true);
    FactoryState &s = state();
    if (s.pipeline == pipeline) s.pipeline = nullptr;
    for (const auto &module : s.modules) {
        NativeProgramLibrary *library = module->programLibrary.get();
        if (library && library->pipeline == pipeline) library->setPipeline(nullptr);
    }
}
} // namespace detail

void installRenderGraphServices() {
    auto &services = services::renderServices();
    services.createRenderGraphPipeline = []() -> PipelineRuntime * { return Factory::createPipeline(); };
    services.asRenderGraphPipeline = [](PipelineRuntime *runtime) { return dynamic_cast<Pipeline *>(runtime); };
}

} // namespace ox::render
