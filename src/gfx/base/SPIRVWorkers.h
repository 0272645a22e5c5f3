#pragma once

// GLSL stages compiled to SPIR-V ahead of their first use, on a few threads each with a compiler
// of its own: a program makes its shaders before it draws with them, and they then compile side
// by side instead of one after the other where each is first drawn.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/base/GFXDef.h"

namespace ox::gfx {

// What a worker made of one stage.
struct SPIRVStage {
    std::vector<uint32_t> words;
    std::vector<uint32_t> activeInputLocations; // a vertex stage's inputs its program reads
};

// One stage queued for a worker, shared by the one who queued it and the worker.
class SPIRVJob {
public:
    SPIRVJob(ShaderStageFlagBit stage, std::string source) : _stage(stage), _source(std::move(source)) {}

    // Waits for the worker; true with its result moved into `out`, false when the stage did not
    // compile (compiling it again with SPIRVUtils::compileGLSL reports why) or was never started.
    bool take(SPIRVStage *out);
    // No longer wanted: a worker skips it if it has not started it.
    void cancel() { _cancelled.store(true, std::memory_order_relaxed); }

private:
    friend class SPIRVWorkers;
    void finish(bool compiled, SPIRVStage result);

    const ShaderStageFlagBit _stage;
    const std::string _source;
    std::atomic<bool> _cancelled{false};
    std::mutex _mutex;
    std::condition_variable _finished;
    bool _done{false};
    bool _compiled{false};
    SPIRVStage _result;
};

class SPIRVWorkers {
public:
    // A worker is started with each job until `count` run, each with a compiler initialised for
    // the Vulkan minor version.
    SPIRVWorkers(int vulkanMinorVersion, unsigned count);
    // Jobs not started are finished as not compiled; the workers are joined.
    ~SPIRVWorkers();
    SPIRVWorkers(const SPIRVWorkers &) = delete;
    SPIRVWorkers &operator=(const SPIRVWorkers &) = delete;

    // Queues one stage; null when no worker runs (the caller compiles where it needs the stage).
    std::shared_ptr<SPIRVJob> submit(ShaderStageFlagBit stage, std::string source);

private:
    void run();

    const int _vulkanMinorVersion;
    const unsigned _count;
    std::mutex _mutex;
    std::condition_variable _queued;
    std::deque<std::shared_ptr<SPIRVJob>> _jobs;
    std::vector<std::thread> _threads;
    bool _stopping{false};
};

} // namespace ox::gfx
