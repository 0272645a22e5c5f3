#pragma once

// What the generated classic-pipeline module converts beyond the shared rules: the queue
// comparator script sets, object lists native code walks, the descriptor-layout maps, members
// of pipelines and scene data handed out as views, and the arguments that must name an object.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bindings/auto-assets/jsb_assets_conversions.h"
#include "bindings/auto-pipeline/jsb_pipeline_types.h"
#include "bindings/auto-scene/jsb_scene_conversions.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_gfx_conversions.h"
#include "bindings/auto/jsb_record_fields.h"
#include "bindings/auto/jsb_views.h"

namespace ox::pbind {

// ---- the queue comparator ----

// A script function (or none, for undefined and null); any other value fails.
struct SortFuncArg {
    se::Value fn;
};
bool sevalue_to_native(const se::Value &from, SortFuncArg *to, se::Object *ctx = nullptr);
// Stores a comparator calling fn with the receiver as `this`, or empties the record's one.
void setSortFunc(se::State &s, pipeline::RenderQueueCreateInfo *self, const SortFuncArg &fn);
// A native comparator has no script form: reading it always fails.
struct NoSortFunc {};
bool retSortFunc(se::Value &to, NoSortFunc none);

// ---- queue descriptions ----

// Stage names: undefined and null give none; an array of at most MAX_LIST_LENGTH elements gives
// their texts (an element that is no text is emptied and logged); anything else fails.
struct StringList {
    std::vector<std::string> items;
};
bool sevalue_to_native(const se::Value &from, StringList *to, se::Object *ctx = nullptr);
pipeline::RenderQueueDesc queueDesc(bool isTransparent, int32_t sortMode, const StringList &stages);

// ---- object lists ----

// A new array of the objects of a list, a null entry as null; counted objects skip "_ctor".
template <typename List>
bool retList(se::Value &to, const List &list) {
    se::HandleObject array(se::Object::createArrayObject(list.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < list.size(); ++i) {
        using Pointee = std::remove_cv_t<std::remove_reference_t<decltype(*list[i])>>;
        auto *object = list[i] ? const_cast<Pointee *>(&*list[i]) : nullptr;
        if (!object || !ox::bindgen::retPtr(element, object, false)) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}
template <typename T>
std::vector<IntrusivePtr<T>> held(const std::vector<T *> &items) {
    return {items.begin(), items.end()};
}
// Render objects native code walks: an array whose every element is a render object or an
// object literal of one; undefined and null give none. A missing or other element fails.
struct RenderObjects {
    pipeline::RenderObjectList items;
    static constexpr bool NAMES_OBJECTS = true; // members given it say what holds its objects
};
bool sevalue_to_native(const se::Value &from, RenderObjects *to, se::Object *ctx = nullptr);
// ---- members handed out as views ----

// A member object of a counted owner: a view that keeps the owner alive and ends when the
// owner lets the member go (see endPartViews).
template <typename Owner, typename T>
struct PartOf {
    Owner *owner;
    T *part;
};
template <typename Owner, typename T>
bool retPart(se::Value &to, const PartOf<Owner, T> &p) {
    if (!p.part) {
        to.setNull();
        return true;
    }
    return ox::bindgen::retView(to, p.part, ox::bindgen::keepAlive(p.owner), {p.part});
}
// A record inside a counted owner, as a view keeping the owner alive.
template <typename Owner, typename T>
bool retMember(se::State &s, Owner *owner, const T *member) {
    return ox::bindgen::retView(s.result(), const_cast<T *>(member), ox::bindgen::keepAlive(owner), {member});
}
// A static record of the pipeline classes, as a view.
template <typename T>
bool retStatic(se::Value &to, const T &record) {
    auto *field = const_cast<T *>(&record);
    return ox::bindgen::retView(to, field, std::shared_ptr<void>(std::shared_ptr<void>{}, field));
}

// Ends the views of a part a pipeline frees (installed as the pipelines' release hook).
inline void endPartViews(const void *part) { ox::bindgen::endViewsOf(part); }

// The six down- or upsampling buffers of a bloom stage, null where one is not made.
bool retBloomBuffers(se::Value &to, const pipeline::BloomStage *stage, bool up);

// ---- an instanced item's staging bytes ----

// An ArrayBuffer, a typed array (from its offset) or a native data holder; undefined and null
// clear the bytes.
struct ItemBytes {
    se::Value holder;
    uint8_t *data{nullptr};
    size_t length{0};
};
bool sevalue_to_native(const se::Value &from, ItemBytes *to, se::Object *ctx = nullptr);
// The bytes must hold capacity × stride bytes, so writes through the item stay inside them; the
// item's script object keeps what holds them alive.
bool setItemData(se::State &s, pipeline::InstancedItem *self, const ItemBytes &bytes);
struct ItemData {
    se::State &s;
    const pipeline::InstancedItem *item;
};
// What script gave while the item still points at it; null without bytes; undefined for bytes
// native code set (no script class is bound to raw bytes).
bool retItemData(se::Value &to, const ItemData &d);

// A new plain object: per global binding its name and a view of it that keeps the pipeline alive.
bool retBindings(se::Value &to, pipeline::RenderPipeline *pipeline);

// ---- descriptor-set layout maps ----

template <typename T>
struct ViewsOf {
    se::State &s;
    std::unordered_map<std::string, T> &map;
};
// A new plain object: per entry its name and a view of the entry kept alive by `owner`.
template <typename T>
bool retEntryViews(se::Value &to, std::unordered_map<std::string, T> &map, const std::shared_ptr<void> &owner) {
    se::HandleObject object(se::Object::createPlainObject());
    if (!object.get()) return false;
    se::Value element;
    for (auto &entry : map) {
        if (ox::bindgen::retView(element, &entry.second, owner, {&entry.second})) {
            object->setProperty(entry.first.c_str(), element);
        }
    }
    to.setObject(object.get());
    return true;
}
// The same for a layout record's maps, kept alive by the record.
template <typename T>
bool retViews(se::Value &to, const ViewsOf<T> &v) {
    return retEntryViews(to, v.map, ox::bindgen::ownerOf<pipeline::DescriptorSetLayoutInfos>(v.s));
}
// A plain object's entries merged into a map: absent and undefined values are passed over, the
// others converted into the entry of their name (made when missing). Other values are refused.
struct ScriptMap {
    se::Value object;
};
bool sevalue_to_native(const se::Value &from, ScriptMap *to, se::Object *ctx = nullptr);
template <typename T>
void mergeInto(std::unordered_map<std::string, T> &map, const ScriptMap &from);

// ---- pipeline members ----

bool retRect(se::Value &to, const gfx::Rect &r);
// A stage's flow; none, with a log line, once the pipeline or flow it was activated with ended.
pipeline::RenderFlow *flowOf(const pipeline::RenderStage *stage);
// The 16 floats of a quad written into script memory that holds them from its offset on.
struct QuadTarget {
    float *data{nullptr};
};
bool sevalue_to_native(const se::Value &from, QuadTarget *to, se::Object *ctx = nullptr);
void genQuad(const pipeline::RenderPipeline *self, const Vec4 &viewport, const QuadTarget &target);
// Script gives slots it cannot hold native references in: the pipeline fills slots of its own.
struct AnySlot {};
inline bool sevalue_to_native(const se::Value & /*from*/, AnySlot * /*to*/, se::Object * /*ctx*/ = nullptr) { return true; }
bool createQuadIA(pipeline::RenderPipeline *self, gfx::Buffer *indexBuffer);
inline bool retNothing(se::Value &to, std::nullptr_t /*none*/) {
    to.setUndefined();
    return true;
}
// No script class is bound to a pipeline's uniform-buffer object: undefined while it has one, null
// once it has none (destroyed).
inline bool retNoUBO(se::Value &to, const pipeline::PipelineUBO *ubo) {
    if (ubo) {
        to.setUndefined();
    } else {
        to.setNull();
    }
    return true;
}
// A member of the record the receiver owns, as a view that keeps the record alive: writes through
// it change the record. A receiver that does not own its record gets a copy.
template <typename T>
bool retRecordView(se::State &s, const T &member) {
    se::Object *self = s.receiver();
    const se::PrivateObjectBase *holder = self ? self->getPrivateObject() : nullptr;
    std::shared_ptr<void> keep = holder ? holder->sharedOwner() : nullptr;
    if (!keep) return ox::bindgen::retOwned(s.result(), member);
    return ox::bindgen::retView(s.result(), const_cast<T *>(&member), std::move(keep));
}

} // namespace ox::pbind

namespace ox::bindgen {

// An engine value: numbers, booleans, strings, arrays and plain objects; none reads as null.
template <>
struct FieldConversion<Value> {
    static bool write(const se::Value &from, Value *to) { return sevalue_to_native(from, to, nullptr); }
    static bool read(se::Value &to, const Value &from);
};

// The objects a record lists by reference (a pipeline info's flows, a flow info's stages, a
// stage info's queue descriptions). Reading gives their script objects without running
// "_ctor". Writing takes an array: an undefined or null element keeps the object already at
// its index and is an empty entry where there is none (the lists' walkers pass over those);
// an element of another class fails the whole write.
template <typename T>
struct FieldConversion<std::vector<IntrusivePtr<T>>> {
    static bool write(const se::Value &from, std::vector<IntrusivePtr<T>> *to) {
        std::vector<IntrusivePtr<T>> result;
        const ListKind kind = convertList(from, &result, [&](const se::Value &element, uint32_t i) {
            T *object = nullptr;
            const bool converted = arg(element, &object);
            if (!converted) listElementFailed(typeid(T).name(), i);
            if (converted && !object && i < to->size()) object = (*to)[i].get();
            result[i] = object;
            return converted;
        });
        if (kind == ListKind::REFUSED) return false;
        *to = std::move(result);
        return true;
    }
    static bool read(se::Value &to, const std::vector<IntrusivePtr<T>> &from) { return pbind::retList(to, from); }
};

} // namespace ox::bindgen
