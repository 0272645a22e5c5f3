#pragma once

// What the generated render-graph module converts beyond the shared rules: builders handed to
// script (owned by their script objects, of the class of the type the member declares), the
// pipeline and rendering module (never owned), the pass pair lists, the light selection of a
// scene request, 64-bit versions, command names, array buffers, and the factory's entry points.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "bindings/auto-render/jsb_render_types.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_record_fields.h"
#include "bindings/auto-render/jsb_builder_objects.h"
#include "bindings/auto-render/jsb_render_common.h"
#include "renderer/pipeline/render-graph/NativeSetter.h"

namespace ox {
class ArrayBuffer;
}

namespace ox::rbind {

// A new script object of cls taking the holder, or, when none can be made, the holder deleted
// (with the object, when it owns it) and an error line. `lookedUp`: the object is found again by
// its native pointer when handed out later, so the script object is entered in the pointer map;
// a builder made for the call is reached only through its script object and is not.
bool attachNew(se::Value &to, se::Class *cls, se::PrivateObjectBase *holder, const char *type, bool lookedUp);

// A native object as a script object of the class of T: the one already made for it and that
// class, else a new one that refers to the object. `owned` lets the script object delete it when
// collected (a builder the adding member made for this call); an owned object that cannot be
// handed to script is deleted, so nothing leaks.
template <typename T>
bool retDeclared(se::Value &to, T *object, bool owned) {
    if (!object) {
        to.setNull();
        return true;
    }
    // The class entered for exactly T, never that of the implementation type: builders of one
    // implementation type are handed out under several interfaces.
    se::Class *cls = JSBClassType::findClass<T>(nullptr);
    // A builder made for this call has no script object yet: only objects handed out before are
    // looked up.
    if (se::Object *existing = cls && !owned ? se::conversions::findObjectForPtr(object, cls) : nullptr) {
        to.setObject(existing);
        return true;
    }
    auto *holder = new (std::nothrow) se::RawRefPrivateObject<T>(object);
    if (!holder) {
        if (owned) delete object;
        return attachNew(to, nullptr, nullptr, typeid(T).name(), false);
    }
    if (owned) holder->allowDeleteOnCollect();
    return attachNew(to, cls, holder, typeid(T).name(), !owned);
}
// dynamic_cast<To *>(from), with the offset it found kept for the dynamic type and the place of
// `from` in its object last seen: a cross cast costs more than the rest of handing a builder out,
// and every builder of one type gives the same offset from the same base.
template <typename To, typename From>
To *castByType(From *from) {
    static constexpr std::ptrdiff_t NONE = PTRDIFF_MIN;
    static thread_local const std::type_info *lastType = nullptr;
    static thread_local std::ptrdiff_t lastPlace = 0;
    static thread_local std::ptrdiff_t lastOffset = NONE;
    if (!from) return nullptr;
    const std::type_info &type = typeid(*from);
    // A base a type has twice lies at two places, each with its own offset to To.
    const auto *at = reinterpret_cast<const char *>(from);
    const std::ptrdiff_t place = at - static_cast<const char *>(dynamic_cast<const void *>(from));
    if (&type != lastType || place != lastPlace) {
        To *to = dynamic_cast<To *>(from);
        lastOffset = to ? reinterpret_cast<const char *>(to) - at : NONE;
        lastType = &type;
        lastPlace = place;
        return to;
    }
    if (lastOffset == NONE) return nullptr;
    return reinterpret_cast<To *>(const_cast<char *>(at) + lastOffset);
}

// A builder the adding member made for this call, as the script object its vertex was last
// handed out as (see BuilderObjects), else as a new one kept for the next set-up.
template <typename T>
bool retBuilder(se::Value &to, T *builder) {
    const auto *node = castByType<const render::NativeRenderNode>(builder);
    se::Class *cls = node ? JSBClassType::findClass<T>(nullptr) : nullptr;
    if (!cls) return retDeclared(to, builder, true);
    BuilderObjects &objects = BuilderObjects::instance();
    if (se::Object *again = objects.reusable(cls, *node)) {
        auto *holder = new (std::nothrow) se::RawRefPrivateObject<T>(builder);
        if (holder) holder->allowDeleteOnCollect();
        if (holder && again->replaceOwnedPrivate(holder)) {
            to.setObject(again);
            return true;
        }
        delete holder; // deletes the builder too
        return attachNew(to, nullptr, nullptr, typeid(T).name(), false);
    }
    if (!retDeclared(to, builder, true)) return false;
    if (to.isObject()) objects.keep(cls, *node, to.toObject());
    return true;
}
template <typename T>
bool retUnowned(se::Value &to, T *object) {
    return retDeclared(to, object, false);
}

// A member that hands out a builder through the base interface while the full pipeline's member
// declares the derived one: the builder as the derived interface, or null when it is not one.
template <typename Derived, typename Base>
Derived *asDerived(Base *builder) {
    auto *derived = castByType<Derived>(builder);
    if (builder && !derived) delete builder;
    return derived;
}

// A pass's pair list: undefined and null give none; anything but an array is refused with the
// container warning; an element that is not a pair is logged with its type and index and left
// default, and the list still converts.
template <typename P>
struct PairList {
    std::vector<P> items;
};
bool pairElement(const se::Value &from, render::ResolvePair *to);
bool pairElement(const se::Value &from, render::CopyPair *to);
bool pairElement(const se::Value &from, render::UploadPair *to);
bool pairElement(const se::Value &from, render::MovePair *to);
template <typename P>
bool sevalue_to_native(const se::Value &from, PairList<P> *to, se::Object * /*ctx*/ = nullptr) {
    v8::Isolate *isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Array> array;
    uint32_t length = 0;
    const auto kind = bindgen::listOf(from, &array, &length);
    if (kind == bindgen::ListKind::REFUSED) return false;
    const v8::Local<v8::Context> context = isolate->GetCurrentContext();
    std::vector<P> result;
    result.reserve(length);
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        v8::HandleScope each(isolate);
        v8::Local<v8::Value> value;
        if (!array->Get(context, i).ToLocal(&value)) value = v8::Undefined(isolate);
        bindgen::scriptValue(value, &element);
        result.emplace_back(render::Allocator(render::pmr::get_default_resource()));
        if (!pairElement(element, &result.back())) {
            result.back() = P(render::Allocator(render::pmr::get_default_resource()));
            bindgen::listElementFailed(typeid(P).name(), i);
        }
    }
    to->items = std::move(result);
    return true;
}

// The light selection of a scene request; only an object converts.
struct LightSelection {
    render::LightInfo value;
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, LightSelection *to, se::Object *ctx = nullptr);

// A 64-bit version: a big integer keeps every bit, a number is truncated (not finite gives 0).
struct Version {
    uint64_t v{0};
};
bool sevalue_to_native(const se::Value &from, Version *to, se::Object *ctx = nullptr);

// A custom command's name: a string gives its text, anything else the empty text. Never fails.
struct CommandName {
    std::string text;
};
bool sevalue_to_native(const se::Value &from, CommandName *to, se::Object *ctx = nullptr);

// A custom buffer's description: the buffer record's own conversion, and the default description
// for whatever that refuses (a number, a string, an object of another class). Never fails.
struct BufferDescription {
    gfx::BufferInfo value;
};
bool sevalue_to_native(const se::Value &from, BufferDescription *to, se::Object *ctx = nullptr);

// An ArrayBuffer or typed array as the engine's buffer over the same script memory.
struct ArrayBufferArg {
    ArrayBuffer *ptr{nullptr};
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, ArrayBufferArg *to, se::Object *ctx = nullptr);

// The layout-graph bytes for the factory (typed array, ArrayBuffer, array of numbers or none).
struct LayoutBytes {
    std::vector<unsigned char> bytes;
};
bool sevalue_to_native(const se::Value &from, LayoutBytes *to, se::Object *ctx = nullptr);

// The factory as script drives it. init never lets a failure of the loader through: unreadable
// data, or no device, gives null with an error line. destroy of no module changes nothing.
render::RenderingModule *factoryInit(gfx::Device *device, const std::vector<unsigned char> &bytes);
void factoryDestroy(render::RenderingModule *module);

// Lets lower modules hand out the render-graph pipeline as this module's "Pipeline" (not owned).
void installRootPipelineConversion();

} // namespace ox::rbind
