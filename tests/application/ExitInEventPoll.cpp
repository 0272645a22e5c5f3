// Preloaded into the program by a test: a library that calls exit() from inside the main thread's
// event poll once the program runs (as Xlib does on a fatal X error), with the code in
// OX_TEST_EXIT_CODE, at the poll numbered OX_TEST_EXIT_AT_POLL.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>

extern "C" int SDL_PollEvent(SDL_Event *event) {
    static const auto real = reinterpret_cast<int (*)(SDL_Event *)>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    static const char *at = std::getenv("OX_TEST_EXIT_AT_POLL");
    static long polls = 0;
    if (at && ++polls == std::atol(at)) {
        const char *code = std::getenv("OX_TEST_EXIT_CODE");
        std::exit(code ? std::atoi(code) : 1);
    }
    return real ? real(event) : 0;
}
