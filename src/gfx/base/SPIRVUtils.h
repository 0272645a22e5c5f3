#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"

namespace glslang {
class TShader;
class TProgram;
} // namespace glslang

namespace ox::gfx {

// Compiles GLSL stages to SPIR-V with glslang, one stage at a time. One instance serves the
// process and is used from one thread at a time (the thread that builds shaders).
class SPIRVUtils {
public:
    static SPIRVUtils *getInstance();

    SPIRVUtils();
    ~SPIRVUtils();
    SPIRVUtils(const SPIRVUtils &) = delete;
    SPIRVUtils &operator=(const SPIRVUtils &) = delete;

    // Starts glslang's process state and picks the Vulkan / SPIR-V targets for the minor version.
    void initialize(int vulkanMinorVersion);
    // Waits for the preparation, then ends what initialize started.
    void destroy();

    // Starts a thread that parses `source` (a vertex stage that needs nothing else: an empty main
    // after the preamble every shader has) for the initialised targets, so glslang makes its
    // built-in symbol tables there. They are made once per language version and shared by every
    // later compile in the process, whatever its thread; for GLSL 4.50 they take some 29 MB and
    // 340 million instructions. A compile that comes first waits for them under glslang's own
    // lock. Once until destroy; before initialize, or when no thread can be started, it does
    // nothing (the first compile then makes the tables).
    void prepareInBackground(std::string source);

    // Fills the output with the SPIR-V of one stage. Returns false, after logging glslang's
    // messages (naming the shader and the stage when a name is given), when the source does not
    // parse or link; the output is then empty.
    bool compileGLSL(ShaderStageFlagBit stage, const std::string &source, const std::string &shaderName = {});
    // The same without a word logged: a caller whose try fails compiles with compileGLSL to report.
    bool tryCompileGLSL(ShaderStageFlagBit stage, const std::string &source);

    // For the vertex stage just compiled: moves the inputs the program really reads to the lowest
    // locations, rewriting the SPIR-V and the attribute list to match. Attributes whose location
    // names no input variable are dropped.
    void compressInputLocations(std::vector<Attribute> &attributes);
    // The input locations the vertex stage just compiled reads; none when nothing compiled.
    std::vector<uint32_t> activeInputLocations();
    // The same rewrite of a vertex stage another instance compiled, given what it read.
    void compressInputLocations(std::vector<uint32_t> &words, const std::vector<uint32_t> &activeLocations,
                                std::vector<Attribute> &attributes);

    const uint32_t *getOutputData() const { return _output.data(); }
    size_t getOutputSize() const { return _output.size(); }
    const std::vector<uint32_t> &getOutput() const { return _output; }

    int32_t getClientInputSemanticsVersion() const { return _clientInputSemanticsVersion; }
    int32_t getTargetClientVersion() const { return _targetClientVersion; }
    int32_t getTargetLanguageVersion() const { return _targetLanguageVersion; }

private:
    // Logs the failures under the shader's name when `reportAs` is given.
    bool compile(ShaderStageFlagBit stage, const std::string &source, const std::string *reportAs);

    struct Id {
        uint32_t opcode{0};
        uint32_t typeId{0};
        uint32_t storageClass{0};
        uint32_t *location{nullptr}; // the Location literal inside the SPIR-V words
    };

    int32_t _clientInputSemanticsVersion{0};
    int32_t _targetClientVersion{0x400000};  // Vulkan 1.0
    int32_t _targetLanguageVersion{0x10000}; // SPIR-V 1.0
    int _processInits{0};                    // balances glslang's process state start and finish

    std::thread _preparation; // joined before the process state it uses ends
    bool _prepared{false};

    std::unique_ptr<glslang::TProgram> _program; // released before the shader it links
    std::unique_ptr<glslang::TShader> _shader;
    std::vector<uint32_t> _output;

    // Scratch tables of compressInputLocations, kept to reuse their memory.
    std::vector<Id> _ids;
    std::vector<uint32_t> _newLocations;
};

} // namespace ox::gfx
