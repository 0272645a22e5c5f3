// Recording and replaying draws through the command-buffer agent, against calling the no-op
// command buffer directly on one thread. Counters give ns per command on each thread.
#include <benchmark/benchmark.h>

#include <chrono>

#include "base/Log.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/empty/EmptyDevice.h"

namespace {

using namespace ox::gfx;
constexpr int DRAWS = 100000;

double nsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

void BM_DirectEmptyCommandBuffer(benchmark::State &state) {
    Device::isSupportDetachDeviceThread = false;
    auto *device = new EmptyDevice();
    device->initialize(DeviceInfo{});
    CommandBuffer *cmdBuff = device->getCommandBuffer();
    const DrawInfo info{36, 0, 0, 0, 0, 1, 0};
    double totalNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < DRAWS; ++i) {
            cmdBuff->draw(info);
        }
        totalNs += nsSince(start);
    }
    state.counters["ns_per_cmd"] = totalNs / (static_cast<double>(state.iterations()) * DRAWS);
    device->destroy();
    device->release();
    Device::isSupportDetachDeviceThread = true;
}

// 100k draws per iteration in one batch: recorded on this thread, replayed on the render thread.
void BM_AgentRecordAndReplay(benchmark::State &state) {
    const int32_t logLevel = ox::Log::slogLevel;
    ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::WARN);
    auto *device = new DeviceAgent(new EmptyDevice());
    device->initialize(DeviceInfo{});
    CommandBuffer *cmdBuff = device->getCommandBuffer();
    const DrawInfo info{36, 0, 0, 0, 0, 1, 0};
    const auto batch = static_cast<int>(state.range(0));
    double recordNs = 0;
    double replayNs = 0;
    for (auto _ : state) {
        for (int done = 0; done < DRAWS; done += batch) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < batch; ++i) {
                cmdBuff->draw(info);
            }
            recordNs += nsSince(start);

            start = std::chrono::steady_clock::now();
            device->flushCommands(&cmdBuff, 1);
            device->getMessageQueue()->kickAndWait(); // returns once the render thread replayed the batch
            replayNs += nsSince(start);
        }
    }
    const double commands = static_cast<double>(state.iterations()) * DRAWS;
    state.counters["record_ns_per_cmd"] = recordNs / commands;
    state.counters["replay_ns_per_cmd"] = replayNs / commands;
    device->destroy();
    device->release();
    ox::Log::slogLevel = logLevel;
}

BENCHMARK(BM_DirectEmptyCommandBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AgentRecordAndReplay)->Arg(DRAWS)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
