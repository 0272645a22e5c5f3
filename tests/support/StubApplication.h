#pragma once

#include <memory>
#include <string>
#include <vector>

#include "application/BaseApplication.h"
#include "base/Scheduler.h"
#include "platform/BaseEngine.h"

namespace ox::test {

// Just enough engine for code that posts work to the engine thread: a scheduler whose
// engine-thread queue the test pumps by hand.
class SchedulerOnlyEngine : public BaseEngine {
public:
    int32_t init() override { return 0; }
    int32_t run() override { return 0; }
    int32_t pause() override { return 0; }
    int32_t resume() override { return 0; }
    int32_t restart() override { return 0; }
    void close() override {}
    uint32_t getTotalFrames() const override { return 0; }
    void setPreferredFramesPerSecond(int fps) override { preferredFps = fps; }
    SchedulerPtr getScheduler() const override { return scheduler; }
    bool isInited() const override { return true; }

    SchedulerPtr scheduler = std::make_shared<Scheduler>();
    int preferredFps = 0;
};

// An application that does nothing and has no engine; tests derive what they watch.
class StubApplication : public BaseApplication {
public:
    int init() override { return 0; }
    int run(int, const char **) override { return 0; }
    int pause() override { return 0; }
    int resume() override { return 0; }
    int restart() override { return 0; }
    void close() override {}
    std::shared_ptr<BaseEngine> getEngine() const override { return nullptr; }
    std::vector<std::string> getArguments() const override { return {}; }
    void setArgumentsInternal(int, const char **) override {}
};

// An application whose engine is a SchedulerOnlyEngine.
class SchedulerApplication : public StubApplication {
public:
    std::shared_ptr<BaseEngine> getEngine() const override { return engine; }

    std::shared_ptr<SchedulerOnlyEngine> engine = std::make_shared<SchedulerOnlyEngine>();
};

} // namespace ox::test
