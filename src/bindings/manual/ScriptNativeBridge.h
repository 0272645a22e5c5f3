#pragma once

#include <functional>
#include <string>

#include "script/jswrapper/v8/Value.h"

// Script end of the string bridge: script sends through "sendToNative" and receives through the
// function it stores as "onNative".
class ScriptNativeBridge {
public:
    using NativeCallback = std::function<void(const std::string &, const std::string &)>;

    // The bridge of the most recently constructed script object; null once that object has
    // been collected.
    static ScriptNativeBridge *bridgeCxxInstance;

    // Delivers a native message to the current bridge's script function, or drops it.
    static void forwardToScript(const std::string &first, const std::string &second);
    // Native messages reach script from now on, until the script engine is cleaned up (the
    // bridge module's registrar ends with it).
    static void connectToNative();

    void callByNative(const std::string &first, const std::string &second);

    se::Value jsCb;          // what script last assigned to onNative
    NativeCallback callback; // set while onNative holds an object
};
