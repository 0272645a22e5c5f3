#include "gfx/base/SPIRVWorkers.h"

#include <system_error>

#include "base/Log.h"
#include "gfx/base/SPIRVUtils.h"

namespace ox::gfx {

bool SPIRVJob::take(SPIRVStage *out) {
    std::unique_lock<std::mutex> lock(_mutex);
    _finished.wait(lock, [this] { return _done; });
    if (!_compiled) return false;
    *out = std::move(_result);
    _compiled = false; // taken once
    return true;
}

void SPIRVJob::finish(bool compiled, SPIRVStage result) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _done = true;
        _compiled = compiled;
        _result = std::move(result);
    }
    _finished.notify_all();
}

SPIRVWorkers::SPIRVWorkers(int vulkanMinorVersion, unsigned count)
    : _vulkanMinorVersion(vulkanMinorVersion), _count(count) {}

SPIRVWorkers::~SPIRVWorkers() {
    std::deque<std::shared_ptr<SPIRVJob>> left;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
        left.swap(_jobs);
    }
    _queued.notify_all();
    for (const std::shared_ptr<SPIRVJob> &job : left) job->finish(false, {});
    for (std::thread &thread : _threads) thread.join();
}

std::shared_ptr<SPIRVJob> SPIRVWorkers::submit(ShaderStageFlagBit stage, std::string source) {
    auto job = std::make_shared<SPIRVJob>(stage, std::move(source));
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) return nullptr;
        if (_threads.size() < _count) {
            try {
                _threads.emplace_back([this] { run(); });
            } catch (const std::system_error &) {
                OX_LOGW("Shader compiler: cannot start a worker thread; %zu run", _threads.size());
            }
        }
        if (_threads.empty()) return nullptr;
        _jobs.push_back(job);
    }
    _queued.notify_one();
    return job;
}

void SPIRVWorkers::run() {
    SPIRVUtils compiler;
    compiler.initialize(_vulkanMinorVersion);
    for (;;) {
        std::shared_ptr<SPIRVJob> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _queued.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping) break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        SPIRVStage result;
        const bool compiled =
            !job->_cancelled.load(std::memory_order_relaxed) && compiler.tryCompileGLSL(job->_stage, job->_source);
        if (compiled) {
            result.words = compiler.getOutput();
            if (job->_stage == ShaderStageFlagBit::VERTEX) result.activeInputLocations = compiler.activeInputLocations();
        }
        job->finish(compiled, std::move(result));
    }
    compiler.destroy();
}

} // namespace ox::gfx
