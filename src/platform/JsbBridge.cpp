#include "platform/JsbBridge.h"

#include <algorithm>
#include <atomic>

namespace ox {
namespace {
std::atomic<JsbBridge::ScriptForwarder> scriptForwarder{nullptr};
} // namespace

// Both singletons live for the rest of the process, so requests made while the game shuts
// down still find their listeners and the way back to script.
JsbBridge *JsbBridge::sharedInstance() {
    static JsbBridge *instance = new JsbBridge();
    return instance;
}

void JsbBridge::setCallback(ScriptMessageCallback callback) { _callback = std::move(callback); }

bool JsbBridge::callByScript(const std::string &event, const std::string &arg) {
    if (!_callback) return false;
    _callback(event, arg);
    return true;
}

void JsbBridge::sendToScript(const std::string &event, const std::string &arg) {
    if (ScriptForwarder forward = scriptForwarder.load()) forward(event, arg);
}

void JsbBridge::sendToScript(const std::string &event) { sendToScript(event, std::string()); }

void JsbBridge::setScriptForwarder(ScriptForwarder forwarder) { scriptForwarder.store(forwarder); }

JsbBridgeWrapper *JsbBridgeWrapper::sharedInstance() {
    static JsbBridgeWrapper *instance = new JsbBridgeWrapper();
    return instance;
}

JsbBridgeWrapper::JsbBridgeWrapper() : _jb(JsbBridge::sharedInstance()) {
    _jb->setCallback([](const std::string &event, const std::string &arg) {
        JsbBridgeWrapper::sharedInstance()->triggerEvent(event, arg);
    });
}

void JsbBridgeWrapper::addScriptEventListener(const std::string &event, ListenerPtr listener) {
    std::vector<ListenerPtr> &list = _cbDictionnary[event];
    if (!listener || std::find(list.begin(), list.end(), listener) != list.end()) return;
    list.push_back(std::move(listener));
}

bool JsbBridgeWrapper::removeScriptEventListener(const std::string &event, const ListenerPtr &listener) {
    auto it = _cbDictionnary.find(event);
    if (it == _cbDictionnary.end()) return false;
    std::vector<ListenerPtr> &list = it->second;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
    return true;
}

void JsbBridgeWrapper::removeAllListenersForEvent(const std::string &event) { _cbDictionnary.erase(event); }

void JsbBridgeWrapper::removeAllListeners() { _cbDictionnary.clear(); }

void JsbBridgeWrapper::triggerEvent(const std::string &event, const std::string &arg) {
    auto it = _cbDictionnary.find(event);
    if (it == _cbDictionnary.end()) return;
    // A snapshot: listeners may add or remove listeners, or drop the list, while they run.
    const std::vector<ListenerPtr> listeners = it->second;
    for (const ListenerPtr &listener : listeners) (*listener)(arg);
}

void JsbBridgeWrapper::dispatchEventToScript(const std::string &event, const std::string &arg) {
    _jb->sendToScript(event, arg);
}

void JsbBridgeWrapper::dispatchEventToScript(const std::string &event) { _jb->sendToScript(event); }

bool invokeJsbBridgeCallByScript(const std::string &event, const std::string &arg) {
    JsbBridge::sharedInstance()->callByScript(event, arg);
    return true;
}

} // namespace ox
