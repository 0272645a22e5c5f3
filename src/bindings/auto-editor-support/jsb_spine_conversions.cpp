#include "bindings/auto-editor-support/jsb_spine_conversions.h"

#include <limits>

#include "base/Log.h"
#include "bindings/auto-editor-support/jsb_spine_runtime_args.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "spine/AnimationState.h"
#include "spine/Event.h"
#include "spine/Skin.h"

namespace ox::spine_bind {

namespace {

// The hidden property of the owner's script object that holds one listener function.
std::string listenerKey(const char *kind, const void *entry) {
    std::string key = std::string("__listener_") + kind;
    if (entry) key += "_" + std::to_string(reinterpret_cast<uintptr_t>(entry));
    return key;
}

// Stores (or, for no function, removes) the function on the receiver; false when there is none.
bool keepListener(se::State &s, const ox::bindgen::ScriptFunction &f, const std::string &key) {
    se::Object *self = s.receiver();
    if (!self) return false;
    self->defineOwnProperty(key.c_str(), f.fn ? *f.fn : se::Value(), true, false, true);
    return f.fn != nullptr;
}

// The function is looked up on the owner's script object when the listener fires; arguments are
// converted inside the handle scope by `makeArgs`.
template <typename MakeArgs>
void callScript(const void *owner, const std::string &key, MakeArgs &&makeArgs) {
    se::ScriptEngine *engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return;
    se::AutoHandleScope scope;
    se::Object *self = se::conversions::findObjectForPtr(const_cast<void *>(owner), nullptr);
    se::Value fn;
    if (!self || !self->getProperty(key.c_str(), &fn) || !fn.isObject() || !fn.toObject()->isFunction()) return;
    se::ValueList args;
    if (!makeArgs(args)) return;
    se::Value ignored;
    if (!fn.toObject()->call(args, self, &ignored)) engine->clearException();
}

} // namespace

StartListener trackListenerOf(se::State &s, const ox::bindgen::ScriptFunction &f, SkeletonAnimation *owner,
                              const char *kind, const spine::TrackEntry *entry) {
    std::string key = listenerKey(kind, entry);
    if (!keepListener(s, f, key)) return nullptr;
    return [owner, key = std::move(key)](spine::TrackEntry *e) {
        callScript(owner, key, [&](se::ValueList &args) { return ox::bindgen::retPtr(args.emplace_back(), e); });
    };
}

EventListener eventListenerOf(se::State &s, const ox::bindgen::ScriptFunction &f, SkeletonAnimation *owner,
                              const char *kind, const spine::TrackEntry *entry) {
    std::string key = listenerKey(kind, entry);
    if (!keepListener(s, f, key)) return nullptr;
    return [owner, key = std::move(key)](spine::TrackEntry *e, spine::Event *event) {
        callScript(owner, key, [&](se::ValueList &args) {
            return ox::bindgen::retPtr(args.emplace_back(), e) && ox::bindgen::retPtr(args.emplace_back(), event);
        });
    };
}

SkeletonCacheAnimation::AnimationListener nameListenerOf(se::State &s, const ox::bindgen::ScriptFunction &f,
                                                         SkeletonCacheAnimation *owner, const char *kind) {
    std::string key = listenerKey(kind, nullptr);
    if (!keepListener(s, f, key)) return nullptr;
    return [owner, key = std::move(key)](const std::string &name) {
        callScript(owner, key, [&](se::ValueList &args) {
            args.emplace_back(name);
            return true;
        });
    };
}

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

} // namespace ox::spine_bind

namespace ox::spine_bind {

bool sevalue_to_native(const se::Value &from, TrackIndex *to, se::Object * /*ctx*/) {
    return enumIndex(from, MAX_TRACKS, &to->value);
}

bool sevalue_to_native(const se::Value &from, SlotIndex *to, se::Object * /*ctx*/) {
    to->value = static_cast<size_t>(from.toUint64());
    return true;
}

bool sevalue_to_native(const se::Value &from, SpineText *to, se::Object * /*ctx*/) {
    if (!from.isString()) return false;
    to->value = str(from.toString());
    return true;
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

RefCounted *skeletonOwner(const se::Value &skeletonValue) {
    se::Value owner;
    spine::Skeleton *skeleton = nullptr;
    if (!skeletonValue.isObject() || !skeletonValue.toObject()->getProperty("__held_owner", &owner) ||
        !ox::bindgen::arg(skeletonValue, &skeleton) || !skeleton) {
        return nullptr;
    }
    // The recorded owner counts only while it still draws that skeleton: set up since, it draws
    // another, and the skeleton belongs to whoever it borrowed it from.
    SkeletonRenderer *renderer = nullptr;
    if (ox::bindgen::arg(owner, &renderer) && renderer) return renderer->getSkeleton() == skeleton ? renderer : nullptr;
    SkeletonCacheAnimation *cached = nullptr;
    // A cached animation plays its cache's skeleton: the cache owns it and counts its borrowers.
    if (ox::bindgen::arg(owner, &cached) && cached) return cached->getSkeleton() == skeleton ? cached->getCache() : nullptr;
    return nullptr;
}

bool busy(const SkeletonRenderer &renderer) {
    const auto *animation = dynamic_cast<const SkeletonAnimation *>(&renderer);
    if (animation == nullptr || !animation->isDispatching()) return false;
    OX_LOGW("Spine: an animation's state and skeleton are not replaced while its listeners run");
    return true;
}

bool attachRenderer(se::State &s, spine::Skeleton *skeleton) {
    IntrusivePtr<SkeletonRenderer> renderer(new (std::nothrow) SkeletonRenderer());
    if (!renderer || !setUpRenderer(s, *renderer, skeleton)) return false;
    return ox::bindgen::attachIntrusive(s, renderer.get());
}

bool setUpRenderer(se::State &s, SkeletonRenderer &renderer, spine::Skeleton *skeleton) {
    if (busy(renderer)) return false;
    if (skeleton && skeleton == renderer.getSkeleton()) {
        renderer.initialize();
        return true;
    }
    // A skeleton known without its owner is refused; a renderer whose skeleton others draw keeps
    // it (the engine refuses, with a warning).
    RefCounted *owner = skeleton ? skeletonOwner(s.argList()[0]) : nullptr;
    if (skeleton && !owner) return false;
    renderer.borrowSkeleton(skeleton, owner);
    return renderer.getSkeleton() == skeleton;
}

bool setUpAgain(SkeletonRenderer &renderer) {
    if (busy(renderer)) return false;
    renderer.initialize();
    return true;
}

bool setUpFromAsset(SkeletonRenderer &renderer, const std::string &uuid) {
    if (busy(renderer)) return false;
    renderer.initWithUUID(uuid);
    return true;
}

bool retOwnedSkeleton(se::State &s, spine::Skeleton *skeleton) {
    if (!ox::bindgen::retPtr(s.result(), skeleton)) return false;
    if (s.result().isObject() && s.receiver()) {
        s.result().toObject()->defineOwnProperty("__held_owner", se::Value(s.receiver()), true, false, true);
    }
    return true;
}

} // namespace ox::spine_bind
