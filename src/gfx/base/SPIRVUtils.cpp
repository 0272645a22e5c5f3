#include "gfx/base/SPIRVUtils.h"

#include <malloc.h>

#include <algorithm>
#include <system_error>

#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/Include/Types.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include "base/Log.h"
#include "base/SpirvInstructions.h"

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

constexpr uint32_t INVALID = 0xFFFFFFFFU;

// The targets are chosen by initialize; the tables glslang shares are looked up by the language
// version of the source and these, so the preparation parses with the same ones.
struct Targets {
    int32_t inputSemantics;
    int32_t client;
    int32_t language;
};

bool parse(glslang::TShader &shader, EShLanguage lang, const char *text, const Targets &targets) {
    shader.setStrings(&text, 1);
    shader.setEnvInput(glslang::EShSourceGlsl, lang, glslang::EShClientVulkan, targets.inputSemantics);
    shader.setEnvClient(glslang::EShClientVulkan, static_cast<glslang::EShTargetClientVersion>(targets.client));
    shader.setEnvTarget(glslang::EShTargetSpv, static_cast<glslang::EShTargetLanguageVersion>(targets.language));
    glslang::TShader::ForbidIncluder includer;
    return shader.parse(GetDefaultResources(), targets.inputSemantics, ENoProfile, false, false, MESSAGES, includer);
}

} // namespace

SPIRVUtils *SPIRVUtils::getInstance() {
    static SPIRVUtils instance;
    return &instance;
}

SPIRVUtils::SPIRVUtils() = default;

SPIRVUtils::~SPIRVUtils() {
    if (_preparation.joinable()) _preparation.join();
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
    if (_preparation.joinable()) _preparation.join();
    _prepared = false;
    // The program and shader hold glslang pools; drop them while the process state is alive.
    _program.reset();
    _shader.reset();
    if (_processInits > 0) {
        glslang::FinalizeProcess();
        --_processInits;
    }
    _output.clear();
}

void SPIRVUtils::prepareInBackground(std::string source) {
    if (_processInits == 0 || _prepared) return;
    _prepared = true;
    const Targets targets{_clientInputSemanticsVersion, _targetClientVersion, _targetLanguageVersion};
    try {
        _preparation = std::thread([source = std::move(source), targets] {
            {
                glslang::TShader shader(EShLangVertex);
                // Parsing makes the tables whatever the outcome; a compile reports its own errors.
                parse(shader, EShLangVertex, source.c_str(), targets);
            }
            // The scratch memory of making them stays with this thread's heap, which no later
            // compile uses: without this the peak resident size grows by some 7 MB.
            malloc_trim(0);
        });
    } catch (const std::system_error &) {
        OX_LOGW("Shader compiler: no thread to prepare glslang's tables on; the first compile makes them");
    }
}

namespace {
const char *stageWord(ShaderStageFlagBit stage) {
    switch (stage) {
        case ShaderStageFlagBit::VERTEX: return "vertex";
        case ShaderStageFlagBit::FRAGMENT: return "fragment";
        case ShaderStageFlagBit::COMPUTE: return "compute";
        default: return "other";
    }
}
} // namespace

bool SPIRVUtils::compileGLSL(ShaderStageFlagBit stage, const std::string &source, const std::string &shaderName) {
    return compile(stage, source, &shaderName);
}

bool SPIRVUtils::tryCompileGLSL(ShaderStageFlagBit stage, const std::string &source) {
    return compile(stage, source, nullptr);
}

bool SPIRVUtils::compile(ShaderStageFlagBit stage, const std::string &source, const std::string *reportAs) {
    const EShLanguage lang = toLanguage(stage);
    _output.clear();
    _program.reset();
    _shader = std::make_unique<glslang::TShader>(lang);
    const Targets targets{_clientInputSemanticsVersion, _targetClientVersion, _targetLanguageVersion};
    const auto which = [&] {
        return !reportAs || reportAs->empty() ? std::string() : " " + *reportAs + ", " + stageWord(stage) + " stage";
    };
    // The parser reads the source up to its first NUL: what follows would be dropped unseen.
    if (source.find('\0') != std::string::npos) {
        if (reportAs) {
            const std::string where = which();
            OX_LOGE("GLSL source refused%s%s: it holds a NUL character, past which the compiler would read nothing",
                    where.empty() ? "" : ":", where.c_str());
        }
        return false;
    }
    if (!parse(*_shader, lang, source.c_str(), targets)) {
        if (reportAs) {
            OX_LOGE("GLSL Parsing Failed:%s\n%s\n%s", which().c_str(), _shader->getInfoLog(), _shader->getInfoDebugLog());
        }
        return false;
    }

    _program = std::make_unique<glslang::TProgram>();
    _program->addShader(_shader.get());
    if (!_program->link(MESSAGES)) {
        if (reportAs) {
            OX_LOGE("GLSL Linking Failed:%s\n%s\n%s", which().c_str(), _program->getInfoLog(),
                    _program->getInfoDebugLog());
        }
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

std::vector<uint32_t> SPIRVUtils::activeInputLocations() {
    std::vector<uint32_t> locations;
    if (!_program) return locations;
    _program->buildReflection();
    const int inputCount = _program->getNumPipeInputs();
    for (int i = 0; i < inputCount; ++i) {
        locations.push_back(_program->getPipeInput(i).getType()->getQualifier().layoutLocation);
    }
    return locations;
}

void SPIRVUtils::compressInputLocations(std::vector<Attribute> &attributes) {
    if (!_program || _output.size() < spirv::HEADER_WORDS) {
        return;
    }
    compressInputLocations(_output, activeInputLocations(), attributes);
}

void SPIRVUtils::compressInputLocations(std::vector<uint32_t> &words, const std::vector<uint32_t> &activeLocations,
                                        std::vector<Attribute> &attributes) {
    if (words.size() < spirv::HEADER_WORDS) {
        return;
    }

    const uint32_t idBound = words[spirv::ID_BOUND_WORD];
    _ids.assign(idBound, Id{});
    // A malformed module ends the walk rather than letting it run past the words.
    for (const spirv::Instruction<uint32_t> in : spirv::instructions(words)) {
        if (in.op == spv::OpVariable && in.wordCount >= 4) {
            const uint32_t id = in[2];
            if (id < idBound) {
                _ids[id].opcode = in.op;
                _ids[id].typeId = in[1];
                _ids[id].storageClass = in[3];
            }
        } else if (in.op == spv::OpDecorate && in.wordCount >= 4 && in[2] == spv::DecorationLocation) {
            const uint32_t id = in[1];
            if (id < idBound) {
                _ids[id].location = &in[3];
            }
        }
    }

    _newLocations.assign(attributes.size(), INVALID);
    uint32_t usedLocation = 0;
    auto unusedLocation = static_cast<uint32_t>(activeLocations.size());
    for (const Id &id : _ids) {
        if (id.opcode != spv::OpVariable || id.storageClass != spv::StorageClassInput || !id.location) {
            continue;
        }
        const uint32_t oldLocation = *id.location;
        const bool active =
            std::find(activeLocations.begin(), activeLocations.end(), oldLocation) != activeLocations.end();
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
