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
    // Why the window system cannot be used any more (the X server went away, or a window of the
    // program was destroyed from outside), or null while it can. The main loop then ends the
    // program, tearing the engine down as on a normal quit.
    static const char *windowSystemLost();
    // The X server itself went away: nothing more can be asked of it, not even to end a window.
    static bool displayLost();

    // Engine window flags to SDL window flags; bits no entry lists are dropped.
    static uint32_t windowFlagsToSDL(int32_t flags);
    // SDL keycode to the engine's key code.
    static int32_t sdlKeycodeToKeyCode(SDL_Keycode keycode);
};

} // namespace ox
