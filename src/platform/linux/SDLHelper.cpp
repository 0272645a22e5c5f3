#include "platform/linux/SDLHelper.h"

#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "platform/BasePlatform.h"
#include "platform/input/InputEvents.h"
#include "platform/interfaces/modules/IScreen.h"
#include "platform/interfaces/modules/ISystemWindow.h"
#include "platform/linux/EnvironmentAdditions.h"

namespace ox {

namespace {

struct FlagEntry {
    int32_t engine;
    uint32_t sdl;
};

constexpr std::array<FlagEntry, 21> WINDOW_FLAGS{{
    {WindowFlags::FULLSCREEN, SDL_WINDOW_FULLSCREEN},
    {WindowFlags::OPENGL, SDL_WINDOW_OPENGL},
    {WindowFlags::SHOWN, SDL_WINDOW_SHOWN},
    {WindowFlags::HIDDEN, SDL_WINDOW_HIDDEN},
    {WindowFlags::BORDERLESS, SDL_WINDOW_BORDERLESS},
    {WindowFlags::RESIZABLE, SDL_WINDOW_RESIZABLE},
    {WindowFlags::MINIMIZED, SDL_WINDOW_MINIMIZED},
    {WindowFlags::MAXIMIZED, SDL_WINDOW_MAXIMIZED},
    {WindowFlags::MOUSE_GRABBED, SDL_WINDOW_MOUSE_GRABBED},
    {WindowFlags::INPUT_FOCUS, SDL_WINDOW_INPUT_FOCUS},
    {WindowFlags::MOUSE_FOCUS, SDL_WINDOW_MOUSE_FOCUS},
    {WindowFlags::FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP},
    {WindowFlags::FOREIGN, SDL_WINDOW_FOREIGN},
    {WindowFlags::ALLOW_HIGHDPI, SDL_WINDOW_ALLOW_HIGHDPI},
    {WindowFlags::MOUSE_CAPTURE, SDL_WINDOW_MOUSE_CAPTURE},
    {WindowFlags::ALWAYS_ON_TOP, SDL_WINDOW_ALWAYS_ON_TOP},
    {WindowFlags::SKIP_TASKBAR, SDL_WINDOW_SKIP_TASKBAR},
    {WindowFlags::UTILITY, SDL_WINDOW_UTILITY},
    {WindowFlags::TOOLTIP, SDL_WINDOW_TOOLTIP},
    {WindowFlags::POPUP_MENU, SDL_WINDOW_POPUP_MENU},
    {WindowFlags::VULKAN, SDL_WINDOW_VULKAN},
}};

// Keys whose engine code is not derived from the SDL keycode by the general rule.
constexpr std::array<std::pair<SDL_Keycode, int32_t>, 58> KEY_TABLE{{
    {SDLK_BACKSPACE, 8},      {SDLK_TAB, 9},           {SDLK_RETURN, 13},       {SDLK_ESCAPE, 27},
    {SDLK_SPACE, 32},         {SDLK_QUOTE, 222},       {SDLK_COMMA, 188},       {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190},       {SDLK_SLASH, 191},       {SDLK_SEMICOLON, 186},   {SDLK_EQUALS, 187},
    {SDLK_LEFTBRACKET, 219},  {SDLK_BACKSLASH, 220},   {SDLK_RIGHTBRACKET, 221}, {SDLK_BACKQUOTE, 192},
    {SDLK_DELETE, 46},        {SDLK_CAPSLOCK, 20},     {SDLK_PRINTSCREEN, 20094}, {SDLK_SCROLLLOCK, 145},
    {SDLK_PAUSE, 19},         {SDLK_INSERT, 45},       {SDLK_HOME, 36},         {SDLK_PAGEUP, 33},
    {SDLK_END, 35},           {SDLK_PAGEDOWN, 34},     {SDLK_RIGHT, 39},        {SDLK_LEFT, 37},
    {SDLK_DOWN, 40},          {SDLK_UP, 38},           {SDLK_NUMLOCKCLEAR, 12}, {SDLK_KP_DIVIDE, 111},
    {SDLK_KP_MULTIPLY, 106},  {SDLK_KP_MINUS, 109},    {SDLK_KP_PLUS, 107},     {SDLK_KP_ENTER, 20013},
    {SDLK_KP_1, 10049},       {SDLK_KP_2, 10050},      {SDLK_KP_3, 10051},      {SDLK_KP_4, 10052},
    {SDLK_KP_5, 10053},       {SDLK_KP_6, 10054},      {SDLK_KP_7, 10055},      {SDLK_KP_8, 10056},
    {SDLK_KP_9, 10057},       {SDLK_KP_0, 10048},      {SDLK_KP_PERIOD, 110},   {SDLK_APPLICATION, 20093},
    {SDLK_RETURN2, 13},       {SDLK_KP_BACKSPACE, 8},  {SDLK_LCTRL, 17},        {SDLK_LSHIFT, 16},
    {SDLK_LALT, 18},          {SDLK_LGUI, 91},         {SDLK_RCTRL, 20017},     {SDLK_RSHIFT, 20016},
    {SDLK_RALT, 20018},       {SDLK_RGUI, 93},
}};

constexpr int32_t SCANCODE_MASK = SDLK_SCANCODE_MASK; // bit 30

void broadcastWindowEvent(WindowEvent::Type type, uint32_t windowId, int32_t width = 0, int32_t height = 0) {
    WindowEvent ev;
    ev.type = type;
    ev.windowId = windowId;
    ev.width = width;
    ev.height = height;
    event::broadcast<events::WindowEvent>(ev);
}

float devicePixelRatio() {
    auto *screen = BasePlatform::getPlatform()->getInterface<IScreen>();
    return screen ? screen->getDevicePixelRatio() : 1.F;
}

// Xlib ends the process with exit(1), from inside whatever call met the trouble (an event poll,
// mostly), when the X server goes away or reports an error on a window that no longer exists.
// The engine would then be torn down by the exit handlers, from inside that call. These handlers
// record the loss instead; the main loop ends the program.
std::atomic<const char *> gWindowSystemLost{nullptr};
std::atomic<bool> gDisplayLost{false};

void windowSystemLost(const char *why) {
    const char *none = nullptr;
    if (gWindowSystemLost.compare_exchange_strong(none, why)) OX_LOGE("Window system lost: %s", why);
}

#if defined(SDL_VIDEO_DRIVER_X11)
std::vector<Window> gWindows; // the X windows of the program's SDL windows (main thread)
XErrorHandler gPreviousErrorHandler = nullptr;

int onDisplayLost(Display * /*display*/) {
    gDisplayLost = true;
    windowSystemLost("the X server went away");
    return 0;
}

// Returning tells Xlib not to exit: the display stays unusable, every later call on it fails.
void onDisplayLostExit(Display * /*display*/, void * /*data*/) {}

int onXError(Display *display, XErrorEvent *error) {
    const bool ours = std::find(gWindows.begin(), gWindows.end(), error->resourceid) != gWindows.end();
    if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        windowSystemLost("a window of the program was destroyed from outside");
        return 0;
    }
    return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}

void watchWindowSystem(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    gWindows.push_back(info.info.x11.window);
    static Display *watched = nullptr;
    if (watched == info.info.x11.display) return;
    watched = info.info.x11.display;
    // SDL's own error handler (installed by SDL_Init) stays behind ours for every other error.
    XSetIOErrorHandler(onDisplayLost);
    XSetIOErrorExitHandler(watched, onDisplayLostExit, nullptr);
    if (XErrorHandler previous = XSetErrorHandler(onXError); previous != onXError) gPreviousErrorHandler = previous;
}
#else
void watchWindowSystem(SDL_Window * /*window*/) {}
#endif

} // namespace

const char *SDLHelper::windowSystemLost() { return gWindowSystemLost.load(); }

bool SDLHelper::displayLost() { return gDisplayLost.load(); }


int SDLHelper::init() {
    // SDL would turn SIGINT and SIGTERM into a quit request, which the engine ignores: the platform
    // answers them itself, as a close of the main window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // With no X display, no Wayland display and no runtime folder named, no window system can be
    // reached, yet the Wayland client would still try and say on standard error why it could not:
    // SDL goes straight to its offscreen windows, which the platform reports itself.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("XDG_RUNTIME_DIR") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    int initialised = 0;
    {
        // Without a session bus SDL's D-Bus client would try to autolaunch one (spawning
        // dbus-launch) for services the game does not use; and the X input method SDL opens would
        // parse the locale's whole compose table, for text input the game never turns on. Both
        // are skipped; the variables are put back afterwards, for whatever uses them later.
        const EnvironmentAdditions quietStart({"DBUS_SESSION_BUS_ADDRESS=disabled:", "XCOMPOSEFILE=/dev/null"});
        initialised = SDL_Init(SDL_INIT_VIDEO);
    }
    OX_FAIL_IF(initialised < 0, -1, "SDL could not initialize! SDL_Error: %s\n", SDL_GetError());
    SDL_StopTextInput();
    return 0;
}

uint32_t SDLHelper::windowFlagsToSDL(int32_t flags) {
    uint32_t sdlFlags = 0;
    for (const auto &entry : WINDOW_FLAGS) {
        if ((flags & entry.engine) == entry.engine) {
            sdlFlags |= entry.sdl;
        }
    }
    return sdlFlags;
}

SDL_Window *SDLHelper::createWindow(const char *title, int x, int y, int width, int height, int flags) {
    // Windows are presented to through Vulkan (the graphics device draws with it). On X11 and
    // Wayland the device makes its surface from the native window, so the window is not made a
    // Vulkan window: that would load every Vulkan driver here, on the main thread, before the
    // device starts beside the scripts. Elsewhere SDL makes the surface and needs the flag;
    // without a Vulkan loader a plain window still opens.
    const char *driver = SDL_GetCurrentVideoDriver();
    const bool nativeSurface = driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    SDL_Window *window = nullptr;
    if (!nativeSurface) window = SDL_CreateWindow(title, x, y, width, height, windowFlagsToSDL(flags) | SDL_WINDOW_VULKAN);
    if (!window) window = SDL_CreateWindow(title, x, y, width, height, windowFlagsToSDL(flags));
    OX_FAIL_IF(!window, nullptr, "Window could not be created! SDL_Error: %s\n", SDL_GetError());
    watchWindowSystem(window);
    return window;
}

SDL_Window *SDLHelper::createWindow(const char *title, int width, int height, int flags) {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) {
        return nullptr;
    }
    // Bottom edge on the bottom of the usable area.
    return createWindow(title, bounds.x, bounds.y + bounds.h - height, width, height, flags);
}

int32_t SDLHelper::sdlKeycodeToKeyCode(SDL_Keycode keycode) {
    for (const auto &[sdlKey, code] : KEY_TABLE) {
        if (sdlKey == keycode) {
            return code;
        }
    }
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
        return 112 + (keycode - SDLK_F1);
    }
    int32_t code = keycode & ~SCANCODE_MASK;
    if (code >= 'a' && code <= 'z') {
        code -= 32;
    }
    return code;
}

void SDLHelper::dispatchSDLEvent(uint32_t windowId, const SDL_Event &sdlEvent) {
    switch (sdlEvent.type) {
        case SDL_QUIT:
            broadcastWindowEvent(WindowEvent::Type::QUIT, 0);
            break;
        case SDL_WINDOWEVENT:
            dispatchWindowEvent(windowId, sdlEvent.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            KeyboardEvent ev;
            ev.windowId = windowId;
            ev.action = sdlEvent.type == SDL_KEYDOWN ? KeyboardEvent::Action::PRESS : KeyboardEvent::Action::RELEASE;
            ev.key = sdlKeycodeToKeyCode(sdlEvent.key.keysym.sym);
            const uint16_t mod = sdlEvent.key.keysym.mod;
            ev.altKeyActive = (mod & KMOD_ALT) != 0;
            ev.ctrlKeyActive = (mod & KMOD_CTRL) != 0;
            ev.shiftKeyActive = (mod & KMOD_SHIFT) != 0;
            event::broadcast<events::Keyboard>(ev);
            break;
        }
        case SDL_MOUSEMOTION: {
            MouseEvent ev;
            ev.type = MouseEvent::Type::MOVE;
            ev.windowId = windowId;
            ev.x = static_cast<float>(sdlEvent.motion.x);
            ev.y = static_cast<float>(sdlEvent.motion.y);
            ev.xDelta = static_cast<float>(sdlEvent.motion.xrel);
            ev.yDelta = static_cast<float>(sdlEvent.motion.yrel);
            ev.button = 0xFFFF;
            event::broadcast<events::Mouse>(ev);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const SDL_MouseButtonEvent &button = sdlEvent.button;
            const bool down = sdlEvent.type == SDL_MOUSEBUTTONDOWN;
            if (down) {
                // Presses outside the window's area are dropped; releases always count.
                int width = 0;
                int height = 0;
                SDL_GetWindowSize(SDL_GetWindowFromID(button.windowID), &width, &height);
                if (button.x < 0 || button.x > width || button.y < 0 || button.y > height) {
                    break;
                }
            }
            MouseEvent ev;
            ev.type = down ? MouseEvent::Type::DOWN : MouseEvent::Type::UP;
            ev.windowId = windowId;
            ev.x = static_cast<float>(button.x);
            ev.y = static_cast<float>(button.y);
            ev.button = static_cast<uint16_t>(button.button - 1);
            event::broadcast<events::Mouse>(ev);
            break;
        }
        case SDL_MOUSEWHEEL: {
            MouseEvent ev;
            ev.type = MouseEvent::Type::WHEEL;
            ev.windowId = windowId;
            ev.x = static_cast<float>(sdlEvent.wheel.x);
            ev.y = static_cast<float>(sdlEvent.wheel.y);
            ev.button = 0;
            event::broadcast<events::Mouse>(ev);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            TouchEvent ev;
            ev.type = sdlEvent.type == SDL_FINGERDOWN     ? TouchEvent::Type::BEGAN
                      : sdlEvent.type == SDL_FINGERMOTION ? TouchEvent::Type::MOVED
                                                          : TouchEvent::Type::ENDED;
            ev.windowId = windowId;
            ev.touches.push_back({sdlEvent.tfinger.x, sdlEvent.tfinger.y, static_cast<int32_t>(sdlEvent.tfinger.fingerId)});
            event::broadcast<events::Touch>(ev);
            break;
        }
        default:
            break;
    }
}

void SDLHelper::dispatchWindowEvent(uint32_t windowId, const SDL_WindowEvent &wevent) {
    switch (wevent.event) {
        case SDL_WINDOWEVENT_SHOWN:
            broadcastWindowEvent(WindowEvent::Type::SHOW, windowId);
            break;
        case SDL_WINDOWEVENT_HIDDEN: {
            // A minimised window is reported by its own MINIMIZED event. Looked up by SDL's id:
            // engine ids drift from SDL's once a window creation has failed.
            SDL_Window *window = SDL_GetWindowFromID(wevent.windowID);
            if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) {
                break;
            }
            broadcastWindowEvent(WindowEvent::Type::HIDDEN, windowId);
            break;
        }
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const float ratio = devicePixelRatio();
            const auto width = static_cast<int32_t>(static_cast<float>(wevent.data1) * ratio);
            const auto height = static_cast<int32_t>(static_cast<float>(wevent.data2) * ratio);
            broadcastWindowEvent(wevent.event == SDL_WINDOWEVENT_RESIZED ? WindowEvent::Type::RESIZED : WindowEvent::Type::SIZE_CHANGED,
                                 windowId, width, height);
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
            broadcastWindowEvent(WindowEvent::Type::MINIMIZED, windowId);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            broadcastWindowEvent(WindowEvent::Type::RESTORED, windowId);
            break;
        case SDL_WINDOWEVENT_ENTER:
            broadcastWindowEvent(WindowEvent::Type::ENTER, windowId);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            broadcastWindowEvent(WindowEvent::Type::LEAVE, windowId);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            broadcastWindowEvent(WindowEvent::Type::CLOSE, windowId);
            break;
        default:
            break;
    }
}

void SDLHelper::setCursorEnabled(bool enabled) {
    SDL_SetRelativeMouseMode(enabled ? SDL_FALSE : SDL_TRUE);
    event::broadcast<events::PointerLock>(!enabled);
}

uintptr_t SDLHelper::getWindowHandle(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window) return 0;
    OX_WARN_FAIL_IF(SDL_GetWindowWMInfo(window, &info) != SDL_TRUE, 0,
                    "The window has no native handle (video driver %s): %s", SDL_GetCurrentVideoDriver(),
                    SDL_GetError());
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        return static_cast<uintptr_t>(info.info.x11.window);
    }
#endif
    OX_LOGW("The window's video driver %s gives no X11 window", SDL_GetCurrentVideoDriver());
    return 0;
}

} // namespace ox
