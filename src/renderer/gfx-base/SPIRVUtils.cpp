#include "renderer/gfx-base/SPIRVUtils.h"

#include <algorithm>

#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/Include/Types.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include "base/Log.h"

namespace ox::gfx {

namespace {

// The stages a GLSL source can be for; any other value compiles as a vertex stage.
EShLanguage toLanguage(ShaderStageFlagBit stage) {
    switch (stage) {
        case ShaderStageFlagBit::CONTROL: return EShLangTessControl;
        case ShaderStageFlagBit::EVALUATION: return EShLangTessEvaluation;
        case ShaderStageFlagBit::GEOMETRY: return EShLangGeometry;
        case ShaderStageFlagBit::FRAGMENT: return EShLangFragment;
        case ShaderStageFlagBit::COMPUTE: return EShLangCompute;
        default: return EShLangVertex;
    }
}

constexpr auto MESSAGES = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);

constexpr uint32_t OP_VARIABLE = 59;
constexpr uint32_t OP_DECORATE = 71;
constexpr uint32_t DECORATION_LOCATION = 30;
constexpr uint32_t STORAGE_CLASS_INPUT = 1;
constexpr uint32_t HEADER_WORDS = 5;
constexpr uint32_t INVALID = 0xFFFFFFFFU;

} // namespace

SPIRVUtils *SPIRVUtils::getInstance() {
    static SPIRVUtils instance;
    return &instance;
}

SPIRVUtils::SPIRVUtils() = default;

SPIRVUtils::~SPIRVUtils() {
    _program.reset();
    _shader.reset();
    while (_processInits > 0) {
        glslang::FinalizeProcess();
        --_processInits;
    }
}

void SPIRVUtils::initialize(int vulkanMinorVersion) {
    glslang::InitializeProcess();
    ++_processInits;

    _clientInputSemanticsVersion = 100 + vulkanMinorVersion * 10;
    switch (vulkanMinorVersion) {
        case 2:
        case 3:
        case 4:
            _targetClientVersion = glslang::EShTargetVulkan_1_2;
            _targetLanguageVersion = glslang::EShTargetSpv_1_5;
            break;
        case 1:
            _targetClientVersion = glslang::EShTargetVulkan_1_1;
            _targetLanguageVersion = glslang::EShTargetSpv_1_3;
            break;
        default:
            _targetClientVersion = glslang::EShTargetVulkan_1_0;
            _targetLanguageVersion = glslang::EShTargetSpv_1_0;
            break;
    }
}

void SPIRVUtils::destroy() {
    // The program and shader hold glslang pools; drop them while the process state is alive.
    _program.reset();
    _shader.reset();
    if (_processInits > 0) {
        glslang::FinalizeProcess();
        --_processInits;
    }
    _output.clear();
}

bool SPIRVUtils::compileGLSL(ShaderStageFlagBit stage, const std::string &source) {
    const EShLanguage lang = toLanguage(stage);
    _output.clear();
    _program.reset();
    _shader = std::make_unique<glslang::TShader>(lang);
    const char *text = source.c_str();
    _shader->setStrings(&text, 1);
    _shader->setEnvInput(glslang::EShSourceGlsl, lang, glslang::EShClientVulkan, _clientInputSemanticsVersion);
    _shader->setEnvClient(glslang::EShClientVulkan, static_cast<glslang::EShTargetClientVersion>(_targetClientVersion));
    _shader->setEnvTarget(glslang::EShTargetSpv,
                          static_cast<glslang::EShTargetLanguageVersion>(_targetLanguageVersion));

    glslang::TShader::ForbidIncluder includer;
    if (!_shader->parse(GetDefaultResources(), _clientInputSemanticsVersion, ENoProfile, false, false, MESSAGES,
                        includer)) {
        OX_LOGE("GLSL Parsing Failed:\n%s\n%s", _shader->getInfoLog(), _shader->getInfoDebugLog());
        return false;
    }

    _program = std::make_unique<glslang::TProgram>();
    _program->addShader(_shader.get());
    if (!_program->link(MESSAGES)) {
        OX_LOGE("GLSL Linking Failed:\n%s\n%s", _program->getInfoLog(), _program->getInfoDebugLog());
        _program.reset();
        return false;
    }

    glslang::SpvOptions options;
    options.generateDebugInfo = false;
    options.stripDebugInfo = true;
    options.disableOptimizer = false;
    options.optimizeSize = true;
    options.disassemble = false;
    options.validate = false;
    glslang::GlslangToSpv(*_program->getIntermediate(lang), _output, &options);
    return !_output.empty();
}

void SPIRVUtils::compressInputLocations(std::vector<Attribute> &attributes) {
    if (!_program || _output.size() < HEADER_WORDS) {
        return;
    }

    const uint32_t idBound = _output[3];
    _ids.assign(idBound, Id{});
    const size_t wordCount = _output.size();
    for (size_t pos = HEADER_WORDS; pos < wordCount;) {
        const uint32_t instrWords = _output[pos] >> 16;
        const uint32_t opcode = _output[pos] & 0xFFFFU;
        if (instrWords == 0 || pos + instrWords > wordCount) {
            break; // malformed module: stop rather than walk past the words
        }
        if (opcode == OP_VARIABLE && instrWords >= 4) {
            const uint32_t id = _output[pos + 2];
            if (id < idBound) {
                _ids[id].opcode = opcode;
                _ids[id].typeId = _output[pos + 1];
                _ids[id].storageClass = _output[pos + 3];
            }
        } else if (opcode == OP_DECORATE && instrWords >= 4 && _output[pos + 2] == DECORATION_LOCATION) {
            const uint32_t id = _output[pos + 1];
            if (id < idBound) {
                _ids[id].location = &_output[pos + 3];
            }
        }
        pos += instrWords;
    }

    _program->buildReflection();
    const int inputCount = _program->getNumPipeInputs();
    _activeLocations.clear();
    for (int i = 0; i < inputCount; ++i) {
        _activeLocations.push_back(_program->getPipeInput(i).getType()->getQualifier().layoutLocation);
    }

    _newLocations.assign(attributes.size(), INVALID);
    uint32_t usedLocation = 0;
    auto unusedLocation = static_cast<uint32_t>(inputCount);
    for (const Id &id : _ids) {
        if (id.opcode != OP_VARIABLE || id.storageClass != STORAGE_CLASS_INPUT || !id.location) {
            continue;
        }
        const uint32_t oldLocation = *id.location;
        const bool active =
            std::find(_activeLocations.begin(), _activeLocations.end(), oldLocation) != _activeLocations.end();
        const uint32_t newLocation = active ? usedLocation++ : unusedLocation++;
        *id.location = newLocation;
        for (size_t i = 0; i < attributes.size(); ++i) {
            if (attributes[i].location == oldLocation) {
                _newLocations[i] = newLocation;
                break;
            }
        }
    }

    for (size_t i = 0; i < attributes.size(); ++i) {
        attributes[i].location = _newLocations[i];
    }
    attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                    [](const Attribute &attr) { return attr.location == INVALID; }),
                     attributes.end());
}

} // namespace ox::gfx
