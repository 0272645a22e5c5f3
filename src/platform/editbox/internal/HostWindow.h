#pragma once

// The SDL window the game draws in, as the edit box needs it. Kept apart because the X11
// headers behind SDL's window-manager info clash with the script engine's.
namespace ox::editbox_internal {

// X11 id of the main window; 0 when there is none or it is not an X11 window.
unsigned long mainWindowX11();
// Height of the main window's content in pixels; 0 when there is no window.
int mainWindowHeight();

} // namespace ox::editbox_internal
