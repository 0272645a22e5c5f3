#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "PlatformFixture.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "platform/linux/SDLHelper.h"
#include "platform/linux/modules/SystemWindow.h"
#include "platform/linux/modules/View.h"

namespace ox::test {
namespace {

TEST(WindowFlagsTest, OnlyFullyListedEntriesReachSDL) {
    struct Case {
        const char *name;
        int32_t engine;
        uint32_t sdl;
    };
    const Case cases[] = {
        {"game default 548", 548, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_INPUT_FOCUS},
        {"half of FULLSCREEN_DESKTOP", 0x1000, 0},
        {"FULLSCREEN_DESKTOP", 0x1001, SDL_WINDOW_FULLSCREEN_DESKTOP},
        {"unlisted bit 29", 1 << 29, 0},
        {"zero", 0, 0},
        {"VULKAN", 0x10000000, SDL_WINDOW_VULKAN},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SDLHelper::windowFlagsToSDL(c.engine), c.sdl) << c.name;
    }
}

class WindowTest : public PlatformTest {
protected:
    SystemWindow *createMainWindow(int width = 320, int height = 240) {
        auto *manager = platform->getInterface<ISystemWindowManager>();
        ISystemWindowInfo info;
        info.title = "window test";
        info.x = 0;
        info.y = 0;
        info.width = width;
        info.height = height;
        info.flags = 548;
        auto *window = dynamic_cast<SystemWindow *>(manager->createWindow(info));
        drain(); // the window system's own show/expose events
        return window;
    }

    static void push(SDL_Event ev) { ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError(); }

    // Other tests' windows come and go on the shared X server, and under load the server's own
    // events for this window can arrive after drain() went quiet. Tests that count the events
    // they push keep only those: their mouse events carry kPushedMouse as the mouse, their window
    // events kPushedWidth x kPushedHeight as data (no real event of these tests' windows does).
    static constexpr Uint32 kPushedMouse = 0x7E57;
    static constexpr int kPushedWidth = 800;
    static constexpr int kPushedHeight = 600;
    struct OnlyPushedEvents {
        OnlyPushedEvents() { SDL_SetEventFilter(&keep, nullptr); }
        ~OnlyPushedEvents() { SDL_SetEventFilter(nullptr, nullptr); }
        OnlyPushedEvents(const OnlyPushedEvents &) = delete;
        OnlyPushedEvents &operator=(const OnlyPushedEvents &) = delete;
        static int SDLCALL keep(void * /*userdata*/, SDL_Event *ev) {
            switch (ev->type) {
            case SDL_MOUSEMOTION: return ev->motion.which == kPushedMouse;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: return ev->button.which == kPushedMouse;
            case SDL_MOUSEWHEEL: return ev->wheel.which == kPushedMouse;
            case SDL_WINDOWEVENT: return ev->window.data1 == kPushedWidth && ev->window.data2 == kPushedHeight;
            default: return 1;
            }
        }
    };

    static SDL_Event windowEvent(SDL_Window *window, SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
        SDL_Event ev{};
        ev.type = SDL_WINDOWEVENT;
        ev.window.windowID = SDL_GetWindowID(window);
        ev.window.event = id;
        ev.window.data1 = data1;
        ev.window.data2 = data2;
        return ev;
    }
};

TEST_F(WindowTest, ManagerHandsOutIdsFromOneAndKeepsTheWindows) {
    OX_SKIP_WITHOUT_NATIVE_WINDOWS();
    SystemWindow *first = createMainWindow();
    ASSERT_NE(first, nullptr);
    auto *manager = platform->getInterface<ISystemWindowManager>();
    EXPECT_EQ(first->getWindowId(), 1U);
    EXPECT_EQ(manager->getWindow(1), first);
    EXPECT_EQ(manager->getWindow(2), nullptr);
    ASSERT_NE(first->getSDLWindow(), nullptr);
    // The handle is the X11 window id; the view the renderer draws into knows the drawable size.
    EXPECT_NE(first->getWindowHandle(), 0U);
    EXPECT_EQ(first->getWindowHandle(), first->getView()->getNativeWindow());
    EXPECT_EQ(first->getView()->getDrawableWidth(), 320U);
    EXPECT_EQ(first->getView()->getDrawableHeight(), 240U);
    EXPECT_FLOAT_EQ(first->getViewSize().width, 320.F);
    EXPECT_FLOAT_EQ(first->getViewSize().height, 240.F);

    SystemWindow *second = createMainWindow();
    EXPECT_EQ(second->getWindowId(), 2U);
    EXPECT_EQ(manager->getWindows().size(), 2U);
}

TEST_F(WindowTest, ExternalHandleWindowGetsNoSDLWindow) {
    auto *manager = platform->getInterface<ISystemWindowManager>();
    int external = 0;
    ISystemWindowInfo info;
    info.width = 100;
    info.height = 100;
    info.flags = 0;
    info.externalHandle = &external;
    auto *window = dynamic_cast<SystemWindow *>(manager->createWindow(info));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getSDLWindow(), nullptr);
    EXPECT_EQ(window->getWindowHandle(), reinterpret_cast<uintptr_t>(&external));
}

TEST_F(WindowTest, FourArgumentFormSitsOnTheBottomOfTheUsableArea) {
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &bounds), 0);
    SystemWindow window(7, nullptr);
    ASSERT_TRUE(window.createWindow("placed", 200, 100, WindowFlags::HIDDEN));
    int x = -1;
    int y = -1;
    SDL_GetWindowPosition(window.getSDLWindow(), &x, &y);
    EXPECT_EQ(x, bounds.x);
    EXPECT_EQ(y, bounds.y + bounds.h - 100);
}

TEST_F(WindowTest, KeysTranslateToEngineCodes) {
    SystemWindow *window = createMainWindow();
    struct Case {
        const char *name;
        SDL_Keycode sym;
        int32_t key;
    };
    const Case cases[] = {
        {"lower-case a", SDLK_a, 65},       {"z", SDLK_z, 90},           {"digit 1", SDLK_1, 49},
        {"F1", SDLK_F1, 112},               {"F5", SDLK_F5, 116},        {"F12", SDLK_F12, 123},
        {"keypad 0", SDLK_KP_0, 10048},     {"keypad 9", SDLK_KP_9, 10057}, {"right shift", SDLK_RSHIFT, 20016},
        {"left shift", SDLK_LSHIFT, 16},    {"quote", SDLK_QUOTE, 222},  {"delete", SDLK_DELETE, 46},
        {"print screen", SDLK_PRINTSCREEN, 20094}, {"keypad enter", SDLK_KP_ENTER, 20013},
        {"return2", SDLK_RETURN2, 13},      {"left arrow", SDLK_LEFT, 37}, {"escape", SDLK_ESCAPE, 27},
        {"unlisted volume-up keeps its scancode", SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP},
        {"scancode in the letter range is shifted too", SDLK_F13, SDL_SCANCODE_F13 - 32},
        {"unlisted character keeps its code", SDLK_HASH, '#'},
    };
    for (const auto &c : cases) {
        Recorder<events::Keyboard, KeyboardEvent> rec;
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.windowID = SDL_GetWindowID(window->getSDLWindow());
        ev.key.keysym.sym = c.sym;
        push(ev);
        platform->pollEvent();
        ASSERT_EQ(rec.records.size(), 1U) << c.name;
        EXPECT_EQ(rec.records[0].key, c.key) << c.name;
        EXPECT_EQ(rec.records[0].action, KeyboardEvent::Action::PRESS) << c.name;
        EXPECT_EQ(rec.records[0].windowId, 1U) << c.name;
    }
}

TEST_F(WindowTest, HeldKeyRepeatsPressAndReleasesOnceWithModifiers) {
    SystemWindow *window = createMainWindow();
    Recorder<events::Keyboard, KeyboardEvent> rec;
    SDL_Event ev{};
    ev.key.windowID = SDL_GetWindowID(window->getSDLWindow());
    ev.key.keysym.sym = SDLK_a;
    ev.key.keysym.mod = KMOD_RALT | KMOD_LCTRL | KMOD_RSHIFT | KMOD_GUI;
    ev.type = SDL_KEYDOWN;
    push(ev);
    ev.key.repeat = 1;
    push(ev);
    ev.type = SDL_KEYUP;
    ev.key.repeat = 0;
    ev.key.keysym.mod = KMOD_NONE;
    push(ev);
    platform->pollEvent();
    ASSERT_EQ(rec.records.size(), 3U);
    EXPECT_EQ(rec.records[0].action, KeyboardEvent::Action::PRESS);
    EXPECT_EQ(rec.records[1].action, KeyboardEvent::Action::PRESS);
    EXPECT_EQ(rec.records[2].action, KeyboardEvent::Action::RELEASE);
    EXPECT_TRUE(rec.records[0].altKeyActive);
    EXPECT_TRUE(rec.records[0].ctrlKeyActive);
    EXPECT_TRUE(rec.records[0].shiftKeyActive);
    EXPECT_FALSE(rec.records[0].metaKeyActive); // the GUI key never sets it
    EXPECT_FALSE(rec.records[2].shiftKeyActive);
}

TEST_F(WindowTest, MouseEventsAndThePressBoundsTest) {
    SystemWindow *window = createMainWindow(320, 240);
    const Uint32 sdlId = SDL_GetWindowID(window->getSDLWindow());
    auto button = [sdlId](Uint32 type, int x, int y, Uint8 number) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.windowID = sdlId;
        ev.button.x = x;
        ev.button.y = y;
        ev.button.button = number;
        ev.button.which = kPushedMouse;
        return ev;
    };
    const OnlyPushedEvents onlyPushed;
    Recorder<events::Mouse, MouseEvent> rec;
    push(button(SDL_MOUSEBUTTONDOWN, 320, 240, SDL_BUTTON_LEFT)); // on the edge: delivered
    push(button(SDL_MOUSEBUTTONDOWN, 321, 10, SDL_BUTTON_LEFT));  // outside: dropped
    push(button(SDL_MOUSEBUTTONDOWN, 10, -1, SDL_BUTTON_LEFT));   // outside: dropped
    push(button(SDL_MOUSEBUTTONUP, 321, 10, SDL_BUTTON_RIGHT));   // releases are never dropped
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = sdlId;
    motion.motion.which = kPushedMouse;
    motion.motion.x = 5;
    motion.motion.y = 6;
    motion.motion.xrel = -2;
    motion.motion.yrel = 3;
    push(motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = sdlId;
    wheel.wheel.which = kPushedMouse;
    wheel.wheel.x = 1;
    wheel.wheel.y = -4;
    push(wheel);
    platform->pollEvent();

    ASSERT_EQ(rec.records.size(), 4U);
    const MouseEvent &down = rec.records[0];
    EXPECT_EQ(down.type, MouseEvent::Type::DOWN);
    EXPECT_FLOAT_EQ(down.x, 320.F);
    EXPECT_EQ(down.button, 0);
    EXPECT_EQ(down.windowId, 1U);
    const MouseEvent &up = rec.records[1];
    EXPECT_EQ(up.type, MouseEvent::Type::UP);
    EXPECT_FLOAT_EQ(up.x, 321.F);
    EXPECT_EQ(up.button, 2);
    const MouseEvent &move = rec.records[2];
    EXPECT_EQ(move.type, MouseEvent::Type::MOVE);
    EXPECT_EQ(move.button, 0xFFFF);
    EXPECT_FLOAT_EQ(move.xDelta, -2.F);
    EXPECT_FLOAT_EQ(move.yDelta, 3.F);
    const MouseEvent &wheelEvent = rec.records[3];
    EXPECT_EQ(wheelEvent.type, MouseEvent::Type::WHEEL);
    EXPECT_FLOAT_EQ(wheelEvent.x, 1.F);
    EXPECT_FLOAT_EQ(wheelEvent.y, -4.F);
    EXPECT_EQ(wheelEvent.button, 0);
}

TEST_F(WindowTest, FingersBecomeTouches) {
    createMainWindow();
    Recorder<events::Touch, TouchEvent> rec;
    const Uint32 types[] = {SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_FINGERUP};
    for (Uint32 type : types) {
        SDL_Event ev{};
        ev.type = type;
        ev.tfinger.fingerId = (SDL_FingerID{1} << 32) | 7; // only the low 32 bits are kept
        ev.tfinger.x = 0.25F;
        ev.tfinger.y = 0.75F;
        push(ev);
    }
    platform->pollEvent();
    ASSERT_EQ(rec.records.size(), 3U);
    EXPECT_EQ(rec.records[0].type, TouchEvent::Type::BEGAN);
    EXPECT_EQ(rec.records[1].type, TouchEvent::Type::MOVED);
    EXPECT_EQ(rec.records[2].type, TouchEvent::Type::ENDED);
    ASSERT_EQ(rec.records[0].touches.size(), 1U);
    EXPECT_EQ(rec.records[0].touches[0].index, 7);
    EXPECT_FLOAT_EQ(rec.records[0].touches[0].x, 0.25F);
    EXPECT_FLOAT_EQ(rec.records[0].touches[0].y, 0.75F);
}

TEST_F(WindowTest, WindowEventsTranslateWithThePixelRatio) {
    makePlatform(2.F);
    // Small and in the corner, away from the X server's pointer (screen centre): the server's own
    // enter and leave events would otherwise mix with the ones pushed below.
    SystemWindow *window = createMainWindow();
    SDL_Window *sdl = window->getSDLWindow();
    struct Case {
        const char *name;
        SDL_WindowEventID id;
        bool delivered;
        WindowEvent::Type type;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {"shown", SDL_WINDOWEVENT_SHOWN, true, WindowEvent::Type::SHOW, 0, 0},
        {"resized", SDL_WINDOWEVENT_RESIZED, true, WindowEvent::Type::RESIZED, 1600, 1200},
        {"size changed", SDL_WINDOWEVENT_SIZE_CHANGED, true, WindowEvent::Type::SIZE_CHANGED, 1600, 1200},
        {"minimized", SDL_WINDOWEVENT_MINIMIZED, true, WindowEvent::Type::MINIMIZED, 0, 0},
        {"restored", SDL_WINDOWEVENT_RESTORED, true, WindowEvent::Type::RESTORED, 0, 0},
        {"enter", SDL_WINDOWEVENT_ENTER, true, WindowEvent::Type::ENTER, 0, 0},
        {"leave", SDL_WINDOWEVENT_LEAVE, true, WindowEvent::Type::LEAVE, 0, 0},
        {"close", SDL_WINDOWEVENT_CLOSE, true, WindowEvent::Type::CLOSE, 0, 0},
        {"exposed", SDL_WINDOWEVENT_EXPOSED, false, {}, 0, 0},
        {"moved", SDL_WINDOWEVENT_MOVED, false, {}, 0, 0},
        {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, false, {}, 0, 0},
    };
    const OnlyPushedEvents onlyPushed;
    for (const auto &c : cases) {
        Recorder<events::WindowEvent, WindowEvent> rec;
        push(windowEvent(sdl, c.id, kPushedWidth, kPushedHeight));
        platform->pollEvent();
        if (!c.delivered) {
            EXPECT_TRUE(rec.records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(rec.records.size(), 1U) << c.name;
        EXPECT_EQ(rec.records[0].type, c.type) << c.name;
        EXPECT_EQ(rec.records[0].width, c.width) << c.name;
        EXPECT_EQ(rec.records[0].height, c.height) << c.name;
        EXPECT_EQ(rec.records[0].windowId, 1U) << c.name;
    }
}

TEST_F(WindowTest, CloseWindowComesBackAsQuitWithoutWindow) {
    SystemWindow *window = createMainWindow();
    // The window system's own events for the new window (shown, exposed) may arrive at any
    // time under load; closing is pushed as a quit, which the filter keeps.
    const OnlyPushedEvents onlyPushed;
    Recorder<events::WindowEvent, WindowEvent> rec;
    window->closeWindow();
    platform->pollEvent();
    ASSERT_EQ(rec.records.size(), 1U);
    EXPECT_EQ(rec.records[0].type, WindowEvent::Type::QUIT);
    EXPECT_EQ(rec.records[0].windowId, 0U);
}

TEST_F(WindowTest, DisablingTheCursorLocksThePointer) {
    SystemWindow *window = createMainWindow();
    std::vector<bool> locks;
    event::Listener<events::PointerLock> listener([&locks](bool locked) { locks.push_back(locked); });
    window->setCursorEnabled(false);
    window->setCursorEnabled(true);
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

TEST_F(WindowTest, ViewFollowsSizeChangesOfItsWindow) {
    SystemWindow *window = createMainWindow(320, 240);
    SDL_SetWindowSize(window->getSDLWindow(), 400, 300);
    SDL_Event ev = windowEvent(window->getSDLWindow(), SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
    push(ev);
    drain();
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window->getSDLWindow(), &w, &h);
    EXPECT_EQ(window->getView()->getDrawableWidth(), static_cast<uint32_t>(w));
    EXPECT_EQ(window->getView()->getDrawableHeight(), static_cast<uint32_t>(h));
}

} // namespace
} // namespace ox::test
