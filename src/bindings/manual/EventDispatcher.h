#pragma once

#include <cstdint>

#include "script/jswrapper/v8/Value.h"

namespace ox {

struct TouchEvent;
struct MouseEvent;
struct KeyboardEvent;
struct ControllerEvent;
struct ControllerChangeEvent;

// Delivers the engine bus's input, window, life-cycle and tick events to the script: handlers
// are looked up by name on jsb, the tick calls the global "gameTick". Main thread only.
class EventDispatcher {
public:
    static void init();
    static void destroy();
    static bool initialized();

    // True when jsb held a function of that name and it was called.
    static bool doDispatchJsEvent(const char *jsFunctionName, const se::ValueList &args);

    static void dispatchTouchEvent(const TouchEvent &touchEvent);
    static void dispatchMouseEvent(const MouseEvent &mouseEvent);
    static void dispatchKeyboardEvent(const KeyboardEvent &keyboardEvent);
    static void dispatchControllerEvent(const ControllerEvent &controllerEvent);
    static void dispatchControllerChangeEvent(const ControllerChangeEvent &changeEvent);
    static void dispatchTickEvent(float dt);
    static void dispatchResizeEvent(int width, int height, unsigned int windowId);
    static void dispatchOrientationChangeEvent(int orientation);
    static void dispatchEnterBackgroundEvent();
    static void dispatchEnterForegroundEvent();
    static void dispatchWindowLeaveEvent();
    static void dispatchWindowEnterEvent();
    static void dispatchMemoryWarningEvent();
    // A game with no "onClose" cannot answer its close: the program then ends, as closing asks.
    static void dispatchCloseEvent();
    static void dispatchRestartVM();
    static void dispatchPointerlockChangeEvent(bool value);
};

} // namespace ox
