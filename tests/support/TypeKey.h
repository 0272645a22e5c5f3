#pragma once

// Types a key through the X server's test extension, as a user would. Link x11 and xtst.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace ox::test {

// The top-most mapped window, 0 when there is none.
inline Window topWindow(Display *display) {
    Window root = 0, parent = 0, *children = nullptr, top = 0;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = count; i-- > 0 && !top;) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) top = children[i];
    }
    if (children) XFree(children);
    return top;
}

// Gives the keyboard focus to the top-most mapped window (Xvfb runs no window manager to do it).
inline void focusTopWindow(Display *display) {
    if (const Window top = topWindow(display)) XSetInputFocus(display, top, RevertToParent, CurrentTime);
}

// Presses and releases the key in the top-most window; false without a display or the extension.
inline bool typeKey(unsigned long keysym) {
    Display *display = XOpenDisplay(nullptr);
    if (!display) return false;
    focusTopWindow(display);
    int event = 0, error = 0, major = 0, minor = 0;
    const KeyCode code = XKeysymToKeycode(display, keysym);
    const bool ok = XTestQueryExtension(display, &event, &error, &major, &minor) && code != 0;
    if (ok) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }
    XCloseDisplay(display);
    return ok;
}

} // namespace ox::test
