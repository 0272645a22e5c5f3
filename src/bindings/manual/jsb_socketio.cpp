#include "bindings/auto/jsb_socketio_manual_auto.h"
#include "bindings/auto/jsb_socketio_auto.h"

#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/DeferredReleasePool.h"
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
#include "network/SocketIO.h"
#include "platform/BaseEngine.h"

namespace ox::socketio_manual {

using ox::jsb_internal::textArg;
using ox::network::SIOClient;
using ox::network::SocketIO;

class JSB_SocketIODelegate; // NOLINT(readability-identifier-naming)
std::unordered_set<JSB_SocketIODelegate *> &liveDelegates() {
    static ox::ProcessLifetime<std::unordered_set<JSB_SocketIODelegate *>> delegates;
    return *delegates;
}

// Unroots every script object that stands for the client.
void unrootObjectsOf(SIOClient *client) {
    for (auto it = se::NativePtrToObjectMap::find(client); it != se::NativePtrToObjectMap::end() && it->first == client;
         ++it) {
        if (it->second->isRooted()) it->second->unroot();
    }
}

// Gives up one reference; the last one waits for the end of the frame, since the client that
// calls into the delegate may still be on the stack.
void releaseDelegate(ox::RefCounted *delegate) {
    if (delegate->getRefCount() == 1) {
        ox::DeferredReleasePool::add(delegate);
    } else {
        delegate->release();
    }
}

// Forwards a client's events to the script callbacks registered with `on`.
class JSB_SocketIODelegate : public ox::RefCounted, public SocketIO::SIODelegate { // NOLINT
public:
    // Per event name: the callback and the object it is called on.
    using Callbacks = std::unordered_map<std::string, se::ValueList>;

    JSB_SocketIODelegate() {
        liveDelegates().insert(this);
        // Script values must go before the VM does.
        se::ScriptEngine::getInstance()->addBeforeCleanupHook([this] {
            if (liveDelegates().count(this)) _callbacks.clear();
        });
    }
    ~JSB_SocketIODelegate() override {
        OX_LOGI("In the destructor of JSB_SocketIODelegate(%p)", static_cast<void *>(this));
        liveDelegates().erase(this);
    }

    void onClose(SIOClient *client) override {
        OX_LOGD("JSB SocketIO::SIODelegate->onClose method called from native");
        fireEventToScript(client, "disconnect", "");
        unrootObjectsOf(client);
        releaseDelegate(this);
    }

    // Does not unroot: an early send or emit leaves a live client, and a failed handshake is
    // always followed by onClose.
    void onError(SIOClient *client, const std::string &data) override {
        OX_LOGD("JSB SocketIO::SIODelegate->onError method called from native with data: %s", data.c_str());
        fireEventToScript(client, "error", data);
    }

    void fireEventToScript(SIOClient *client, const std::string &eventName, const std::string &data) override {
        OX_LOGD("JSB SocketIO::SIODelegate->fireEventToScript method called from native with name '%s' data: %s",
                eventName.c_str(), data.c_str());
        auto *engine = se::ScriptEngine::getInstance();
        if (!engine || !engine->isValid()) return;
        engine->clearException();
        se::AutoHandleScope scope;
        if (!ox::BaseEngine::getCurrent()) return;
        if (se::NativePtrToObjectMap::find(client) == se::NativePtrToObjectMap::end()) return;
        const se::Value argument = data.empty() ? se::Value::Null : se::Value(data);
        auto it = _callbacks.find(eventName);
        if (it != _callbacks.end() && it->second.size() == 2 && it->second[0].isObject() &&
            it->second[0].toObject()->isFunction() && it->second[1].isObject()) {
            const se::Value callback = it->second[0]; // the callback may replace itself
            const se::Value target = it->second[1];
            callback.toObject()->call(se::ValueList{argument}, target.toObject());
        }
        if (eventName == "disconnect") OX_LOGD("disconnect ... ");
    }

    void addEvent(const std::string &eventName, const se::Value &callback, const se::Value &target) {
        se::ValueList &entry = _callbacks[eventName];
        entry.clear();
        entry.push_back(callback);
        entry.push_back(target);
    }

private:
    Callbacks _callbacks;
};

SIOClient *clientOf(se::State &s) { return static_cast<SIOClient *>(s.nativeThis()); }

bool argCount(se::State &s, size_t expected) {
    const size_t argc = s.argList().size();
    if (argc == expected) return true;
    SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", static_cast<int>(argc), static_cast<int>(expected));
    return false;
}

bool SocketIO_finalize(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *client = clientOf(s);
    if (!client) return true;
    OX_LOGI("jsbindings: finalizing JS object %p (SocketIO)", static_cast<void *>(client));
    client->disconnect();
    auto *delegate = static_cast<JSB_SocketIODelegate *>(client->getDelegate());
    // At VM tear-down the reference goes at once, where leaving it would leak the delegate: its
    // other reference went with the close, and no one else knows it, so every VM restart would
    // keep one delegate per closed client. Not pooled: no frame end may follow to drain the pool
    // (a connection still open keeps its own reference for its close).
    if (se::ScriptEngine::getInstance()->isInCleanup()) {
        delegate->release();
        return true;
    }
    releaseDelegate(delegate);
    return true;
}

bool SocketIO_prop_getTag(se::State &s) { // NOLINT(readability-identifier-naming)
    if (auto *client = clientOf(s)) s.result().setString(client->getTag());
    return true;
}

bool SocketIO_prop_setTag(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *client = clientOf(s);
    const se::ValueList &args = s.argList();
    if (!client || args.empty()) return true;
    // Strings, and numbers as their text; other values leave the tag as it was.
    std::string tag;
    if ((args[0].isString() || args[0].isNumber()) && textArg(args[0], &tag)) client->setTag(tag.c_str());
    return true;
}

bool SocketIO_send(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!argCount(s, 1)) return false;
    std::string payload;
    if (!textArg(s.argList()[0], &payload)) {
        SE_REPORT_DETAIL("SocketIO_send", "Converting payload failed!");
        return false;
    }
    if (auto *client = clientOf(s)) client->send(payload);
    return true;
}

bool SocketIO_emit(se::State &s) { // NOLINT(readability-identifier-naming)
    const se::ValueList &args = s.argList();
    if (args.empty()) {
        SE_REPORT_ERROR("Wrong number of arguments: %d, expected: %d", 0, 2);
        return false;
    }
    std::string eventName;
    if (!textArg(args[0], &eventName)) {
        SE_REPORT_DETAIL("SocketIO_emit", "Converting eventName failed!");
        return false;
    }
    std::string payload;
    if (args.size() >= 2 && !textArg(args[1], &payload)) {
        SE_REPORT_DETAIL("SocketIO_emit", "Converting payload failed!");
        return false;
    }
    if (auto *client = clientOf(s)) client->emit(eventName, payload);
    return true;
}

bool SocketIO_disconnect(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!argCount(s, 0)) return false;
    if (auto *client = clientOf(s)) client->disconnect();
    return true;
}

// The callbacks registered on an object live as long as the object: they are kept in an object
// of its own, one property per event name (prefixed, so no name reaches a special property).
void keepWithObject(se::Object *self, const std::string &eventName, const se::Value &callback) {
    se::Value holder;
    if (!self->getProperty("__socketioCallbacks", &holder) || !holder.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        holder.setObject(created.get());
        self->setProperty("__socketioCallbacks", holder);
    }
    holder.toObject()->setProperty(("on:" + eventName).c_str(), callback);
}

bool SocketIO_on(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!argCount(s, 2)) return false;
    const se::ValueList &args = s.argList();
    std::string eventName;
    if (!textArg(args[0], &eventName)) {
        SE_REPORT_DETAIL("SocketIO_on", "Converting eventName failed!");
        return false;
    }
    OX_LOGD("JSB SocketIO eventName to: '%s'", eventName.c_str());
    auto *client = clientOf(s);
    if (!client) return true; // an object that holds no client has nothing to listen to
    se::Object *self = s.receiver();
    // The table holds the callback without rooting it, or a callback that refers to the object
    // would keep it alive for good; the object's own property keeps the callback alive instead.
    se::Value callback = args[1];
    if (args[1].isObject()) {
        callback.setObject(args[1].toObject(), false);
        keepWithObject(self, eventName, args[1]);
        self->attachObject(args[1].toObject());
    }
    static_cast<JSB_SocketIODelegate *>(client->getDelegate())->addEvent(eventName, callback, se::Value(self));
    return true;
}

bool SocketIO_connect(se::State &s) { // NOLINT(readability-identifier-naming)
    OX_LOGD("JSB SocketIO.connect method called");
    const se::ValueList &args = s.argList();
    const size_t argc = args.size();
    if (argc < 1 || argc > 3) {
        SE_REPORT_ERROR("JSB SocketIO.connect: Wrong number of arguments");
        return false;
    }
    std::string url;
    if (!textArg(args[0], &url)) {
        SE_REPORT_DETAIL("SocketIO_connect", "Error processing arguments");
        return false;
    }
    std::string caFilePath;
    if (argc >= 2 && args[argc - 1].isString()) caFilePath = args[argc - 1].toString();

    auto *delegate = new (std::nothrow) JSB_SocketIODelegate();
    if (!delegate) return false;
    delegate->addRef();
    OX_LOGD("Calling native SocketIO.connect method");
    SIOClient *client = SocketIO::getInstance()->connect(url, *delegate, caFilePath);
    if (!client) {
        delegate->release();
        SE_REPORT_ERROR("SocketIO.connect return nullptr!");
        return false;
    }
    // Given back by the connection's close handling (the client's) and by onClose and the
    // finalizer (the delegate's two).
    client->addRef();
    delegate->addRef();
    // The creation reference belongs to the script object and goes when it is collected.
    se::Object *obj = se::Object::createObjectWithClass(__jsb_ox_network_SIOClient_class);
    obj->setPrivateObject(new (std::nothrow) se::OXIntrusivePtrPrivateObject<SIOClient>(client));
    s.result().setObject(obj);
    obj->root();
    return true;
}

bool SocketIO_close(se::State &s) { // NOLINT(readability-identifier-naming)
    return argCount(s, 0);
}

} // namespace ox::socketio_manual
