#include "bindings/manual/EventDispatcher.h"

#include <chrono>
#include <vector>

#include "base/EngineEvents.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/NativeEvents.h"
#include "bindings/manual/internal/ScriptCodecs.h"
#include "platform/BasePlatform.h"
#include "platform/EngineEvents.h"
#include "platform/input/InputEvents.h"

namespace ox {

namespace {

// Registered with their bus at load; bound once by the first init and kept for the process.
event::Listener<events::Touch> listenerTouch;
event::Listener<events::Mouse> listenerMouse;
event::Listener<events::Keyboard> listenerKeyboard;
event::Listener<events::Controller> listenerConroller;
event::Listener<events::ControllerChange> listenerConrollerChange;
event::Listener<events::Tick> listenerTick;
event::Listener<events::Resize> listenerResize;
event::Listener<events::Orientation> listenerOrientation;
event::Listener<events::EnterBackground> listenerEnterBackground;
event::Listener<events::EnterForeground> listenerEnterForeground;
event::Listener<events::WindowLeave> listenerWindowLeave;
event::Listener<events::WindowEnter> listenerWindowEnter;
event::Listener<events::LowMemory> listenerLowMemory;
event::Listener<events::Close> listenerClose;
event::Listener<events::RestartVM> listenerRestartVM;
event::Listener<events::PointerLock> listenerPointerLock;
// Window re-targeting is not forwarded to script: never bound.
event::Listener<events::WindowChanged> listenerWindowChanged;

bool gInitialized = false;
bool gListenersBound = false;

// Reused, rooted script objects: the frequent events make no new script objects.
se::Object *gTouchArray = nullptr;
std::vector<se::Object *> gTouchPool;
se::Object *gMouseEvent = nullptr;
se::Object *gKeyboardEvent = nullptr;
se::Object *gResizeEvent = nullptr;
se::Object *gOrientationEvent = nullptr;
se::Object *gControllerArray = nullptr;
se::Object *gControllerChangeArray = nullptr;

se::Value gTickFunction;
se::ValueList gTickArgs(1);

se::Object *rootedPlainObject() {
    se::Object *obj = se::Object::createPlainObject();
    obj->root();
    return obj;
}

se::Object *cachedObject(se::Object *&slot) {
    if (!slot) slot = rootedPlainObject();
    return slot;
}

se::Object *cachedArray(se::Object *&slot) {
    if (!slot) {
        slot = se::Object::createArrayObject(0);
        slot->root();
    }
    return slot;
}

void releaseCached(se::Object *&slot) {
    if (!slot) return;
    slot->unroot();
    slot->decRef();
    slot = nullptr;
}

bool scriptReady() { return se::ScriptEngine::getInstance() && se::ScriptEngine::getInstance()->isValid(); }

} // namespace

void EventDispatcher::init() {
    gInitialized = true;
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { EventDispatcher::destroy(); });
    if (gListenersBound) return;
    listenerTouch.bind(&dispatchTouchEvent);
    listenerMouse.bind(&dispatchMouseEvent);
    listenerKeyboard.bind(&dispatchKeyboardEvent);
    listenerConroller.bind(&dispatchControllerEvent);
    listenerConrollerChange.bind(&dispatchControllerChangeEvent);
    listenerTick.bind(&dispatchTickEvent);
    listenerResize.bind(&dispatchResizeEvent);
    listenerOrientation.bind(&dispatchOrientationChangeEvent);
    listenerEnterBackground.bind(&dispatchEnterBackgroundEvent);
    listenerWindowLeave.bind(&dispatchWindowLeaveEvent);
    listenerWindowEnter.bind(&dispatchWindowEnterEvent);
    listenerEnterForeground.bind(&dispatchEnterForegroundEvent);
    listenerLowMemory.bind(&dispatchMemoryWarningEvent);
    listenerClose.bind(&dispatchCloseEvent);
    listenerRestartVM.bind(&dispatchRestartVM);
    listenerPointerLock.bind(&dispatchPointerlockChangeEvent);
    gListenersBound = true;
}

void EventDispatcher::destroy() {
    for (se::Object *obj : gTouchPool) {
        obj->unroot();
        obj->decRef();
    }
    gTouchPool.clear();
    for (se::Object **slot : {&gTouchArray, &gControllerArray, &gControllerChangeArray, &gMouseEvent, &gKeyboardEvent,
                              &gResizeEvent, &gOrientationEvent}) {
        releaseCached(*slot);
    }
    gInitialized = false;
    gTickFunction.setUndefined();
}

bool EventDispatcher::initialized() { return gInitialized && scriptReady(); }

bool EventDispatcher::doDispatchJsEvent(const char *jsFunctionName, const se::ValueList &args) {
    if (!scriptReady()) return false;
    se::AutoHandleScope scope;
    se::Object *jsb = jsb_internal::jsbObject();
    if (!jsb) return false;
    se::Value func;
    jsb->getProperty(jsFunctionName, &func);
    if (!func.isObject() || !func.toObject()->isFunction()) return false;
    func.toObject()->call(args, nullptr);
    return true;
}

void EventDispatcher::dispatchTouchEvent(const TouchEvent &touchEvent) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    static constexpr const char *NAMES[] = {"onTouchStart", "onTouchMove", "onTouchEnd", "onTouchCancel"};
    const auto type = static_cast<uint32_t>(touchEvent.type);
    se::Object *array = cachedArray(gTouchArray);
    const auto count = static_cast<uint32_t>(touchEvent.touches.size());
    array->setProperty("length", se::Value(count));
    while (gTouchPool.size() < count) gTouchPool.push_back(rootedPlainObject());
    for (uint32_t i = 0; i < count; ++i) {
        const TouchInfo &t = touchEvent.touches[i];
        se::Object *obj = gTouchPool[i];
        obj->setProperty("identifier", se::Value(t.index));
        obj->setProperty("clientX", se::Value(t.x));
        obj->setProperty("clientY", se::Value(t.y));
        obj->setProperty("pageX", se::Value(t.x));
        obj->setProperty("pageY", se::Value(t.y));
        array->setArrayElement(i, se::Value(obj));
    }
    if (type >= 4) return;
    doDispatchJsEvent(NAMES[type], {se::Value(array), se::Value(touchEvent.windowId)});
}

void EventDispatcher::dispatchMouseEvent(const MouseEvent &mouseEvent) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    se::Object *obj = cachedObject(gMouseEvent);
    const auto type = static_cast<uint32_t>(mouseEvent.type);
    if (type == 3) {
        obj->setProperty("wheelDeltaX", se::Value(mouseEvent.x));
        obj->setProperty("wheelDeltaY", se::Value(mouseEvent.y));
    } else {
        if (type == 0 || type == 1) obj->setProperty("button", se::Value(mouseEvent.button));
        obj->setProperty("x", se::Value(mouseEvent.x));
        obj->setProperty("y", se::Value(mouseEvent.y));
        if (type == 2) {
            obj->setProperty("xDelta", se::Value(mouseEvent.xDelta));
            obj->setProperty("yDelta", se::Value(mouseEvent.yDelta));
        }
    }
    obj->setProperty("windowId", se::Value(mouseEvent.windowId));
    static constexpr const char *NAMES[] = {"onMouseDown", "onMouseUp", "onMouseMove", "onMouseWheel"};
    if (type >= 4) return;
    doDispatchJsEvent(NAMES[type], {se::Value(obj)});
}

void EventDispatcher::dispatchKeyboardEvent(const KeyboardEvent &keyboardEvent) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    se::Object *obj = cachedObject(gKeyboardEvent);
    const auto action = static_cast<uint32_t>(keyboardEvent.action);
    obj->setProperty("altKey", se::Value(keyboardEvent.altKeyActive));
    obj->setProperty("ctrlKey", se::Value(keyboardEvent.ctrlKeyActive));
    obj->setProperty("metaKey", se::Value(keyboardEvent.metaKeyActive));
    obj->setProperty("shiftKey", se::Value(keyboardEvent.shiftKeyActive));
    obj->setProperty("repeat", se::Value(action == 2));
    obj->setProperty("keyCode", se::Value(keyboardEvent.key));
    obj->setProperty("windowId", se::Value(keyboardEvent.windowId));
    obj->setProperty("code", se::Value(keyboardEvent.code));
    if (action > 2) return;
    doDispatchJsEvent(action == 1 ? "onKeyUp" : "onKeyDown", {se::Value(obj)});
}

namespace {

// A new array of new plain objects, each with the two given properties.
template <typename Item, typename Fill>
se::Object *newInfoArray(const std::vector<Item> &items, Fill &&fill) {
    se::Object *array = se::Object::createArrayObject(items.size());
    for (uint32_t i = 0; i < items.size(); ++i) {
        se::HandleObject element(se::Object::createPlainObject());
        fill(element.get(), items[i]);
        array->setArrayElement(i, se::Value(element));
    }
    return array;
}

} // namespace

void EventDispatcher::dispatchControllerEvent(const ControllerEvent &controllerEvent) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    se::Object *array = cachedArray(gControllerArray);
    array->setProperty("length", se::Value(static_cast<uint32_t>(controllerEvent.controllerInfos.size())));
    for (uint32_t i = 0; i < controllerEvent.controllerInfos.size(); ++i) {
        const ControllerInfo &info = *controllerEvent.controllerInfos[i];
        se::HandleObject controller(se::Object::createPlainObject());
        controller->setProperty("id", se::Value(info.id));
        se::HandleObject buttons(newInfoArray(info.buttonInfos, [](se::Object *o, const ControllerInfo::ButtonInfo &b) {
            o->setProperty("code", se::Value(b.key));
            o->setProperty("isPressed", se::Value(b.isPressed ? 1 : 0));
        }));
        se::HandleObject axes(newInfoArray(info.axisInfos, [](se::Object *o, const ControllerInfo::AxisInfo &a) {
            o->setProperty("code", se::Value(a.axis));
            o->setProperty("value", se::Value(a.value));
        }));
        se::HandleObject touches(
            newInfoArray(info.buttonTouchInfos, [](se::Object *o, const ControllerInfo::ButtonTouchInfo &t) {
                o->setProperty("code", se::Value(t.key));
                o->setProperty("value", se::Value(t.value));
            }));
        controller->setProperty("axisInfoList", se::Value(axes));
        controller->setProperty("buttonInfoList", se::Value(buttons));
        controller->setProperty("touchInfoList", se::Value(touches));
        array->setArrayElement(i, se::Value(controller));
    }
    const bool handle = controllerEvent.type == ControllerEvent::Type::HANDLE;
    doDispatchJsEvent(handle ? "onHandleInput" : "onControllerInput", {se::Value(array)});
}

void EventDispatcher::dispatchControllerChangeEvent(const ControllerChangeEvent &changeEvent) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    se::Object *array = cachedArray(gControllerChangeArray);
    array->setProperty("length", se::Value(static_cast<uint32_t>(changeEvent.controllerIds.size())));
    for (uint32_t i = 0; i < changeEvent.controllerIds.size(); ++i) {
        array->setArrayElement(i, se::Value(changeEvent.controllerIds[i]));
    }
    doDispatchJsEvent("onControllerChange", {se::Value(array)});
}

void EventDispatcher::dispatchTickEvent(float /*dt*/) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (gTickFunction.isUndefined()) engine->getGlobalObject()->getProperty("gameTick", &gTickFunction);
    const auto elapsed = std::chrono::steady_clock::now() - engine->getStartTime();
    const auto ms = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
    gTickArgs[0].setDouble(static_cast<double>(ms));
    if (gTickFunction.isObject() && gTickFunction.toObject()->isFunction()) {
        gTickFunction.toObject()->call(gTickArgs, nullptr);
    }
}

void EventDispatcher::dispatchResizeEvent(int width, int height, unsigned int windowId) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    se::Object *obj = cachedObject(gResizeEvent);
    obj->setProperty("windowId", se::Value(windowId));
    obj->setProperty("width", se::Value(width));
    obj->setProperty("height", se::Value(height));
    doDispatchJsEvent("onResize", {se::Value(obj)});
}

void EventDispatcher::dispatchOrientationChangeEvent(int orientation) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    se::Object *obj = cachedObject(gOrientationEvent);
    obj->setProperty("orientation", se::Value(orientation));
    doDispatchJsEvent("onOrientationChanged", {se::Value(obj)});
}

void EventDispatcher::dispatchEnterBackgroundEvent() { doDispatchJsEvent("onPause", se::EmptyValueArray); }
void EventDispatcher::dispatchEnterForegroundEvent() { doDispatchJsEvent("onResume", se::EmptyValueArray); }
void EventDispatcher::dispatchWindowLeaveEvent() { doDispatchJsEvent("onWindowLeave", se::EmptyValueArray); }
void EventDispatcher::dispatchWindowEnterEvent() { doDispatchJsEvent("onWindowEnter", se::EmptyValueArray); }
void EventDispatcher::dispatchMemoryWarningEvent() { doDispatchJsEvent("onMemoryWarning", se::EmptyValueArray); }
void EventDispatcher::dispatchCloseEvent() {
    if (!doDispatchJsEvent("onClose", se::EmptyValueArray)) {
        if (BasePlatform *platform = BasePlatform::getPlatform()) platform->exit();
    }
}
void EventDispatcher::dispatchRestartVM() { doDispatchJsEvent("onRestartVM", se::EmptyValueArray); }

void EventDispatcher::dispatchPointerlockChangeEvent(bool value) {
    if (!scriptReady()) return;
    se::AutoHandleScope scope;
    doDispatchJsEvent("onPointerlockChange", {se::Value(value)});
}

} // namespace ox
