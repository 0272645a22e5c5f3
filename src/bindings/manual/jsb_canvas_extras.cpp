#include "bindings/auto/jsb_orvix_manual_auto.h"

#include <memory>
#include <string>

#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "platform/canvas/ICanvasRenderingContext2D.h"

namespace ox::canvas_manual {

using ox::ICanvasRenderingContext2D;
using ox::jsb_internal::textArg;

// Where binding errors of this file say they come from.
constexpr const char *kSource = "orvix/bindings/manual/jsb_orvix_manual";

#define CANVAS_ERROR(funcName, ...)                                                                            \
    do {                                                                                                       \
        if (ox::logEnabled(ox::LogLevel::ERROR)) {                                                             \
            ox::Log::logMessage(0, ox::LogLevel::ERROR, "jsb: ERROR: File %s: Line: %d, Function: %s\n", kSource, \
                                __LINE__, funcName);                                                           \
            ox::Log::logMessage(0, ox::LogLevel::ERROR, __VA_ARGS__);                                          \
        }                                                                                                      \
    } while (false)

using FloatSetter = void (ICanvasRenderingContext2D::*)(float);
using TextSetter = void (ICanvasRenderingContext2D::*)(const std::string &);

struct Attribute {
    const char *name;
    FloatSetter floatSetter;
    TextSetter textSetter;
};

// Applied in this order; each only when the attribute object has it.
const Attribute kAttributes[] = {
    {"lineWidth", &ICanvasRenderingContext2D::setLineWidth, nullptr},
    {"lineJoin", nullptr, &ICanvasRenderingContext2D::setLineJoin},
    {"fillStyle", nullptr, &ICanvasRenderingContext2D::setFillStyle},
    {"font", nullptr, &ICanvasRenderingContext2D::setFont},
    {"lineCap", nullptr, &ICanvasRenderingContext2D::setLineCap},
    {"textAlign", nullptr, &ICanvasRenderingContext2D::setTextAlign},
    {"textBaseline", nullptr, &ICanvasRenderingContext2D::setTextBaseline},
    {"strokeStyle", nullptr, &ICanvasRenderingContext2D::setStrokeStyle},
    {"globalCompositeOperation", nullptr, &ICanvasRenderingContext2D::setGlobalCompositeOperation},
    {"shadowBlur", &ICanvasRenderingContext2D::setShadowBlur, nullptr},
    {"shadowColor", nullptr, &ICanvasRenderingContext2D::setShadowColor},
    {"shadowOffsetX", &ICanvasRenderingContext2D::setShadowOffsetX, nullptr},
    {"shadowOffsetY", &ICanvasRenderingContext2D::setShadowOffsetY, nullptr},
};

// A string attribute holding something that is not a string is skipped, never read as a string.
void applyAttributes(ICanvasRenderingContext2D *ctx, se::Object *attrs) {
    se::Value v;
    for (const Attribute &a : kAttributes) {
        if (!attrs->getProperty(a.name, &v) || v.isUndefined()) continue;
        if (a.floatSetter) {
            (ctx->*a.floatSetter)(v.toFloat());
        } else if (v.isString()) {
            (ctx->*a.textSetter)(v.toString());
        }
    }
}

// Common start: the native context and the exact argument count.
// The receiver's context: only an object holding a context, or one of the context's bound class or
// a class derived from it, is taken for one (these functions sit on a prototype, where any object
// can be passed as the receiver).
ICanvasRenderingContext2D *receiverContext(const se::State &s) {
    const se::Object *self = s.receiver();
    const se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr;
    if (!holder) return nullptr;
    const se::Class *cls = JSBClassType::findClass<ICanvasRenderingContext2D>(nullptr);
    const bool isContext = holder->getTypeNameKey() == se::TypeNameKey(typeid(ICanvasRenderingContext2D)) ||
                           (cls && self->_getClass() && self->_getClass()->isKindOf(cls));
    return isContext ? static_cast<ICanvasRenderingContext2D *>(s.nativeThis()) : nullptr;
}

ICanvasRenderingContext2D *contextOf(se::State &s, const char *name, size_t expected) {
    auto *ctx = receiverContext(s);
    if (!ctx) {
        CANVAS_ERROR(name, "Invalid Native Object");
        return nullptr;
    }
    if (s.argList().size() != expected) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(s.argList().size()),
                        static_cast<int>(expected));
        return nullptr;
    }
    return ctx;
}

bool js_engine_CanvasRenderingContext2D_fillRect(se::State &s) { // NOLINT(readability-identifier-naming)
    constexpr const char *kName = "js_engine_CanvasRenderingContext2D_fillRect";
    ICanvasRenderingContext2D *ctx = contextOf(s, kName, 5);
    if (!ctx) return false;
    const se::ValueList &args = s.argList();
    if (!args[4].isObject()) {
        CANVAS_ERROR(kName, "no attributes set.");
        return false;
    }
    applyAttributes(ctx, args[4].toObject());
    ctx->fillRect(args[0].toFloat(), args[1].toFloat(), args[2].toFloat(), args[3].toFloat());
    return true;
}

bool drawText(se::State &s, const char *name, bool stroke) {
    ICanvasRenderingContext2D *ctx = contextOf(s, name, 5);
    if (!ctx) return false;
    const se::ValueList &args = s.argList();
    std::string text;
    const bool textOk = textArg(args[0], &text);
    const float x = args[1].toFloat();
    const float y = args[2].toFloat();
    if (!args[4].isObject()) {
        CANVAS_ERROR(name, "no attributes set.");
        return false;
    }
    applyAttributes(ctx, args[4].toObject());
    const float maxWidth = args[3].isUndefined() ? -1.0F : args[3].toFloat();
    if (!textOk) {
        CANVAS_ERROR(name, "Error processing arguments");
        return false;
    }
    if (stroke) {
        ctx->strokeText(text, x, y, maxWidth);
    } else {
        ctx->fillText(text, x, y, maxWidth);
    }
    return true;
}

bool js_engine_CanvasRenderingContext2D_fillText(se::State &s) { // NOLINT(readability-identifier-naming)
    return drawText(s, "js_engine_CanvasRenderingContext2D_fillText", false);
}

bool js_engine_CanvasRenderingContext2D_strokeText(se::State &s) { // NOLINT(readability-identifier-naming)
    return drawText(s, "js_engine_CanvasRenderingContext2D_strokeText", true);
}

bool js_engine_CanvasRenderingContext2D_measureText(se::State &s) { // NOLINT(readability-identifier-naming)
    constexpr const char *kName = "js_engine_CanvasRenderingContext2D_measureText";
    ICanvasRenderingContext2D *ctx = contextOf(s, kName, 2);
    if (!ctx) return false;
    const se::ValueList &args = s.argList();
    std::string text;
    if (!textArg(args[0], &text)) {
        CANVAS_ERROR(kName, "Error processing arguments");
        return false;
    }
    if (!args[1].isObject()) {
        CANVAS_ERROR(kName, "no attributes set.");
        return false;
    }
    applyAttributes(ctx, args[1].toObject());
    const ICanvasRenderingContext2D::Size size = ctx->measureText(text);
    se::HandleObject out(se::Object::createPlainObject());
    if (out.isEmpty() || !out->setProperty("width", se::Value(size.width)) ||
        !out->setProperty("height", se::Value(size.height)) || !out->setProperty("type", se::Value(6))) {
        CANVAS_ERROR(kName, "Error processing arguments");
        return false;
    }
    s.result().setObject(out.get());
    return true;
}

// What the context's callback calls. Nothing here keeps the context's script object alive (the
// context lives in it: a reference would be a cycle that is never collected): the callback finds
// its object through the native pointer map and does nothing once the object is gone. The
// function's handle is counted so that it stays valid; the script side keeps the function itself.
struct CallbackTarget {
    void *nativeCtx;
    se::Object *self;
    se::Object *fn;
    CallbackTarget(void *ctx, se::Object *s, se::Object *f) : nativeCtx(ctx), self(s), fn(f) { fn->incRef(); }
    ~CallbackTarget() { fn->decRef(); }
    CallbackTarget(const CallbackTarget &) = delete;
    CallbackTarget &operator=(const CallbackTarget &) = delete;

    bool selfAlive() const {
        if (!se::NativePtrToObjectMap::isValid()) return false;
        for (auto it = se::NativePtrToObjectMap::find(nativeCtx);
             it != se::NativePtrToObjectMap::end() && it->first == nativeCtx; ++it) {
            if (it->second == self) return true;
        }
        return false;
    }
};

bool js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback(se::State &s) { // NOLINT(readability-identifier-naming)
    constexpr const char *kName = "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback";
    ICanvasRenderingContext2D *ctx = contextOf(s, kName, 1);
    if (!ctx) return false;
    const se::Value &arg = s.argList()[0];
    if (!arg.isObject() || !arg.toObject()->isFunction()) {
        ctx->setCanvasBufferUpdatedCallback(nullptr);
        return true;
    }
    se::Object *self = s.receiver();
    se::Object *fn = arg.toObject();
    // The function lives as long as the context's script object, which keeps it.
    self->attachObject(fn);
    if (self->isRooted()) self->unroot();
    if (fn->isRooted()) fn->unroot();
    auto target = std::make_shared<CallbackTarget>(s.nativeThis(), self, fn);
    ctx->setCanvasBufferUpdatedCallback([target](const ox::Data &data) {
        if (!target->selfAlive()) return;
        se::ScriptEngine::getInstance()->clearException();
        se::AutoHandleScope scope;
        se::ValueList args(1);
        if (data.isNull()) {
            args[0].setNull();
        } else {
            se::HandleObject bytes(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, data.getBytes(), data.getSize()));
            args[0].setObject(bytes.get());
        }
        if (!target->fn->call(args, target->self)) se::ScriptEngine::getInstance()->clearException();
    });
    return true;
}

} // namespace ox::canvas_manual
