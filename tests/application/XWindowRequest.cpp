// A small X client for the program's tests: "destroy NAME" destroys the first window whose name
// contains NAME, as a window manager or xdotool would; "kill NAME" closes the connection of the
// client that made it (XKillClient); "close NAME" asks it to close (WM_DELETE_WINDOW), as a window
// manager's close button does. Exit codes: 0 done, 2 no such window, 69 no display, 64 usage.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

Window findNamed(Display *display, Window window, const char *name) {
    char *windowName = nullptr;
    if (XFetchName(display, window, &windowName) != 0 && windowName) {
        const bool match = std::strstr(windowName, name) != nullptr;
        XFree(windowName);
        if (match) return window;
    }
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) found = findNamed(display, children[i], name);
    if (children) XFree(children);
    return found;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "destroy") != 0 && std::strcmp(argv[1], "kill") != 0 &&
                      std::strcmp(argv[1], "close") != 0)) {
        std::fprintf(stderr, "usage: %s destroy|kill|close WINDOW-NAME\n", argv[0]);
        return 64;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: no X display\n", argv[0]);
        return 69;
    }
    const Window window = findNamed(display, DefaultRootWindow(display), argv[2]);
    if (window == 0) {
        std::fprintf(stderr, "%s: no window named %s\n", argv[0], argv[2]);
        XCloseDisplay(display);
        return 2;
    }
    if (std::strcmp(argv[1], "destroy") == 0) {
        XDestroyWindow(display, window);
    } else if (std::strcmp(argv[1], "close") == 0) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
    } else {
        XKillClient(display, window);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
