#pragma once

// What the Spine binding module adds to the shared conversions: the runtime's strings and lists
// as script values, and script functions as the skeleton animation's listeners.

#include <string>
#include <type_traits>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_extension_conversions.h"
#include "bindings/auto/jsb_record_fields.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "math/Rect.h"
#include "spine/Skeleton.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

// Views of a runtime object's members (a slot's colour) are noted under the object's address when
// script does not own it: the runtime frees such objects when it likes (a skeleton its slots), and
// every free ends the views noted under the freed address (spineObjectFreed).
template <typename T>
    requires std::is_base_of_v<SpineObject, T>
const void *unownedViewKey(const T *object) {
    return dynamic_cast<const void *>(object);
}

} // namespace spine

namespace ox::spine_bind {

// A runtime string as text (an unset string reads as the empty text).
inline std::string text(const spine::String &s) { return s.buffer() ? std::string(s.buffer(), s.length()) : std::string(); }

// A runtime list of objects as a new array of their script objects: a copy, so changing the
// array changes nothing native.
template <typename T>
bool retList(se::Value &to, const spine::Vector<T *> &items) {
    se::HandleObject array(se::Object::createArrayObject(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        se::Value element;
        if (!ox::bindgen::retPtr(element, items[i])) return false;
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    to.setObject(array.get());
    return true;
}
bool retList(se::Value &to, const spine::Vector<float> &items);
// A rectangle as a new plain object with x, y, width and height.
bool retRect(se::Value &to, const Rect &rect);

// Listeners call the function with the animation's script object as this. The function is kept
// on that script object (a hidden property per kind, and per track entry for the track forms),
// not rooted natively: a listener closing over its animation is collected with it. Once the
// animation has no script object the listener calls nothing; a script exception is cleared.
StartListener trackListenerOf(se::State &s, const ox::bindgen::ScriptFunction &f, SkeletonAnimation *owner,
                              const char *kind, const spine::TrackEntry *entry = nullptr);
EventListener eventListenerOf(se::State &s, const ox::bindgen::ScriptFunction &f, SkeletonAnimation *owner,
                              const char *kind, const spine::TrackEntry *entry = nullptr);
SkeletonCacheAnimation::AnimationListener nameListenerOf(se::State &s, const ox::bindgen::ScriptFunction &f,
                                                         SkeletonCacheAnimation *owner, const char *kind);

// Text from script as a runtime string holding its own copy.
inline spine::String str(const std::string &s) { return spine::String(s.c_str(), s.size()); }

// A runtime string argument: only a script string converts (a number, null or an object fails,
// where engine strings take numbers as text and null as empty).
struct SpineText {
    spine::String value;
};
bool sevalue_to_native(const se::Value &from, SpineText *to, se::Object *ctx = nullptr); // NOLINT

// A track index from script, converted as signed 32-bit numbers are; one outside 0 to the bound
// is refused, so no track list grows without bound.
inline constexpr int32_t MAX_TRACKS = 1024;
struct TrackIndex {
    int32_t value{0};
};
// A slot index as the runtime keeps it (a size): the value's unsigned 64-bit conversion, which
// takes every value. The runtime bounds it where it uses it (against the slots, the skin's limit).
struct SlotIndex {
    size_t value{0};
};
bool sevalue_to_native(const se::Value &from, TrackIndex *to, se::Object *ctx = nullptr); // NOLINT
bool sevalue_to_native(const se::Value &from, SlotIndex *to, se::Object *ctx = nullptr);  // NOLINT

// Skins merged into a skin: another skin only (null or the skin itself is refused).
bool addSkin(spine::Skin &skin, spine::Skin *other);
bool copySkin(spine::Skin &skin, spine::Skin *other);

// The engine object owning a skeleton, from the script object its getSkeleton recorded, while it
// still draws that skeleton (null for any other value).
RefCounted *skeletonOwner(const se::Value &skeletonValue);
// A renderer set up over a skeleton it borrows (argument 0): script cannot hand a renderer the
// ownership of a skeleton (or its data) that another owner frees, so the ownership flags are not
// taken; the renderer holds the skeleton's owner instead. A skeleton without a known owner is
// refused (false), and so is a set-up the renderer refuses (others draw its skeleton) or one of
// an animation whose listeners are running.
bool attachRenderer(se::State &s, spine::Skeleton *skeleton);
bool setUpRenderer(se::State &s, SkeletonRenderer &renderer, spine::Skeleton *skeleton);
// The renderer's set-up run again over what it has (refused while its listeners run).
bool setUpAgain(SkeletonRenderer &renderer);
// Whether the renderer is an animation whose listeners are running (with a warning): their caller
// still reads its state, its entries and its skeleton, so calls that would replace them refuse.
bool busy(const SkeletonRenderer &renderer);
// The renderer set up from a registered asset: refused while its listeners run.
bool setUpFromAsset(SkeletonRenderer &renderer, const std::string &uuid);
// A renderer's skeleton, whose script object then names the renderer's script object.
bool retOwnedSkeleton(se::State &s, spine::Skeleton *skeleton);

} // namespace ox::spine_bind
