#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "application/OrvixApplication.h"

namespace ox {

// A game: its window and debugger settings and the two start-up scripts.
class BaseGame : public OrvixApplication {
public:
    struct DebuggerInfo {
        bool enabled{true};
        uint32_t port{6086};
        std::string address{"0.0.0.0"};
        bool pauseOnStart{false};
    };
    // -1 means "not set": the defaults below fill it in.
    struct WindowInfo {
        std::string title;
        int32_t x{-1};
        int32_t y{-1};
        int32_t width{-1};
        int32_t height{-1};
        int32_t flags{-1};
    };

    static constexpr int32_t DEFAULT_WIDTH = 800;
    static constexpr int32_t DEFAULT_HEIGHT = 600;
    // SHOWN | RESIZABLE | INPUT_FOCUS
    static constexpr int32_t DEFAULT_FLAGS = 548;

    int init() override;

protected:
    std::string _xxteaKey;
    DebuggerInfo _debuggerInfo;
    WindowInfo _windowInfo;
    std::once_flag _windowCreated;

private:
    void reportFailedStart();
};

} // namespace ox
