#include "bindings/auto-editor-support/jsb_spine_conversions.h"

#include <cmath>
#include <limits>

#include "bindings/conversions/jsb_conversions_pointer.h"
#include "bindings/jswrapper/v8/AutoHandleScope.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "spine/AnimationState.h"
#include "spine/Event.h"
#include "spine/Skin.h"

namespace ox::spine_bind {

namespace {

// The owner's script object is looked up when the listener fires, so the listener does not keep
// it alive; arguments are converted inside the handle scope by `makeArgs`.
template <typename MakeArgs>
void callScript(const se::Value &fn, void *owner, MakeArgs &&makeArgs) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return;
    se::AutoHandleScope scope;
    se::Object *self = se::conversions::findObjectForPtr(owner, nullptr);
    se::ValueList args;
    if (!makeArgs(args)) return;
    se::Value ignored;
    if (!fn.toObject()->call(args, self, &ignored)) engine->clearException();
}

} // namespace

bool retList(se::Value &to, const spine::Vector<float> &items) {
    se::HandleObject array(se::Object::createArrayObject(items.size()));
    for (size_t i = 0; i < items.size(); ++i) array->setArrayElement(static_cast<uint32_t>(i), se::Value(items[i]));
    to.setObject(array.get());
    return true;
}

bool retRect(se::Value &to, const Rect &rect) {
    se::HandleObject obj(se::Object::createPlainObject());
    obj->setProperty("x", se::Value(rect.x));
    obj->setProperty("y", se::Value(rect.y));
    obj->setProperty("width", se::Value(rect.width));
    obj->setProperty("height", se::Value(rect.height));
    to.setObject(obj.get());
    return true;
}

StartListener trackListenerOf(const ox::bindgen::ScriptFunction &f, SkeletonAnimation *owner) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, owner](spine::TrackEntry *entry) {
        callScript(*fn, owner, [&](se::ValueList &args) { return ox::bindgen::retPtr(args.emplace_back(), entry); });
    };
}

EventListener eventListenerOf(const ox::bindgen::ScriptFunction &f, SkeletonAnimation *owner) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, owner](spine::TrackEntry *entry, spine::Event *event) {
        callScript(*fn, owner, [&](se::ValueList &args) {
            return ox::bindgen::retPtr(args.emplace_back(), entry) && ox::bindgen::retPtr(args.emplace_back(), event);
        });
    };
}

SkeletonCacheAnimation::AnimationListener nameListenerOf(const ox::bindgen::ScriptFunction &f,
                                                         SkeletonCacheAnimation *owner) {
    if (!f.fn) return nullptr;
    return [fn = f.fn, owner](const std::string &name) {
        callScript(*fn, owner, [&](se::ValueList &args) {
            args.emplace_back(name);
            return true;
        });
    };
}

} // namespace ox::spine_bind

namespace ox::spine_bind {

namespace {

bool indexIn(const se::Value &from, int32_t bound, int32_t *to) {
    if (!from.isNumber()) return false;
    const double n = from.toDouble();
    if (!(n >= 0 && n < bound) || n != std::floor(n)) return false; // NaN fails the first test
    *to = static_cast<int32_t>(n);
    return true;
}

} // namespace

bool sevalue_to_native(const se::Value &from, TrackIndex *to, se::Object * /*ctx*/) {
    return indexIn(from, MAX_TRACKS, &to->value);
}

bool sevalue_to_native(const se::Value &from, SlotIndex *to, se::Object * /*ctx*/) {
    return indexIn(from, std::numeric_limits<int32_t>::max(), &to->value);
}

bool sevalue_to_native(const se::Value &from, SlotRef *to, se::Object *ctx) {
    to->byName = from.isString();
    if (to->byName) {
        to->name = from.toString();
        return true;
    }
    return sevalue_to_native(from, &to->index, ctx);
}

spine::Attachment *attachmentOf(spine::Skeleton &skeleton, const SlotRef &slot, const spine::String &name) {
    if (slot.byName) return skeleton.getAttachment(str(slot.name), name);
    if (static_cast<size_t>(slot.index.value) >= skeleton.getSlots().size()) return nullptr;
    return skeleton.getAttachment(slot.index.value, name);
}

bool addSkin(spine::Skin &skin, spine::Skin *other) {
    if (!other || other == &skin) return false;
    skin.addSkin(other);
    return true;
}

bool copySkin(spine::Skin &skin, spine::Skin *other) {
    if (!other || other == &skin) return false;
    skin.copySkin(other);
    return true;
}

bool attachRenderer(se::State &s, spine::Skeleton *skeleton) {
    return ox::bindgen::attachIntrusive(s, new (std::nothrow) SkeletonRenderer(skeleton, false, false, false));
}

} // namespace ox::spine_bind
