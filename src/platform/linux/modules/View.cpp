#include "platform/linux/modules/View.h"

#include "platform/linux/SDLHelper.h"

namespace ox {

View::View(SDL_Window *window) : _window(window) {
    _nativeWindow = SDLHelper::getWindowHandle(window);
    updateDrawableSize();
    // Called by SDL while it queues events, so the size is current before the resize is handled.
    SDL_AddEventWatch(&View::onSDLEvent, this);
}

View::~View() { SDL_DelEventWatch(&View::onSDLEvent, this); }

int View::onSDLEvent(void *userData, SDL_Event *event) {
    auto *view = static_cast<View *>(userData);
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
        event->window.windowID == SDL_GetWindowID(view->_window)) {
        view->updateDrawableSize();
    }
    return 0;
}

void View::updateDrawableSize() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(_window, &width, &height);
    if (width > 0 && height > 0) {
        _drawableWidth = static_cast<uint32_t>(width);
        _drawableHeight = static_cast<uint32_t>(height);
    }
}

} // namespace ox
