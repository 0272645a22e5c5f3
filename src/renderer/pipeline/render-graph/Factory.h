#pragma once

// Where the render-graph machinery comes from: script hands the factory the device and the
// layout-graph blob at start-up; the factory loads them into a program library wrapped in the
// active rendering module and makes the single render-graph pipeline the root drives.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox::gfx {
class Device;
}

namespace ox::render {

class NativePipeline;
class NativeProgramLibrary;
class Pipeline;
class ProgramLibrary;

class RenderingModule {
public:
    virtual ~RenderingModule() = default;
    virtual uint32_t getPassID(const std::string &name) const = 0;
    virtual uint32_t getSubpassID(uint32_t passID, const std::string &name) const = 0;
    virtual uint32_t getPhaseID(uint32_t subpassOrPassID, const std::string &name) const = 0;
};

// Returns the library's storage to the memory resource it was made from.
struct PmrDeleter {
    void operator()(NativeProgramLibrary *library) const;
};

class NativeRenderingModule final : public RenderingModule {
public:
    explicit NativeRenderingModule(std::shared_ptr<NativeProgramLibrary> programLibrary)
    : programLibrary(std::move(programLibrary)) {}

    uint32_t getPassID(const std::string &name) const override;
    uint32_t getSubpassID(uint32_t passID, const std::string &name) const override;
    uint32_t getPhaseID(uint32_t subpassOrPassID, const std::string &name) const override;

    std::shared_ptr<NativeProgramLibrary> programLibrary;
};

// Static operations only (an instance, as script may make one, holds nothing). The factory owns
// every module it made (a replaced one stays until destroy or shutdown); the pipeline belongs to
// the root, which deletes it.
class Factory {
public:
    // The new active module, or null (and the previous module stays active) for a malformed blob.
    static RenderingModule *init(gfx::Device *device, const std::vector<unsigned char> &data);
    // The one pipeline, made on the first call; null without an active module.
    static Pipeline *createPipeline();
    // Frees a module made by init; the live pipeline stops using it first.
    static void destroy(RenderingModule *module);
    // Frees every module (engine shutdown).
    static void destroyAll();
};

ProgramLibrary *getProgramLibrary();
RenderingModule *getRenderingModule();

// The root asks the factory for its pipeline when script chose no classic one.
void installRenderGraphServices();

namespace detail {
// A deleted pipeline is no longer handed out or told about, and script objects of it, or of
// builders on it, no longer reach it.
void forgetPipeline(const NativePipeline *pipeline);
// Every script object standing for the object stops reaching it (the object is going away).
void detachScriptObjects(const void *object);
} // namespace detail

} // namespace ox::render
