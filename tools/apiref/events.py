"""The event handlers the engine calls on the `jsb` object: hand-written in the engine, so listed
here, with what each is given (see docs/input.md)."""

# name, when, argument
HANDLERS = [
    ("onKeyDown", "a key goes down, and again while it is held", "`{ keyCode, code, shiftKey, ctrlKey, altKey, metaKey, repeat, windowId }`"),
    ("onKeyUp", "a key comes up", "the same as `onKeyDown`"),
    ("onMouseDown", "a mouse button goes down inside the window", "`{ button, x, y, windowId }`"),
    ("onMouseUp", "a mouse button comes up", "`{ button, x, y, windowId }`"),
    ("onMouseMove", "the pointer moves over the window", "`{ x, y, xDelta, yDelta, windowId }`"),
    ("onMouseWheel", "the wheel turns", "`{ wheelDeltaX, wheelDeltaY, windowId }`"),
    ("onTouchStart", "fingers touch", "an array of `{ identifier, clientX, clientY, pageX, pageY }`, the window's id"),
    ("onTouchMove", "fingers move", "as `onTouchStart`"),
    ("onTouchEnd", "fingers leave", "as `onTouchStart`"),
    ("onTouchCancel", "a touch is cancelled", "as `onTouchStart`"),
    ("onResize", "the window's size changed", "`{ width, height, windowId }`"),
    ("onWindowEnter", "the pointer entered the window", "nothing"),
    ("onWindowLeave", "the pointer left the window", "nothing"),
    ("onPause", "the window was minimised or hidden", "nothing"),
    ("onResume", "the window was shown or restored", "nothing"),
    ("onClose", "the close button, SIGTERM, SIGINT or SIGHUP; without it the program closes itself", "nothing"),
    ("onControllerInput", "a game controller's state changed", "an array of `{ id, axisInfoList, buttonInfoList, touchInfoList }`"),
    ("onHandleInput", "a hand controller's state changed", "as `onControllerInput`"),
    ("onControllerChange", "controllers were connected or disconnected", "an array of the controllers' ids"),
    ("onOrientationChanged", "the screen's orientation changed", "`{ orientation }`"),
    ("onMemoryWarning", "the system is short of memory", "nothing"),
    ("onRestartVM", "the script engine is about to restart", "nothing"),
    ("onPointerlockChange", "the pointer was locked or freed", "a boolean: locked"),
    ("onError", "a function, called with a function: it gets every uncaught exception's location, message and stack", "`(location, message, stack)`"),
]

TS_ARGUMENTS = {
    "onKeyDown": "ev: KeyEvent", "onKeyUp": "ev: KeyEvent", "onMouseDown": "ev: MouseButtonEvent",
    "onMouseUp": "ev: MouseButtonEvent", "onMouseMove": "ev: MouseMoveEvent", "onMouseWheel": "ev: MouseWheelEvent",
    "onTouchStart": "touches: Touch[], windowId: number", "onTouchMove": "touches: Touch[], windowId: number",
    "onTouchEnd": "touches: Touch[], windowId: number", "onTouchCancel": "touches: Touch[], windowId: number",
    "onResize": "ev: ResizeEvent", "onControllerInput": "controllers: any[]", "onHandleInput": "controllers: any[]",
    "onControllerChange": "ids: number[]", "onOrientationChanged": "ev: { orientation: number }",
    "onPointerlockChange": "locked: boolean",
}

TS_EVENT_TYPES = """    interface KeyEvent { keyCode: number; code: string; shiftKey: boolean; ctrlKey: boolean; altKey: boolean;
        metaKey: boolean; repeat: boolean; windowId: number; }
    interface MouseButtonEvent { button: number; x: number; y: number; windowId: number; }
    interface MouseMoveEvent { x: number; y: number; xDelta: number; yDelta: number; windowId: number; }
    interface MouseWheelEvent { wheelDeltaX: number; wheelDeltaY: number; windowId: number; }
    interface Touch { identifier: number; clientX: number; clientY: number; pageX: number; pageY: number; }
    interface ResizeEvent { width: number; height: number; windowId: number; }
"""


def page():
    out = ["# Event handlers", "",
           "The engine calls these functions when the bundle has set them on the `jsb` object; one not set is",
           "not called. The engine hands the same event object to every event of a kind: keep its fields, not",
           "the object. Key codes, buttons and focus: docs/input.md.", "",
           "| handler | called when | argument |", "|---|---|---|"]
    for name, when, argument in HANDLERS:
        out.append('| <a id="%s"></a>`jsb.%s` | %s | %s |' % (name.lower(), name, when, argument))
    return "\n".join(out)


def typescript():
    out = [TS_EVENT_TYPES]
    for name, when, _ in HANDLERS:
        if name == "onError":
            out.append("    /** %s */\n    function onError(handler: (location: string, message: string, stack: string) => void): void;" % when)
            continue
        out.append("    /** %s */\n    let %s: ((%s) => void) | undefined;" % (when, name, TS_ARGUMENTS.get(name, "")))
    return "\n".join(out) + "\n"


# The handler properties the engine calls on an object of a class when script has set them to a
# function (this: the object): name, what it is given, when it is called.
def _xhr(when):
    return ("`{ type, target }`", "(ev: { type: string; target: jsb.XMLHttpRequest }) => void", when)


def _socket(fields, ts_fields, when):
    return ("`{ type, target%s }`" % fields, "(ev: { type: string; target: jsb.WebSocket%s }) => void" % ts_fields, when)


OBJECT_HANDLERS = {
    "jsb.XMLHttpRequest": [
        ("onloadstart",) + _xhr("the request was sent"),
        ("onload",) + _xhr("a response arrived whole (any HTTP status)"),
        ("onloadend",) + _xhr("the request ended, after onload, onerror, onabort or ontimeout"),
        ("onreadystatechange",) + _xhr("readyState changed; 4 when the request ended"),
        ("onabort",) + _xhr("abort stopped the request"),
        ("onerror",) + _xhr("no server answered (a refused connection, a bad URL, an unknown scheme)"),
        ("ontimeout",) + _xhr("the request passed its timeout"),
    ],
    "jsb.WebSocket": [
        ("onopen",) + _socket("", "", "the connection opened (protocol now says which was agreed)"),
        ("onmessage",) + _socket(", data", "; data: string | ArrayBuffer",
                                 "a message arrived: data is a string for a text message, an ArrayBuffer for a binary one"),
        ("onclose",) + _socket(", code, reason, wasClean", "; code: number; reason: string; wasClean: boolean",
                               "the connection closed"),
        ("onerror",) + _socket("", "", "the connection failed"),
    ],
}

# The data properties the engine sets on an object of a class (script may read and replace them):
# name, script type, what it holds.
OBJECT_FIELDS = {
    "jsb.WebSocket": [
        ("url", "string", "the URL the socket was made with"),
        ("URL", "string", "the same as url"),
        ("protocol", "string", "the subprotocol the server agreed on; \"\" until the connection opened"),
    ],
}
