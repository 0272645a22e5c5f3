#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

namespace ox {

// The engine's drawing surface inside a window: the native window to present to and its
// drawable size in pixels, kept current while the window is resized. The swapchain takes it.
class View {
public:
    explicit View(SDL_Window *window);
    ~View();
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    uintptr_t getNativeWindow() const { return _nativeWindow; }
    SDL_Window *getSDLWindow() const { return _window; }
    uint32_t getDrawableWidth() const { return _drawableWidth; }
    uint32_t getDrawableHeight() const { return _drawableHeight; }

private:
    static int onSDLEvent(void *userData, SDL_Event *event);
    void updateDrawableSize();

    SDL_Window *_window;
    uintptr_t _nativeWindow{0};
    uint32_t _drawableWidth{0};
    uint32_t _drawableHeight{0};
};

} // namespace ox
