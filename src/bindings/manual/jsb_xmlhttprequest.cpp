// Script class XMLHttpRequest on the jsb object.
#include "bindings/auto/jsb_xmlhttprequest_manual_auto.h"

#include <v8.h>

#include <typeinfo>

#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/XMLHttpRequest.h"
#include "bindings/manual/internal/ScriptArgs.h"

using ox::XMLHttpRequest;
using ox::jsb_internal::textArg;

namespace ox::xhr_manual {

using Event = std::function<void()> XMLHttpRequest::*;
struct EventSlot {
    Event event;
    const char *property;
};
constexpr EventSlot EVENTS[] = {
    {&XMLHttpRequest::onloadstart, "onloadstart"},
    {&XMLHttpRequest::onload, "onload"},
    {&XMLHttpRequest::onloadend, "onloadend"},
    {&XMLHttpRequest::onreadystatechange, "onreadystatechange"},
    {&XMLHttpRequest::onabort, "onabort"},
    {&XMLHttpRequest::onerror, "onerror"},
    {&XMLHttpRequest::ontimeout, "ontimeout"},
};

// Calls the script object's handler property, if it holds a function, with the object as this
// and, as web scripts expect, an event naming its type and target.
void callHandler(se::Object *self, const char *property) {
    se::ScriptEngine::getInstance()->clearException();
    se::AutoHandleScope scope;
    se::Value handler;
    if (!self->getProperty(property, &handler) || !handler.isObject() || !handler.toObject()->isFunction()) return;
    se::HandleObject event(se::Object::createPlainObject());
    if (!event.get()) return;
    event->setProperty("type", se::Value(property + 2)); // the property without its "on"
    event->setProperty("target", se::Value(self));
    handler.toObject()->call({se::Value(event.get())}, self);
}

// The receiver's native object, or null when it is not an XMLHttpRequest.
XMLHttpRequest *nativeOf(se::State &s) {
    se::Object *self = s.receiver();
    se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr;
    if (!holder || holder->getTypeNameKey() != se::TypeNameKey(typeid(XMLHttpRequest))) return nullptr;
    return static_cast<XMLHttpRequest *>(holder->getRawPointer());
}

#define XHR_SELF(s, funcName)                                   \
    XMLHttpRequest *xhr = nativeOf(s);                          \
    JSB_CHECK(xhr, funcName, "Invalid native object")

#define ATLEAST_ARGS(args, n, text)                                                                        \
    if ((args).size() < (n)) {                                                                             \
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting " text, static_cast<int>((args).size())); \
        return false;                                                                                      \
    }

bool XMLHttpRequest_constructor(se::State &s) { // NOLINT(readability-identifier-naming)
    se::Object *self = s.receiver();
    auto *xhr = new XMLHttpRequest();
    self->setPrivateObject(new se::OXIntrusivePtrPrivateObject<XMLHttpRequest>(xhr));
    for (const auto &slot : EVENTS) {
        // Kept alive while a request runs: rooted at loadstart, let go after loadend's handler.
        const bool roots = slot.event == &XMLHttpRequest::onloadstart;
        const bool unroots = slot.event == &XMLHttpRequest::onloadend;
        xhr->*slot.event = [self, property = slot.property, roots, unroots] {
            if (roots) self->root();
            callHandler(self, property);
            if (unroots) self->unroot();
        };
    }
    return true;
}

bool XMLHttpRequest_finalize(se::State &s) { // NOLINT(readability-identifier-naming)
    if (XMLHttpRequest *xhr = nativeOf(s)) {
        for (const auto &slot : EVENTS) xhr->*slot.event = nullptr;
    }
    return true;
}

bool XMLHttpRequest_open(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    ATLEAST_ARGS(args, 2, ">=2");
    XHR_SELF(s, "XMLHttpRequest_open");
    std::string method;
    std::string url;
    JSB_CHECK(textArg(args[0], &method), "XMLHttpRequest_open", "args[0] isn't a string.");
    JSB_CHECK(textArg(args[1], &url), "XMLHttpRequest_open", "args[1] isn't a string.");
    s.result().setBoolean(xhr->open(method, url));
    return true;
}

bool XMLHttpRequest_abort(se::State &s) { // NOLINT(readability-identifier-naming)
    XHR_SELF(s, "XMLHttpRequest_abort");
    xhr->abort();
    return true;
}

bool XMLHttpRequest_send(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    XHR_SELF(s, "XMLHttpRequest_send");
    if (args.empty() || args[0].isNullOrUndefined()) {
        xhr->send();
        return true;
    }
    const se::Value &body = args[0];
    if (body.isString()) {
        xhr->sendString(body.toString());
        return true;
    }
    if (!body.isObject()) {
        SE_REPORT_ERROR("args[0] type: %s isn't supported!", body.isBoolean() ? "boolean" : body.isNumber() ? "number" : "UNKNOWN");
        return false;
    }
    se::Object *obj = body.toObject();
    uint8_t *data = nullptr;
    size_t length = 0;
    if (obj->isTypedArray()) {
        if (!obj->getTypedArrayData(&data, &length)) {
            SE_REPORT_ERROR("Failed to get data of TypedArray!");
            return false;
        }
    } else if (obj->isArrayBuffer()) {
        if (!obj->getArrayBufferData(&data, &length)) {
            SE_REPORT_ERROR("Failed to get data of ArrayBufferObject!");
            return false;
        }
    } else {
        SE_REPORT_ERROR("args[0] isn't a typed array or an array buffer");
        return false;
    }
    xhr->sendBinary(data, length);
    return true;
}

bool XMLHttpRequest_setRequestHeader(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    ATLEAST_ARGS(args, 2, ">=2");
    XHR_SELF(s, "XMLHttpRequest_setRequestHeader");
    std::string name;
    std::string value;
    JSB_CHECK(textArg(args[0], &name), "XMLHttpRequest_setRequestHeader", "args[0] couldn't be converted to string.");
    JSB_CHECK(textArg(args[1], &value), "XMLHttpRequest_setRequestHeader", "args[1] couldn't be converted to string.");
    // Refused rather than sent: a field that could split or forge request lines.
    JSB_CHECK(xhr->setRequestHeader(name, value), "XMLHttpRequest_setRequestHeader",
              "invalid header field: the name must be a token, the value without CR, LF or NUL.");
    return true;
}

bool XMLHttpRequest_getAllResponseHeaders(se::State &s) { // NOLINT(readability-identifier-naming)
    XHR_SELF(s, "XMLHttpRequest_getAllResponseHeaders");
    s.result().setString(xhr->getAllResponseHeaders());
    return true;
}

bool XMLHttpRequest_getResonpseHeader(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    ATLEAST_ARGS(args, 1, "> 0");
    XHR_SELF(s, "XMLHttpRequest_getResonpseHeader");
    std::string name;
    JSB_CHECK(textArg(args[0], &name), "XMLHttpRequest_getResonpseHeader", "args[0] couldn't be converted to string.");
    s.result().setString(xhr->getResponseHeader(name));
    return true;
}

bool XMLHttpRequest_overrideMimeType(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    XHR_SELF(s, "XMLHttpRequest_overrideMimeType");
    if (!args.empty() && args[0].isString()) xhr->overrideMimeType(args[0].toString());
    return true;
}

// A read-only property: the native value, converted by the given setter of the result.
#define XHR_GETTER(funcName, setter, expr)                          \
    bool funcName(se::State &s) { /* NOLINT(readability-identifier-naming) */ \
        XHR_SELF(s, #funcName);                                       \
        s.result().setter(expr);                                      \
        return true;                                                  \
    }

XHR_GETTER(XMLHttpRequest_getMIMEType, setString, xhr->getMimeType())

XHR_GETTER(XMLHttpRequest_getReadyState, setInt32, static_cast<int32_t>(xhr->getReadyState()))

XHR_GETTER(XMLHttpRequest_getStatus, setUint32, xhr->getStatus())

XHR_GETTER(XMLHttpRequest_getStatusText, setString, xhr->getStatusText())

XHR_GETTER(XMLHttpRequest_getResponseText, setString, xhr->getResponseText())

bool XMLHttpRequest_getResponseXML(se::State &s) { // NOLINT(readability-identifier-naming)
    s.result().setNull();
    return true;
}

bool XMLHttpRequest_getResponse(se::State &s) { // NOLINT(readability-identifier-naming)
    XHR_SELF(s, "XMLHttpRequest_getResponse");
    using Type = XMLHttpRequest::ResponseType;
    const Type type = xhr->getResponseType();
    if (type == Type::TEXT) {
        s.result().setString(xhr->getResponseText());
        return true;
    }
    if (xhr->getReadyState() != XMLHttpRequest::ReadyState::DONE) {
        s.result().setNull();
        return true;
    }
    switch (type) {
        case Type::ARRAY_BUFFER: {
            const auto &data = xhr->getResponseData();
            se::HandleObject buffer(se::Object::createArrayBufferObject(data.data(), data.size()));
            if (buffer.get()) {
                s.result().setObject(buffer);
            } else {
                s.result().setNull();
            }
            return true;
        }
        case Type::JSON: {
            // A body that is no JSON gives null, not a pending parse error.
            v8::TryCatch parseError(se::ScriptEngine::getInstance()->getIsolate());
            se::HandleObject json(se::Object::createJSONObject(xhr->getResponseText()));
            if (json.get()) {
                s.result().setObject(json);
            } else {
                s.result().setNull();
            }
            return true;
        }
        case Type::BLOB:
            SE_REPORT_DETAIL("XMLHttpRequest_getResponse", "Don't support blob response type");
            return false;
        default:
            SE_REPORT_DETAIL("XMLHttpRequest_getResponse", "Invalid response type");
            return false;
    }
}

XHR_GETTER(XMLHttpRequest_getTimeout, setUint32, xhr->getTimeout())

bool XMLHttpRequest_setTimeout(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    ATLEAST_ARGS(args, 1, "> 0");
    XHR_SELF(s, "XMLHttpRequest_setTimeout");
    const uint32_t ms = args[0].toUint32();
    if (ms <= 49) {
        se::logWithTag(ox::LogLevel::ERROR, "E/",
                       "The timeout value (%u ms) is too small, please note that timeout unit is milliseconds!", ms);
    }
    xhr->setTimeout(ms);
    return true;
}

struct ResponseTypeName {
    const char *name;
    XMLHttpRequest::ResponseType type;
    bool readable; // the getter names it; blob and document read back as undefined
};
constexpr ResponseTypeName RESPONSE_TYPES[] = {
    {"text", XMLHttpRequest::ResponseType::TEXT, true},
    {"arraybuffer", XMLHttpRequest::ResponseType::ARRAY_BUFFER, true},
    {"blob", XMLHttpRequest::ResponseType::BLOB, false},
    {"document", XMLHttpRequest::ResponseType::DOCUMENT, false},
    {"json", XMLHttpRequest::ResponseType::JSON, true},
};

bool XMLHttpRequest_getResponseType(se::State &s) { // NOLINT(readability-identifier-naming)
    XHR_SELF(s, "XMLHttpRequest_getResponseType");
    for (const auto &t : RESPONSE_TYPES) {
        if (t.type == xhr->getResponseType() && t.readable) s.result().setString(t.name);
    }
    return true;
}

bool XMLHttpRequest_setResponseType(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    ATLEAST_ARGS(args, 1, "> 0");
    XHR_SELF(s, "XMLHttpRequest_setResponseType");
    std::string name;
    JSB_CHECK(textArg(args[0], &name), "XMLHttpRequest_setResponseType", "args[0] couldn't be converted to string!");
    for (const auto &t : RESPONSE_TYPES) {
        if (name == t.name) {
            xhr->setResponseType(t.type);
            return true;
        }
    }
    SE_REPORT_DETAIL("XMLHttpRequest_setResponseType", "The response type isn't supported!");
    return false;
}

bool XMLHttpRequest_getWithCredentials(se::State & /*s*/) { return true; } // NOLINT(readability-identifier-naming)

} // namespace ox::xhr_manual
