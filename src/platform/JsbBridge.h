#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ox {

// Low-level end of the string bridge between script and native code: one callback for
// messages from script, one path to the script's "onNative" function.
class JsbBridge {
public:
    using ScriptMessageCallback = std::function<void(const std::string &event, const std::string &arg)>;
    // Where messages to script go; the script binding installs it when it registers.
    using ScriptForwarder = void (*)(const std::string &event, const std::string &arg);

    static JsbBridge *sharedInstance();
    JsbBridge(const JsbBridge &) = delete;
    JsbBridge &operator=(const JsbBridge &) = delete;

    void setCallback(ScriptMessageCallback callback);
    // False (and nothing happens) while no callback is set.
    bool callByScript(const std::string &event, const std::string &arg);
    void sendToScript(const std::string &event, const std::string &arg);
    void sendToScript(const std::string &event);

    static void setScriptForwarder(ScriptForwarder forwarder);

private:
    JsbBridge() = default;

    ScriptMessageCallback _callback;
};

// Per-event listener lists that native features register on. Listeners are compared by the
// address of the function object, so keep the pointer given to add for a later remove.
class JsbBridgeWrapper {
public:
    using Listener = std::function<void(const std::string &arg)>;
    using ListenerPtr = std::shared_ptr<const Listener>;

    static JsbBridgeWrapper *sharedInstance();
    JsbBridgeWrapper(const JsbBridgeWrapper &) = delete;
    JsbBridgeWrapper &operator=(const JsbBridgeWrapper &) = delete;

    // Appends the listener unless the event's list holds it already.
    void addScriptEventListener(const std::string &event, ListenerPtr listener);
    // False when the event has no list; true otherwise, whether or not the listener was in it.
    bool removeScriptEventListener(const std::string &event, const ListenerPtr &listener);
    void removeAllListenersForEvent(const std::string &event);
    void removeAllListeners();
    // Calls the event's listeners in registration order.
    void triggerEvent(const std::string &event, const std::string &arg);
    void dispatchEventToScript(const std::string &event, const std::string &arg);
    void dispatchEventToScript(const std::string &event);

private:
    JsbBridgeWrapper();

    JsbBridge *_jb{nullptr};
    std::unordered_map<std::string, std::vector<ListenerPtr>> _cbDictionnary;
};

// Entry of the script binding's "sendToNative". True whatever the bridge answered.
bool invokeJsbBridgeCallByScript(const std::string &event, const std::string &arg);

} // namespace ox
