#include "bindings/auto-pipeline/jsb_pipeline_conversions.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Utils.h"
#include "bindings/auto/jsb_pipeline_auto.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "renderer/pipeline/classic/QuadVertexBuffer.h"

namespace ox::pbind {

// ---- the queue comparator ----

bool sevalue_to_native(const se::Value &from, SortFuncArg *to, se::Object * /*ctx*/) {
    return ox::bindgen::callableFrom(from, &to->fn);
}

namespace {

// The script object a comparator calls as `this`, known only while it lives: its finalizer
// clears it. The comparator must not keep that object alive, since the object owns the record
// that owns the comparator.
struct ThisAnchor {
    se::Object *obj{nullptr};
};
std::unordered_map<se::Object *, std::weak_ptr<ThisAnchor>> &anchors() {
    static ProcessLifetime<std::unordered_map<se::Object *, std::weak_ptr<ThisAnchor>>> map;
    return *map;
}
void forgetAnchor(se::Object *obj) {
    auto &map = anchors();
    if (auto it = map.find(obj); it != map.end()) {
        if (auto anchor = it->second.lock()) anchor->obj = nullptr;
        map.erase(it);
    }
}
std::shared_ptr<ThisAnchor> anchorOf(se::Object *obj) {
    if (!obj) return std::make_shared<ThisAnchor>();
    auto &slot = anchors()[obj];
    if (auto anchor = slot.lock()) return anchor;
    auto anchor = std::make_shared<ThisAnchor>(ThisAnchor{obj});
    slot = anchor;
    obj->_setFinalizeCallback(&forgetAnchor);
    return anchor;
}

// The comparator a record keeps. It roots the function; once script has let its `this` be
// collected the function is called with undefined as `this`. Script sees the two entries as two objects of the comparator's own that are refilled
// with copies on every call: nothing script keeps reaches a queue's storage, which moves while it
// is sorted and is freed after.
class ScriptComparator {
public:
    ScriptComparator(const se::Value &fn, se::Object *self) : _fn(fn.toObject(), true), _self(anchorOf(self)) {}
    ScriptComparator(const ScriptComparator &) = delete;
    ScriptComparator &operator=(const ScriptComparator &) = delete;

    bool compare(const pipeline::RenderPass &a, const pipeline::RenderPass &b) {
        se::ScriptEngine *engine = se::ScriptEngine::getInstance();
        if (!engine || !engine->isValid() || !_fn.isObject()) return false;
        if (!entry(0, a) || !entry(1, b)) return false;
        se::Value result;
        // A comparator that throws answers false; its exception ends here.
        // While the call runs, V8 holds `this` itself: no root is needed for it.
        se::Object *self = _self->obj;
        if (!_fn.toObject()->call(_args, self, &result)) {
            engine->clearException();
            return false;
        }
        if (result.isBoolean()) return result.toBoolean();
        if (result.isNumber()) return result.toDouble() != 0.0; // NaN answers true
        return false;
    }

private:
    // The script object for one side, made once and refilled on every call: script may have
    // replaced or emptied it, so a fresh one is made when it no longer holds a record.
    bool entry(size_t index, const pipeline::RenderPass &value) {
        if (_args.size() != 2) _args.resize(2);
        se::Value &slot = _args[index];
        auto *record = slot.isObject() ? static_cast<pipeline::RenderPass *>(slot.toObject()->getPrivateData()) : nullptr;
        if (record && _records[index] == record) {
            *record = value;
            return true;
        }
        // Made once per side (the call itself opens its own scope for its handles).
        se::AutoHandleScope scope;
        se::Value made;
        if (!ox::bindgen::retOwned(made, value)) return false;
        slot.setObject(made.toObject(), true);
        _records[index] = static_cast<pipeline::RenderPass *>(made.toObject()->getPrivateData());
        return true;
    }

    se::Value _fn;
    std::shared_ptr<ThisAnchor> _self;
    se::ValueList _args = se::ValueList(2);
    pipeline::RenderPass *_records[2]{nullptr, nullptr};
};

} // namespace

void setSortFunc(se::State &s, pipeline::RenderQueueCreateInfo *self, const SortFuncArg &fn) {
    if (!fn.fn.isObject()) {
        self->sortFunc = nullptr;
        return;
    }
    auto comparator = std::make_shared<ScriptComparator>(fn.fn, s.receiver());
    self->sortFunc = [comparator](const pipeline::RenderPass &a, const pipeline::RenderPass &b) {
        return comparator->compare(a, b) ? 1 : 0;
    };
}

bool retSortFunc(se::Value &to, NoSortFunc /*none*/) {
    se::logWithTag(LogLevel::ERROR, "E/", "Can not convert C++ const lambda to JS object");
    to.setUndefined();
    return false;
}

// ---- queue descriptions ----

// Every element must convert, or the whole list is refused and the target stays as it was.
template <typename E, typename Element>
bool strictList(const se::Value &from, std::vector<E> *to, Element element) {
    std::vector<E> items;
    switch (ox::bindgen::convertList(from, &items, [&](const se::Value &value, uint32_t i) {
        if (element(value, &items[i])) return true;
        ox::bindgen::listElementFailed(typeid(E).name(), i);
        return false;
    })) {
        case ox::bindgen::ListKind::EMPTY:
            to->clear();
            return true;
        case ox::bindgen::ListKind::REFUSED:
            return false;
        case ox::bindgen::ListKind::ARRAY:
            break;
    }
    *to = std::move(items);
    return true;
}

// The constructor converts its stages as the stages setter does.
bool sevalue_to_native(const se::Value &from, StringList *to, se::Object * /*ctx*/) {
    return ox::bindgen::writeField(from, &to->items);
}

bool sevalue_to_native(const se::Value &from, RenderObjects *to, se::Object * /*ctx*/) {
    return strictList(from, &to->items,
                      [](const se::Value &v, pipeline::RenderObject *o) { return v.isObject() && ox::bindgen::writeField(v, o); });
}

pipeline::RenderQueueDesc queueDesc(bool isTransparent, int32_t sortMode, const StringList &stages) {
    pipeline::RenderQueueDesc desc;
    desc.isTransparent = isTransparent;
    desc.sortMode = static_cast<uint32_t>(sortMode);
    desc.stages = stages.items;
    return desc;
}

// ---- bloom ----

bool retBloomBuffers(se::Value &to, const pipeline::BloomStage *stage, bool up) {
    constexpr auto count = static_cast<uint32_t>(pipeline::BloomStage::MAX_ITERATIONS);
    se::HandleObject array(se::Object::createArrayObject(count));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < count; ++i) {
        gfx::Buffer *buffer = up ? stage->getUpsampleUBO(i) : stage->getDownsampleUBO(i);
        if (!buffer || !ox::bindgen::retPtr(element, buffer)) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

// ---- an instanced item's staging bytes ----

namespace {
constexpr const char *ITEM_BYTES_KEY = "__held_data";
} // namespace

bool sevalue_to_native(const se::Value &from, ItemBytes *to, se::Object * /*ctx*/) {
    if (from.isNullOrUndefined()) return true;
    ox::bindgen::RawView view;
    if (!from.isObject() || !ox::bindgen::arg(from, &view)) return false;
    to->holder = from;
    to->data = const_cast<uint8_t *>(view.data);
    to->length = view.length;
    return true;
}

bool setItemData(se::State &s, pipeline::InstancedItem *self, const ItemBytes &bytes) {
    const uint64_t needed = static_cast<uint64_t>(self->capacity) * self->stride;
    if (bytes.data && bytes.length < needed) return false;
    self->data = bytes.data;
    ox::bindgen::keepObjects(s, ITEM_BYTES_KEY, bytes.holder);
    return true;
}

bool retItemData(se::Value &to, const ItemData &d) {
    if (!d.item->data) {
        to.setNull();
        return true;
    }
    se::Value held;
    ox::bindgen::RawView view;
    se::Object *self = d.s.receiver();
    if (self && self->getProperty(ITEM_BYTES_KEY, &held) && held.isObject() && ox::bindgen::arg(held, &view) &&
        view.data == d.item->data) {
        to = held;
        return true;
    }
    to.setUndefined();
    return true;
}

bool retBindings(se::Value &to, pipeline::RenderPipeline *pipeline) {
    return retEntryViews(to, pipeline->getGlobalBindings(), ox::bindgen::keepAlive(pipeline));
}

// ---- descriptor-set layout maps ----

bool sevalue_to_native(const se::Value &from, ScriptMap *to, se::Object * /*ctx*/) {
    if (!from.isObject()) return false;
    to->object = from;
    return true;
}

template <typename T>
void mergeInto(std::unordered_map<std::string, T> &map, const ScriptMap &from) {
    se::Object *object = from.object.toObject();
    std::vector<std::string> keys;
    if (!object->getAllKeys(&keys)) return;
    se::Value value;
    for (const auto &key : keys) {
        if (!object->getProperty(key.c_str(), &value) || value.isUndefined()) continue;
        T converted = map.count(key) ? map[key] : T{};
        if (ox::bindgen::writeField(value, &converted)) map[key] = std::move(converted);
    }
}
template void mergeInto(std::unordered_map<std::string, gfx::UniformBlock> &, const ScriptMap &);
template void mergeInto(std::unordered_map<std::string, gfx::UniformSamplerTexture> &, const ScriptMap &);
template void mergeInto(std::unordered_map<std::string, gfx::UniformStorageImage> &, const ScriptMap &);

// ---- pipeline members ----

bool retRect(se::Value &to, const gfx::Rect &r) { return nativevalue_to_se(r, &to, nullptr); }

pipeline::RenderFlow *flowOf(const pipeline::RenderStage *stage) {
    if (!stage->getFlow() && stage->outlivedItsPipeline()) {
        OX_LOGW("RenderStage '%s': the pipeline or flow it was activated with has ended", stage->getName().c_str());
    }
    return stage->getFlow();
}

bool sevalue_to_native(const se::Value &from, QuadTarget *to, se::Object * /*ctx*/) {
    ox::bindgen::RawView view;
    if (!ox::bindgen::arg(from, &view)) return false;
    if (!view.data || view.length < render::QUAD_VERTEX_FLOATS * sizeof(float)) return false;
    to->data = reinterpret_cast<float *>(const_cast<uint8_t *>(view.data));
    return true;
}

void genQuad(const pipeline::RenderPipeline *self, const Vec4 &viewport, const QuadTarget &target) {
    // Script memory need not be aligned for floats: the quad is made aside and copied in.
    float data[render::QUAD_VERTEX_FLOATS];
    self->genQuadVertexData(viewport, data);
    std::memcpy(target.data, data, sizeof(data));
}

bool createQuadIA(pipeline::RenderPipeline *self, gfx::Buffer *indexBuffer) {
    if (!self->getDevice()) return false;
    IntrusivePtr<gfx::Buffer> vertexBuffer;
    IntrusivePtr<gfx::InputAssembler> inputAssembler;
    return self->createQuadInputAssembler(indexBuffer, &vertexBuffer, &inputAssembler);
}

} // namespace ox::pbind

namespace ox::bindgen {

bool FieldConversion<Value>::read(se::Value &to, const Value &from) {
    if (from.isNull()) {
        to.setNull();
        return true;
    }
    return nativevalue_to_se(from, &to, nullptr);
}

} // namespace ox::bindgen
