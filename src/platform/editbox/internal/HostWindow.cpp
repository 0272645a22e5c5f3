#include "platform/editbox/internal/HostWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace ox::editbox_internal {
namespace {

// The window with keyboard focus, else the first one made.
SDL_Window *mainWindow() {
    SDL_Window *w = SDL_GetKeyboardFocus();
    return w ? w : SDL_GetWindowFromID(1);
}

} // namespace

unsigned long mainWindowX11() {
    SDL_Window *w = mainWindow();
    if (!w) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

int mainWindowHeight() {
    SDL_Window *w = mainWindow();
    int height = 0;
    if (w) SDL_GetWindowSize(w, nullptr, &height);
    return height;
}

} // namespace ox::editbox_internal
