#pragma once

#include "platform/BasePlatform.h"

namespace ox {

// What desktop platforms share: the per-frame task, the fps value and the generic run.
class UniversalPlatform : public BasePlatform {
public:
    int32_t run(int argc, const char **argv) override;
    void pollEvent() override {}
    void exit() override {}
    int32_t getOSType() override;
    int32_t getSdkVersion() const override { return 0; }
    void runInPlatformThread(const ThreadCallback &task) override { _mainTask = task; }
    int32_t getFps() const override { return _fps; }
    void setFps(int32_t fps) override { _fps = fps; }
    void runTask() override;
    void onDestroy() override;

private:
    ThreadCallback _mainTask;
    int32_t _fps{60};
};

} // namespace ox
