#include "gfx/metal/MTLShader.h"

#include "base/Log.h"
#include "gfx/base/SPIRVUtils.h"
#include "gfx/base/SPIRVWorkers.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"

#include <algorithm>
#include <new>
#include <thread>
#include <tuple>
#include <unordered_set>

namespace ox::gfx {

namespace {

const char *stageName(ShaderStageFlagBit stage) {
    switch (stage) {
    case ShaderStageFlagBit::VERTEX: return "vertex";
    case ShaderStageFlagBit::FRAGMENT: return "fragment";
    default: return "compute";
    }
}

constexpr int VULKAN_MINOR_VERSION = 2;

bool compilable(ShaderStageFlagBit stage) {
    return stage == ShaderStageFlagBit::VERTEX || stage == ShaderStageFlagBit::FRAGMENT ||
           stage == ShaderStageFlagBit::COMPUTE;
}

// Every stage's text follows this. "#line 1": glslang's messages count lines in the text the
// shader was given.
constexpr const char *PREAMBLE = "#version 450\n#define OX_USE_METAL 1\n#line 1\n";

// Made with the first shader object, on the thread that makes it: glslang's built-in tables are
// then prepared on a thread of their own while the program goes on to the frame that compiles
// the shader (on the render thread). A program that makes no shader pays for none of it.
SPIRVUtils *spirvCompiler() {
    static SPIRVUtils *spirv = [] {
        SPIRVUtils *instance = SPIRVUtils::getInstance();
        instance->initialize(VULKAN_MINOR_VERSION);
        instance->prepareInBackground(std::string(PREAMBLE) + "void main() {}\n");
        return instance;
    }();
    return spirv;
}

// Half the cores, at most four: the program's main thread and the render thread go on beside them.
SPIRVWorkers &spirvWorkers() {
    static SPIRVWorkers workers(VULKAN_MINOR_VERSION, std::clamp(std::thread::hardware_concurrency() / 2, 1U, 4U));
    return workers;
}

} // namespace

OXMTLShader::OXMTLShader() { spirvCompiler(); }

OXMTLShader::~OXMTLShader() { destroy(); }

void OXMTLShader::doInit(const ShaderInfo & /*info*/) {
    _translationFailed = false;
    for (const ShaderStage &stage : _stages) {
        _compiles.push_back(compilable(stage.stage) ? spirvWorkers().submit(stage.stage, PREAMBLE + stage.source)
                                                    : nullptr);
    }
}

mtl::Library *OXMTLShader::library(ShaderStageFlagBit stage) const {
    switch (stage) {
    case ShaderStageFlagBit::VERTEX: return _vertexLibrary.get();
    case ShaderStageFlagBit::FRAGMENT: return _fragmentLibrary.get();
    default: return _computeLibrary.get();
    }
}

OXMTLGPUShader *OXMTLShader::gpuShader(const OXMTLSubpassSlots *slots) {
    if (_gpuShader) return _gpuShader;
    if (_translationFailed) return nullptr;
    _gpuShader = new (std::nothrow) OXMTLGPUShader();
    OX_FAIL_IF(!_gpuShader, nullptr, "Out of memory for the shader record of %s", _name.c_str());
    for (size_t i = 0; i < _stages.size(); ++i) {
        if (!createMTLFunction(_stages[i], i < _compiles.size() ? _compiles[i].get() : nullptr, slots)) {
            // Not destroy(): a shader still in use defers that, and would keep the half-made
            // record and the stages made before this one for the next caller to build on.
            doDestroy();
            _translationFailed = true;
            for (ShaderStage &made : _stages) std::string().swap(made.source);
            return nullptr;
        }
    }
    _compiles.clear();
    setAvailableBufferBindingIndex();
    nameBindings();
    OX_LOGI("%s compile succeed.", _name.c_str());
    for (ShaderStage &stage : _stages) std::string().swap(stage.source);
    return _gpuShader;
}

bool OXMTLShader::createMTLFunction(ShaderStage &stage, SPIRVJob *ahead, const OXMTLSubpassSlots *slots) {
    const ShaderStageFlagBit kind = stage.stage;
    OX_FAIL_IF(!compilable(kind), false, "Shader type not supported yet!");
    OXMTLDevice *device = OXMTLDevice::getInstance();
    OX_FAIL_IF(!device || !device->mtlDevice(), false, "Can not compile %s shader: no Metal device", stageName(kind));
    SPIRVUtils *spirv = spirvCompiler();
    // A stage a worker did not compile is compiled here, which also reports why it fails.
    SPIRVStage compiled;
    const bool compiledAhead = ahead && ahead->take(&compiled);
    if (compiledAhead) {
        if (kind == ShaderStageFlagBit::VERTEX) {
            spirv->compressInputLocations(compiled.words, compiled.activeInputLocations, _attributes);
        }
    } else {
        if (!spirv->compileGLSL(kind, PREAMBLE + stage.source, _name)) return false;
        if (kind == ShaderStageFlagBit::VERTEX) spirv->compressInputLocations(_attributes);
    }
    const std::vector<uint32_t> &words = compiledAhead ? compiled.words : spirv->getOutput();

    OXMTLStageTranslation translation;
    if (!mu::spirv2MSL(words.data(), words.size(), kind, *_gpuShader, slots,
                       device->maxBufferBindingIndex(), device->maxSamplerUnits(), translation)) {
        return false;
    }
    mtl::CompileOptions options{std::move(translation.spirv), std::move(translation.bindings)};
    mtl::Error error;
    mtl::Ref<mtl::Library> library = device->mtlDevice()->newLibraryWithSource(translation.msl, options, &error);
    if (!library) {
        OX_LOGE("Can not compile %s shader: %s", stageName(kind), error.localizedDescription.c_str());
        OX_LOGE("%s", stage.source.c_str());
        return false;
    }
    mtl::Ref<mtl::Function> function = library->newFunctionWithName("main0");
    auto [libraryField, functionField] =
        kind == ShaderStageFlagBit::VERTEX     ? std::tie(_vertexLibrary, _vertexFunction)
        : kind == ShaderStageFlagBit::FRAGMENT ? std::tie(_fragmentLibrary, _fragmentFunction)
                                               : std::tie(_computeLibrary, _computeFunction);
    libraryField = std::move(library);
    OX_FAIL_IF(!function, false, "Can not create %s function: main0", stageName(kind));
    functionField = std::move(function);
    return true;
}

namespace {
template <typename List>
const std::string *findName(const List &list, uint32_t set, uint32_t binding) {
    for (const auto &entry : list) {
        if (entry.set == set && entry.binding == binding) return &entry.name;
    }
    return nullptr;
}
} // namespace

void OXMTLShader::nameBindings() {
    // The compiled SPIR-V carries no names (the translator makes some up); the shader's
    // reflection lists have the real ones.
    for (auto &[key, b] : _gpuShader->bufferBindings) {
        const std::string *name = findName(_blocks, b.set, b.binding);
        if (!name) name = findName(_buffers, b.set, b.binding);
        if (name) b.name = *name;
    }
    for (auto &[index, t] : _gpuShader->textureBindings) {
        if (const std::string *name = findName(_samplerTextures, t.set, t.binding)) t.name = *name;
    }
}

void OXMTLShader::setAvailableBufferBindingIndex() {
    std::unordered_set<uint32_t> vertexUsed, fragmentUsed;
    for (const auto &[key, binding] : _gpuShader->bufferBindings) {
        if (hasFlag(binding.stages, ShaderStageFlagBit::VERTEX)) vertexUsed.insert(binding.mappedBinding);
        if (hasFlag(binding.stages, ShaderStageFlagBit::FRAGMENT)) fragmentUsed.insert(binding.mappedBinding);
    }
    OXMTLDevice *device = OXMTLDevice::getInstance();
    const uint32_t n = device ? device->maxBufferBindingIndex() : 31;
    _vertexFreeBufferIndices.clear();
    _fragmentFreeBufferIndices.clear();
    for (uint32_t i = n; i-- > 0;) {
        if (!vertexUsed.count(i)) _vertexFreeBufferIndices.push_back(i);
        if (!fragmentUsed.count(i)) _fragmentFreeBufferIndices.push_back(i);
    }
}

uint32_t OXMTLShader::getAvailableBufferBindingIndex(ShaderStageFlagBit stage, uint32_t index) const {
    const std::vector<uint32_t> *list = stage == ShaderStageFlagBit::VERTEX     ? &_vertexFreeBufferIndices
                                        : stage == ShaderStageFlagBit::FRAGMENT ? &_fragmentFreeBufferIndices
                                                                                : nullptr;
    OX_FAIL_IF(!list, 0, "getAvailableBufferBindingIndex: invalid shader stage %d", static_cast<int>(toNumber(stage)));
    OX_FAIL_IF(index >= list->size(), 0,
               "getAvailableBufferBindingIndex: no free buffer index %u for shader %s", index, _name.c_str());
    return (*list)[index];
}

void OXMTLShader::releaseMetalObjects() {
    OXMTLGPUGarbageCollectionPool::getInstance()->collect(
        [objects = std::array<mtl::Ref<mtl::Object>, 6>{_vertexFunction, _fragmentFunction, _computeFunction,
                                                        _vertexLibrary, _fragmentLibrary, _computeLibrary}]() mutable {
            for (auto &object : objects) object = nullptr;
        });
    _vertexFunction = _fragmentFunction = _computeFunction = nullptr;
    _vertexLibrary = _fragmentLibrary = _computeLibrary = nullptr;
}

void OXMTLShader::doDestroy() {
    for (const std::shared_ptr<SPIRVJob> &job : _compiles) {
        if (job) job->cancel();
    }
    _compiles.clear();
    releaseMetalObjects();
    delete _gpuShader;
    _gpuShader = nullptr;
}

} // namespace ox::gfx
