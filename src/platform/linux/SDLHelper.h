#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

namespace ox {

// SDL2 behind the window manager: initialisation, window creation and the translation of SDL
// events into engine bus events.
class SDLHelper {
public:
    static int init();
    static SDL_Window *createWindow(const char *title, int width, int height, int flags);
    static SDL_Window *createWindow(const char *title, int x, int y, int width, int height, int flags);
    static void dispatchSDLEvent(uint32_t windowId, const SDL_Event &event);
    static void dispatchWindowEvent(uint32_t windowId, const SDL_WindowEvent &event);
    static void setCursorEnabled(bool enabled);
    // The native (X11) window of an SDL window; 0 where the video driver has none.
    static uintptr_t getWindowHandle(SDL_Window *window);

    // Engine window flags to SDL window flags; bits no entry lists are dropped.
    static uint32_t windowFlagsToSDL(int32_t flags);
    // SDL keycode to the engine's key code.
    static int32_t sdlKeycodeToKeyCode(SDL_Keycode keycode);
};

} // namespace ox
