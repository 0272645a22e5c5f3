#include "bindings/auto/jsb_websocket_manual_auto.h"

#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "base/RefCounted.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Wrappers.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "network/WebSocket.h"
#include "platform/BaseEngine.h"

namespace ox::websocket_manual {

using ox::jsb_internal::textArg;
using ox::network::WebSocket;

// Protocol lists longer than this are refused rather than walked.
constexpr uint32_t MAX_PROTOCOLS = 1024;

class JsbWebSocketDelegate;
std::unordered_set<JsbWebSocketDelegate *> &liveDelegates() {
    static ox::ProcessLifetime<std::unordered_set<JsbWebSocketDelegate *>> delegates;
    return *delegates;
}

// A current application with an engine and a live script VM.
bool engineIsValid() {
    auto *se = se::ScriptEngine::getInstance();
    return ox::BaseEngine::getCurrent() && se && se->isValid();
}

se::Object *scriptObjectOf(WebSocket *ws) {
    auto it = se::NativePtrToObjectMap::find(ws);
    return it != se::NativePtrToObjectMap::end() ? it->second : nullptr;
}

// Turns the socket's events into calls of the script object's onopen, onmessage, onclose and
// onerror. Holds the script object (rooted) while its connection is open.
class JsbWebSocketDelegate : public ox::RefCounted, public WebSocket::Delegate {
public:
    JsbWebSocketDelegate() { liveDelegates().insert(this); }
    ~JsbWebSocketDelegate() override {
        OX_LOGI("In the destructor of JSbWebSocketDelegate(%p)", static_cast<void *>(this));
        liveDelegates().erase(this);
    }

    void onOpen(WebSocket *ws) override {
        se::AutoHandleScope scope;
        se::Object *target = beginEvent(ws);
        if (!target) return;
        target->setProperty("protocol", se::Value(ws->getProtocol()));
        se::HandleObject event(makeEvent("open", target));
        callHandler("onopen", target, event.get());
    }

    void onMessage(WebSocket *ws, const WebSocket::Data &data) override {
        se::AutoHandleScope scope;
        se::Object *target = beginEvent(ws);
        if (!target) return;
        se::HandleObject event(makeEvent("message", target));
        if (data.isBinary) {
            se::HandleObject buffer(se::Object::createArrayBufferObject(data.bytes, data.length));
            event->setProperty("data", se::Value(buffer.get()));
        } else {
            event->setProperty("data", se::Value(std::string(data.bytes, data.length)));
        }
        callHandler("onmessage", target, event.get());
    }

    void onClose(WebSocket *ws, uint16_t code, const std::string &reason, bool wasClean) override {
        se::AutoHandleScope scope;
        if (!engineIsValid()) return;
        se::Object *target = scriptObjectOf(ws);
        if (target) {
            se::HandleObject event(makeEvent("close", target));
            event->setProperty("code", se::Value(static_cast<int32_t>(code)));
            event->setProperty("reason", se::Value(reason));
            event->setProperty("wasClean", se::Value(wasClean));
            callHandler("onclose", target, event.get());
            target->unroot();
            if (_scriptTarget.isObject()) _scriptTarget.toObject()->unroot();
            se::ScriptEngine::getInstance()->getGlobalObject()->detachObject(target);
        } else {
            OX_LOGI("WebSocket js instance was destroyted, don't need to invoke onclose callback!");
        }
        // The connection's references; the last release of this delegate comes last.
        _holdsConnection = false;
        ws->release();
        release();
    }

    void onError(WebSocket *ws, const WebSocket::ErrorCode & /*error*/) override {
        se::AutoHandleScope scope;
        se::Object *target = beginEvent(ws);
        if (!target) return;
        se::HandleObject event(makeEvent("error", target));
        callHandler("onerror", target, event.get());
    }

    // Taken with the connection's references after a successful init.
    void holdConnection(WebSocket *ws) {
        ws->addRef();
        addRef();
        _holdsConnection = true;
    }

    // At VM tear-down no event can reach script any more: the connection's references go back
    // (the socket then goes with its script object and closes), then the creation reference.
    void releaseAtTeardown(WebSocket *ws) {
        if (_holdsConnection) {
            _holdsConnection = false;
            ws->release();
            release();
        }
        release();
    }

    void setJSDelegate(const se::Value &target) {
        _scriptTarget = target;
        // Before the VM goes, a delegate that still lives lets go of its script object.
        se::ScriptEngine::getInstance()->addBeforeCleanupHook([this] {
            if (liveDelegates().count(this)) _scriptTarget.setUndefined();
        });
    }

private:
    static se::Object *beginEvent(WebSocket *ws) { return engineIsValid() ? scriptObjectOf(ws) : nullptr; }

    static se::Object *makeEvent(const char *type, se::Object *target) {
        se::Object *event = se::Object::createPlainObject();
        event->setProperty("type", se::Value(type));
        event->setProperty("target", se::Value(target));
        return event;
    }

    void callHandler(const char *name, se::Object *target, se::Object *event) {
        se::Value handler;
        if (_scriptTarget.isObject() && _scriptTarget.toObject()->getProperty(name, &handler) && handler.isObject() &&
            handler.toObject()->isFunction()) {
            handler.toObject()->call(se::ValueList{se::Value(event)}, target);
        } else {
            SE_REPORT_ERROR("Can't get %s function!", name);
        }
    }

    se::Value _scriptTarget;
    bool _holdsConnection{false};
};

bool webSocketFinalize(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *ws = static_cast<WebSocket *>(s.nativeThis());
    if (!ws) return true;
    OX_LOGI("jsbindings: finalizing JS object %p (WebSocket)", static_cast<void *>(ws));
    if (ws->getReadyState() != WebSocket::ReadyState::CLOSED) {
        OX_LOGI("WebSocket (%p) isn't closed, try to close it!", static_cast<void *>(ws));
        ws->closeAsync();
    }
    auto *delegate = static_cast<JsbWebSocketDelegate *>(ws->getDelegate());
    if (!delegate) return true;
    if (se::ScriptEngine::getInstance()->isInCleanup()) {
        delegate->releaseAtTeardown(ws);
    } else {
        delegate->release();
    }
    return true;
}

// A string gives one entry; an array its elements as texts; anything else none.
bool protocolsArg(const se::Value &value, std::vector<std::string> *protocols) {
    if (value.isString()) {
        protocols->push_back(value.toString());
        return true;
    }
    if (!value.isObject() || !value.toObject()->isArray()) return true;
    uint32_t length = 0;
    if (!value.toObject()->getArrayLength(&length)) {
        SE_REPORT_DETAIL("webSocketConstructor", "getArrayLength failed!");
        return false;
    }
    if (length > MAX_PROTOCOLS) {
        SE_REPORT_DETAIL("webSocketConstructor", "Error processing protocol object");
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!value.toObject()->getArrayElement(i, &element)) continue;
        std::string protocol;
        if (!textArg(element, &protocol)) {
            SE_REPORT_DETAIL("webSocketConstructor", "Error processing protocol object");
            return false;
        }
        protocols->push_back(std::move(protocol));
    }
    return true;
}

bool webSocketConstructor(se::State &s) { // NOLINT(readability-identifier-naming)
    const se::ValueList &args = s.argList();
    const auto argc = static_cast<int>(args.size());
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1<= and <=3", argc);
        return false;
    }
    std::string url;
    if (!textArg(args[0], &url)) {
        SE_REPORT_DETAIL("webSocketConstructor", "Error processing url argument");
        return false;
    }
    std::vector<std::string> protocols;
    if (argc >= 2 && !protocolsArg(args[1], &protocols)) return false;
    std::string caFilePath;
    if (argc == 3 && !textArg(args[2], &caFilePath)) {
        SE_REPORT_DETAIL("webSocketConstructor", "Error processing caFilePath");
        return false;
    }

    ox::IntrusivePtr<WebSocket> ws(new (std::nothrow) WebSocket());
    ox::IntrusivePtr<JsbWebSocketDelegate> delegate(new (std::nothrow) JsbWebSocketDelegate());
    if (!ws || !delegate || !ws->init(*delegate, url, argc >= 2 ? &protocols : nullptr, caFilePath)) {
        SE_REPORT_ERROR("WebSocket init failed!");
        return false;
    }
    se::Object *obj = s.receiver();
    delegate->setJSDelegate(se::Value(obj, true));
    // The delegate's creation reference, given back by the finalizer, and the connection's
    // references, given back when the socket reports its close.
    delegate->addRef();
    delegate->holdConnection(ws.get());
    obj->setProperty("url", args[0]);
    obj->setProperty("URL", args[0]);
    obj->setProperty("protocol", se::Value(""));
    obj->setPrivateObject(new (std::nothrow) se::OXIntrusivePtrPrivateObject<WebSocket>(ws.get()));
    obj->root();
    return true;
}

WebSocket *socketOf(se::State &s) { return static_cast<WebSocket *>(s.nativeThis()); }

bool webSocketSend(se::State &s) { // NOLINT(readability-identifier-naming)
    const se::ValueList &args = s.argList();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting 1", static_cast<int>(args.size()));
        return false;
    }
    WebSocket *ws = socketOf(s);
    if (!ws) return true; // a failed construction left no socket: nothing to send on
    const se::Value &data = args[0];
    if (data.isString()) {
        ws->send(data.toString());
        return true;
    }
    if (!data.isObject()) return true;
    se::Object *obj = data.toObject();
    uint8_t *bytes = nullptr;
    size_t length = 0;
    if (obj->isArrayBuffer()) {
        if (!obj->getArrayBufferData(&bytes, &length)) {
            SE_REPORT_DETAIL("webSocketSend", "getArrayBufferData failed!");
            return false;
        }
    } else if (obj->isTypedArray()) {
        if (!obj->getTypedArrayData(&bytes, &length)) {
            SE_REPORT_DETAIL("webSocketSend", "getTypedArrayData failed!");
            return false;
        }
    }
    if (length > UINT32_MAX) {
        SE_REPORT_DETAIL("webSocketSend", "getArrayBufferData failed!");
        return false;
    }
    static const unsigned char none = 0;
    ws->send(bytes ? bytes : &none, static_cast<uint32_t>(length));
    return true;
}

bool webSocketClose(se::State &s) { // NOLINT(readability-identifier-naming)
    const se::ValueList &args = s.argList();
    const auto argc = static_cast<int>(args.size());
    WebSocket *ws = socketOf(s);
    if (argc > 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting <=2", argc);
    } else if (ws && argc == 0) {
        ws->closeAsync();
    } else if (ws && argc == 1) {
        const se::Value &only = args[0];
        if (only.isString()) {
            ws->closeAsync(1005, only.toString());
        } else if (only.isNumber()) {
            ws->closeAsync(only.toInt32(), "no_reason");
        }
    } else if (ws) {
        const se::Value &code = args[0];
        const se::Value &reason = args[1];
        if (code.isNumber() && reason.isString()) {
            ws->closeAsync(code.toInt32(), reason.toString());
        } else if (code.isNumber() && reason.isNullOrUndefined()) {
            ws->closeAsync(code.toInt32(), "no_reason");
        } else if (code.isNullOrUndefined() && reason.isString()) {
            ws->closeAsync(1005, reason.toString());
        } else if (code.isNullOrUndefined() && reason.isNullOrUndefined()) {
            ws->closeAsync();
        }
    }
    se::ScriptEngine::getInstance()->getGlobalObject()->attachObject(s.receiver());
    return true;
}

bool webSocketGetReadyState(se::State &s) { // NOLINT(readability-identifier-naming)
    WebSocket *ws = socketOf(s);
    s.result() = se::Value(static_cast<int32_t>(ws ? ws->getReadyState() : WebSocket::ReadyState::CLOSED));
    return true;
}

bool webSocketGetBufferedAmount(se::State &s) { // NOLINT(readability-identifier-naming)
    WebSocket *ws = socketOf(s);
    s.result() = se::Value(ws ? ws->getBufferedAmount() : 0U);
    return true;
}

bool webSocketGetExtensions(se::State &s) { // NOLINT(readability-identifier-naming)
    WebSocket *ws = socketOf(s);
    s.result() = se::Value(ws ? ws->getExtensions() : std::string());
    return true;
}

// The ready-state constants, on instances and on the constructor.
template <WebSocket::ReadyState STATE>
bool readyStateConstant(se::State &s) {
    s.result() = se::Value(static_cast<int32_t>(STATE));
    return true;
}
bool Websocket_CONNECTING(se::State &s) { return readyStateConstant<WebSocket::ReadyState::CONNECTING>(s); } // NOLINT
bool Websocket_OPEN(se::State &s) { return readyStateConstant<WebSocket::ReadyState::OPEN>(s); }             // NOLINT
bool Websocket_CLOSING(se::State &s) { return readyStateConstant<WebSocket::ReadyState::CLOSING>(s); }       // NOLINT
bool Websocket_CLOSED(se::State &s) { return readyStateConstant<WebSocket::ReadyState::CLOSED>(s); }         // NOLINT

} // namespace ox::websocket_manual
