#include "bindings/auto-scene/jsb_scene_conversions.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <variant>

#include "base/EngineEvents.h"
#include "base/Log.h"
#include "base/Ptr.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "bindings/conversions/jsb_conversions_report.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::sbind {

namespace {

// Script reaches the engine's root and program library without holding them: when one ends, the
// script objects naming it lose it and do nothing from then on. An object that owns it is the one
// ending it and keeps its holder.
void letGoOfEndingObject(const void *ending) {
    if (!se::NativePtrToObjectMap::isValid()) return;
    auto *native = const_cast<void *>(ending);
    std::vector<se::Object *> naming;
    for (auto it = se::NativePtrToObjectMap::find(native); it != se::NativePtrToObjectMap::end() && it->first == native;
         ++it) {
        const se::PrivateObjectBase *holder = it->second->getPrivateObject();
        if (!holder || !holder->holdsSharedOwnership()) naming.push_back(it->second);
    }
    for (se::Object *obj : naming) obj->clearPrivateData();
}

const event::Listener<events::ObjectEnding> endingListener{letGoOfEndingObject};

} // namespace

bool sevalue_to_native(const se::Value &from, Callback *to, se::Object * /*ctx*/) {
    return ox::bindgen::callableFrom(from, &to->fn);
}

bool sevalue_to_native(const se::Value &from, PropertyValue *to, se::Object * /*ctx*/) {
    if (from.isObject() && from.toObject()->isArray()) {
        ox::bindgen::List<MaterialProperty> list;
        if (!ox::bindgen::arg(from, &list)) return false;
        to->value = std::move(list.items);
        return true;
    }
    MaterialProperty one;
    if (!::sevalue_to_native(from, &one, nullptr)) return false;
    to->value = std::move(one);
    return true;
}

namespace {

template <typename Info>
struct Setting {
    const char *name;
    // Converts the value and hands it to the record's setter; false when it does not convert.
    bool (*apply)(Info &info, const se::Value &value);
};

template <typename Info, size_t N>
bool settingsFrom(const se::Value &from, Settings<Info> *to, const char *failure, const Setting<Info> (&settings)[N]) {
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("%s", failure);
        return false;
    }
    IntrusivePtr<Info> info(new Info());
    const se::conversions::MemberSource source(from);
    for (const Setting<Info> &setting : settings) {
        set_member_field(source, setting.name, [&](const se::Value &value) { return setting.apply(*info, value); });
    }
    to->info = std::move(info);
    return true;
}

bool flagOf(const se::Value &value) {
    bool on = false;
    ox::bindgen::arg(value, &on);
    return on;
}

// A math value converted into a fresh one (components a partial object leaves out are 0).
template <typename T, typename Apply>
bool withValue(const se::Value &value, Apply apply) {
    T converted{};
    if (!::sevalue_to_native(value, &converted, nullptr)) return false;
    apply(converted);
    return true;
}

TextureCube *cubeOf(const se::Value &value) {
    TextureCube *cube = nullptr;
    return ox::bindgen::arg(value, &cube) ? cube : nullptr;
}

using scene::FogInfo;
using scene::ShadowsInfo;
using scene::SkyboxInfo;

const Setting<SkyboxInfo> SKYBOX_SETTINGS[] = {
    {"envmap", [](SkyboxInfo &i, const se::Value &v) { return i.setEnvmap(cubeOf(v)), true; }},
    {"diffuseMap", [](SkyboxInfo &i, const se::Value &v) { return i.setDiffuseMap(cubeOf(v)), true; }},
    {"enabled", [](SkyboxInfo &i, const se::Value &v) { return i.setEnabled(flagOf(v)), true; }},
    {"useIBL", [](SkyboxInfo &i, const se::Value &v) { return i.setUseIBL(flagOf(v)), true; }},
    {"useHDR", [](SkyboxInfo &i, const se::Value &v) { return i.setUseHDR(flagOf(v)), true; }},
    {"applyDiffuseMap", [](SkyboxInfo &i, const se::Value &v) { return i.setApplyDiffuseMap(flagOf(v)), true; }},
};

const Setting<FogInfo> FOG_SETTINGS[] = {
    {"type", [](FogInfo &i, const se::Value &v) { return i.setType(static_cast<scene::FogType>(v.toInt32())), true; }},
    {"fogColor", [](FogInfo &i, const se::Value &v) { return withValue<Color>(v, [&i](const Color &c) { i.setFogColor(c); }); }},
    {"enabled", [](FogInfo &i, const se::Value &v) { return i.setEnabled(flagOf(v)), true; }},
    {"fogDensity", [](FogInfo &i, const se::Value &v) { return i.setFogDensity(v.toFloat()), true; }},
    {"fogStart", [](FogInfo &i, const se::Value &v) { return i.setFogStart(v.toFloat()), true; }},
    {"fogEnd", [](FogInfo &i, const se::Value &v) { return i.setFogEnd(v.toFloat()), true; }},
    {"fogAtten", [](FogInfo &i, const se::Value &v) { return i.setFogAtten(v.toFloat()), true; }},
    {"fogTop", [](FogInfo &i, const se::Value &v) { return i.setFogTop(v.toFloat()), true; }},
    {"fogRange", [](FogInfo &i, const se::Value &v) { return i.setFogRange(v.toFloat()), true; }},
    {"accurate", [](FogInfo &i, const se::Value &v) { return i.setAccurate(v.toDouble() != 0.0), true; }},
};

const Setting<ShadowsInfo> SHADOW_SETTINGS[] = {
    {"type", [](ShadowsInfo &i, const se::Value &v) { return i.setType(static_cast<scene::ShadowType>(v.toInt32())), true; }},
    {"enabled", [](ShadowsInfo &i, const se::Value &v) { return i.setEnabled(flagOf(v)), true; }},
    {"planeDirection", [](ShadowsInfo &i, const se::Value &v) { return withValue<Vec3>(v, [&i](const Vec3 &d) { i.setPlaneDirection(d); }); }},
    {"planeHeight", [](ShadowsInfo &i, const se::Value &v) { return i.setPlaneHeight(v.toFloat()), true; }},
    {"shadowColor", [](ShadowsInfo &i, const se::Value &v) { return withValue<Color>(v, [&i](const Color &c) { i.setShadowColor(c); }); }},
    {"maxReceived", [](ShadowsInfo &i, const se::Value &v) { return i.setMaxReceived(v.toUint32()), true; }},
    {"size", [](ShadowsInfo &i, const se::Value &v) { return i.setShadowMapSize(v.toFloat()), true; }},
};

} // namespace

bool sevalue_to_native(const se::Value &from, Settings<SkyboxInfo> *to, se::Object * /*ctx*/) {
    return settingsFrom(from, to, "Convert parameter to SkyboxInfo failed!", SKYBOX_SETTINGS);
}

bool sevalue_to_native(const se::Value &from, Settings<FogInfo> *to, se::Object * /*ctx*/) {
    return settingsFrom(from, to, "Convert parameter to FogInfo failed!", FOG_SETTINGS);
}

bool sevalue_to_native(const se::Value &from, Settings<ShadowsInfo> *to, se::Object * /*ctx*/) {
    return settingsFrom(from, to, "Convert parameter to ShadowInfo failed!", SHADOW_SETTINGS);
}

bool sevalue_to_native(const se::Value &from, PipelineArg *to, se::Object * /*ctx*/) {
    to->ptr = nullptr;
    if (from.isNullOrUndefined()) return true;
    if (!from.isObject()) return false;
    se::Object *obj = from.toObject();
    if (!obj->getPrivateObject() || !obj->getPrivateData()) return true; // holds no native object: none
    const se::Class *expected = JSBClassType::findClass<render::PipelineRuntime>(nullptr);
    const se::Class *actual = obj->_getClass();
    if (!expected || !actual || !actual->isKindOf(expected)) return false;
    to->ptr = static_cast<render::PipelineRuntime *>(obj->getPrivateData());
    return true;
}

namespace {

using DefineMap = std::function<int32_t(const MacroValue &)>;

// `this` is looked up by the native object it was given through, so the function never holds
// that script object (no cycle keeps it) and never sees it once it is collected.
DefineMap defineMapOf(const se::Value &fn, se::Object *thisObject) {
    void *key = thisObject ? thisObject->getPrivateData() : nullptr;
    se::Class *cls = thisObject ? thisObject->_getClass() : nullptr;
    return [fn = se::Value(fn.toObject(), true), key, cls](const MacroValue &value) -> int32_t {
        se::ScriptEngine *engine = se::ScriptEngine::getInstance();
        if (!engine || !engine->isValid()) return 0;
        se::AutoHandleScope scope;
        se::ValueList args(1);
        abind::retMacroValue(args[0], value);
        se::Object *self = key ? se::conversions::findObjectForPtr(key, cls) : nullptr;
        se::Value result;
        if (!ox::bindgen::callKept(fn, args, self, &result)) return 0;
        return result.toInt32();
    };
}

// A literal's "map" and "offset" into a record; a "map" that is no function fails (the offset
// is still read).
bool defineFromLiteral(se::Object *literal, IDefineRecord *to, se::Object *thisObject) {
    bool ok = true;
    se::Value value;
    if (literal->getProperty("map", &value) && !value.isNullOrUndefined()) {
        if (value.isObject() && value.toObject()->isFunction()) {
            to->map = defineMapOf(value, thisObject);
        } else {
            ok = false;
        }
    }
    if (literal->getProperty("offset", &value) && !value.isNullOrUndefined()) to->offset = value.toInt32();
    return ok;
}

} // namespace

void setDefineMap(se::State &s, IDefineRecord *self, const Callback &fn) {
    self->map = fn.fn.isObject() ? defineMapOf(fn.fn, s.receiver()) : DefineMap{};
}

bool failDefineMapRead(se::Value &to, const IDefineRecord * /*self*/) {
    se::logWithTag(LogLevel::ERROR, "E/", "a native function cannot be converted to a script object");
    to.setUndefined();
    return false;
}

bool retDefineRecords(se::Value &to, const std::vector<IDefineRecord> &records) {
    se::HandleObject array(se::Object::createArrayObject(records.size()));
    if (!array.get()) return false;
    se::Value element;
    for (uint32_t i = 0; i < records.size(); ++i) {
        if (!ox::bindgen::retOwned(element, records[i])) element.setNull();
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

bool setDefineRecords(se::State &s, IProgramInfo *self, const se::Value &from) {
    std::vector<IDefineRecord> records = self->defines;
    const auto kind = ox::bindgen::convertList(from, &records, [&records, &s](const se::Value &element, uint32_t i) {
        bool ok = element.isObject();
        if (ok) {
            se::Object *obj = element.toObject();
            const se::Class *cls = JSBClassType::findClass<IDefineRecord>(nullptr);
            if (cls && obj->_getClass() && obj->_getClass()->isKindOf(cls) && obj->getPrivateData()) {
                records[i] = *static_cast<const IDefineRecord *>(obj->getPrivateData());
            } else {
                ok = defineFromLiteral(obj, &records[i], s.receiver());
            }
        }
        if (!ok) ox::bindgen::listElementFailed(typeid(IDefineRecord).name(), i);
        return true;
    });
    if (kind == ox::bindgen::ListKind::REFUSED) return false;
    if (kind == ox::bindgen::ListKind::EMPTY) records.clear();
    self->defines = std::move(records);
    return true;
}

bool retTemplateInfo(se::Value &to, const ITemplateInfo *info) {
    if (!info) {
        to.setNull();
        return true;
    }
    se::HandleObject object(se::Object::createPlainObject());
    se::HandleObject sizes(se::Object::createArrayObject(info->blockSizes.size()));
    for (uint32_t i = 0; i < info->blockSizes.size(); ++i) sizes->setArrayElement(i, se::Value(info->blockSizes[i]));
    object->setProperty("blockSizes", se::Value(sizes.get()));
    object->setProperty("samplerStartBinding", se::Value(info->samplerStartBinding));
    se::Value value;
    if (!ox::bindgen::retPtr(value, info->pipelineLayout.get())) value.setNull();
    object->setProperty("pipelineLayout", value);
    if (!retList(value, info->setLayouts)) value.setNull();
    object->setProperty("setLayouts", value);
    to.setObject(object.get());
    return true;
}

namespace {
// The box stays present whatever the box conversion makes of the value.
bool presentBox(const se::Value &from, std::optional<geometry::AABB> *to) {
    to->emplace();
    return ::sevalue_to_native(from, &**to, nullptr);
}
} // namespace

bool sevalue_to_native(const se::Value &from, OptionalBox *to, se::Object * /*ctx*/) {
    if (from.isNullOrUndefined()) {
        to->box.reset();
        return true;
    }
    return presentBox(from, &to->box);
}

bool sevalue_to_native(const se::Value &from, BoundsList *to, se::Object * /*ctx*/) {
    BakedSkinningModel::BoundsInfo boxes;
    const auto kind = ox::bindgen::convertList(from, &boxes, [&boxes](const se::Value &element, uint32_t i) {
        if (!element.isNullOrUndefined() && !presentBox(element, &boxes[i])) {
            ox::bindgen::listElementFailed(typeid(BakedSkinningModel::BoundsInfo::value_type).name(), i);
        }
        return true;
    });
    if (kind == ox::bindgen::ListKind::REFUSED) return false;
    if (kind == ox::bindgen::ListKind::EMPTY) boxes.clear();
    to->boxes = std::move(boxes);
    return true;
}

namespace {
constexpr const char *HELD_BLOCK_DATA = "__held_data";
} // namespace

bool sevalue_to_native(const se::Value &from, BlockData *to, se::Object * /*ctx*/) {
    ox::bindgen::RawView view;
    if (!ox::bindgen::arg(from, &view)) return false;
    to->obj = from.toObject();
    to->data = reinterpret_cast<float *>(const_cast<uint8_t *>(view.data));
    return true;
}

void setBlockData(se::State &s, scene::IBlockRef *self, const BlockData &given) {
    self->data = given.data;
    se::Value held;
    held.setObject(given.obj);
    ox::bindgen::keepObjects(s, HELD_BLOCK_DATA, held);
}

bool retBlockData(se::Value &to, const BlockDataOf &block) {
    se::Object *self = block.s.receiver();
    if (!block.self->data || !self || !self->getProperty(HELD_BLOCK_DATA, &to) || !to.isObject()) to.setNull();
    return true;
}

namespace {

Node::WalkFn callbackFor(const se::Value &fn, const se::Value &thisValue) {
    if (!fn.isObject()) return nullptr;
    // The copies root the function and the receiver for as long as the walk may call back. A
    // callback that throws ends only its own call: the walk goes on with the next node.
    return [fn, thisValue](Node *node) {
        se::AutoHandleScope scope;
        se::ValueList args(1);
        if (!ox::bindgen::retPtr(args[0], node)) args[0].setNull();
        ox::bindgen::callKept(fn, args, thisValue.isObject() ? thisValue.toObject() : nullptr);
    };
}

} // namespace

void walk(se::State &s, Node *self, const Callback &pre, const Callback &post) {
    se::Value thisValue;
    if (s.receiver()) thisValue.setObject(s.receiver());
    // The walk keeps the node alive even when a callback lets its script object go.
    const IntrusivePtr<Node> hold(self);
    self->walk(callbackFor(pre.fn, thisValue), callbackFor(post.fn, thisValue));
}

void setRebuildCallback(MaterialInstance *self, const Callback &fn) {
    if (!fn.fn.isObject()) {
        self->setRebuildPSOCallback(nullptr);
        return;
    }
    // The rooted copy keeps the function; the material is not kept, so no cycle holds it.
    self->setRebuildPSOCallback([fn = se::Value(fn.fn.toObject(), true), self](int32_t index, Material *material) {
        se::AutoHandleScope scope;
        se::ValueList args(2);
        args[0].setInt32(index);
        if (!ox::bindgen::retPtr(args[1], material)) args[1].setNull();
        ox::bindgen::callKept(fn, args, self->getScriptObject());
    });
}

bool modifyParent(Node *self, Node *parent) {
    for (const Node *up = parent; up; up = up->getParent()) {
        if (up == self) return false;
    }
    self->modifyParent(parent);
    return true;
}

namespace {

// Whether `self` is among the nodes, or below one of them through the children lists (which the
// walks and the batcher follow, whatever the parent pointers say). Each node is looked at once, so
// a shared subtree costs no more than its size.
bool listsReach(const std::vector<Node *> &nodes, const Node *self) {
    std::vector<const Node *> open(nodes.begin(), nodes.end());
    std::unordered_set<const Node *> seen;
    while (!open.empty()) {
        const Node *node = open.back();
        open.pop_back();
        if (node == self) return true;
        if (!node || !seen.insert(node).second) continue;
        for (const IntrusivePtr<Node> &child : node->getChildren()) open.push_back(child.get());
    }
    return false;
}

} // namespace

bool setChildren(Node *self, const std::vector<Node *> &children) {
    // A list naming the node or one of its ancestors makes a cycle no walk leaves: refused, as
    // addChild refuses it.
    OX_FAIL_IF(listsReach(children, self), false, "Node: %s cannot become a child of itself or of its own descendant",
               self->getName().c_str());
    std::vector<IntrusivePtr<Node>> list;
    list.reserve(children.size());
    for (Node *child : children) list.emplace_back(child);
    self->_setChildren(std::move(list));
    return true;
}

void extractCameras(scene::RenderWindow *self, const std::vector<scene::Camera *> &given) {
    std::vector<services::Camera *> cameras(given.begin(), given.end());
    self->extractRenderCameras(cameras);
}

bool sevalue_to_native(const se::Value &from, FrustumValue *to, se::Object *ctx) {
    return ::sevalue_to_native(from, &to->value, ctx);
}

bool probeResolutionFrom(const se::Value &from, uint32_t *to) {
    const uint32_t value = from.toUint32();
    const auto limit = static_cast<uint32_t>(scene::ReflectionProbe::maxResolution());
    OX_FAIL_IF(value < scene::ReflectionProbe::MIN_RESOLUTION || value > limit, false,
               "ReflectionProbe.resolution: %u is outside %d-%u", value, scene::ReflectionProbe::MIN_RESOLUTION, limit);
    *to = value;
    return true;
}

bool sevalue_to_native(const se::Value &from, BoxPoint *to, se::Object *ctx) {
    if (from.isObject()) {
        se::Object *obj = from.toObject();
        const se::PrivateObjectBase *holder = obj->getPrivateObject();
        if (holder && holder->holds(typeid(scene::BBox)) && obj->getPrivateData()) {
            to->value = static_cast<const scene::BBox *>(obj->getPrivateData())->min;
            return true;
        }
    }
    return ::sevalue_to_native(from, &to->value, ctx);
}

bool retLightingColor(se::Value &to, LightingColor kind, const Color &value) {
    static Color colors[2];
    Color *shared = &colors[static_cast<size_t>(kind)];
    *shared = value;
    return ox::bindgen::retView(to, shared, std::shared_ptr<void>(std::shared_ptr<void>{}, shared));
}

bool retRect(se::Value &to, const Rect &r) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    obj->setProperty("x", se::Value(r.x));
    obj->setProperty("y", se::Value(r.y));
    obj->setProperty("width", se::Value(r.width));
    obj->setProperty("height", se::Value(r.height));
    to.setObject(obj.get());
    return true;
}

uint32_t lowBits(float v) {
    if (!std::isfinite(v)) return 0;
    const double whole = std::trunc(static_cast<double>(v));
    const double wrapped = std::fmod(whole, 4294967296.0);
    return static_cast<uint32_t>(static_cast<int64_t>(wrapped));
}

void setModelScene(scene::Model *self, scene::RenderScene *value) {
    self->scene = value;
    if (value) self->localDataUpdated = true;
}

bool sevalue_to_native(const se::Value &from, ViewList *to, se::Object * /*ctx*/) {
    std::vector<TypedArray> items;
    const ox::bindgen::ListKind kind = ox::bindgen::convertList(from, &items, [&items](const se::Value &element, uint32_t i) {
        if (!::sevalue_to_native(element, &items[i], nullptr)) {
            items[i] = std::monostate{};
            ox::bindgen::listElementFailed(typeid(TypedArray).name(), i);
        }
        return true;
    });
    if (kind == ox::bindgen::ListKind::REFUSED) return false;
    if (kind == ox::bindgen::ListKind::EMPTY) items.clear();
    to->items = std::move(items);
    return true;
}

bool retViews(se::Value &to, const std::vector<TypedArray> &views) {
    se::HandleObject array(se::Object::createArrayObject(views.size()));
    if (!array.get()) return false;
    for (uint32_t i = 0; i < views.size(); ++i) {
        se::Value element;
        std::visit(
            [&element](const auto &view) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(view)>, std::monostate>) {
                    if (view.getScriptObject()) element.setObject(view.getScriptObject());
                }
            },
            views[i]);
        array->setArrayElement(i, element);
    }
    to.setObject(array.get());
    return true;
}

bool sevalue_to_native(const se::Value &from, PassList *to, se::Object * /*ctx*/) {
    if (from.isNullOrUndefined()) {
        to->list = nullptr;
        return true;
    }
    ox::bindgen::ListWithNulls<scene::Pass *> passes;
    if (!ox::bindgen::arg(from, &passes)) return false;
    to->list = std::make_shared<std::vector<IntrusivePtr<scene::Pass>>>(held(passes.items));
    return true;
}

bool retPasses(se::Value &to, const scene::SharedPassArray &passes) {
    static const std::vector<IntrusivePtr<scene::Pass>> NONE;
    return retList(to, passes ? *passes : NONE);
}

bool retProgramInfo(se::Value &to, IProgramInfo *info) {
    if (!info) {
        to.setNull();
        return true;
    }
    if (se::Object *existing = se::conversions::findObjectForPtr(info, JSBClassType::findClass<IProgramInfo>(info))) {
        to.setObject(existing);
        return true;
    }
    return ox::bindgen::retView(to, info, std::shared_ptr<void>());
}

bool retDynamics(se::Value &to, scene::Pass *pass) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    se::Value element;
    for (const auto &[key, value] : pass->getDynamics()) {
        if (!retMember(element, MemberOf<scene::Pass, scene::PassDynamicsValue>{pass, &value})) return false;
        obj->setProperty(std::to_string(key), element);
    }
    to.setObject(obj.get());
    return true;
}

bool retProperties(se::Value &to, scene::Pass *pass) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    se::Value element;
    for (const auto &[name, info] : pass->getProperties()) {
        if (!retMember(element, MemberOf<scene::Pass, IPropertyInfo>{pass, &info})) return false;
        obj->setProperty(name, element);
    }
    to.setObject(obj.get());
    return true;
}

bool retUniform(se::Value &to, const MaterialProperty &value) {
    return std::visit(
        [&to](const auto &v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, float> || std::is_same_v<V, int32_t>) {
                to.setNumber(static_cast<double>(v));
                return true;
            } else if constexpr (std::is_same_v<V, std::monostate> || std::is_same_v<V, IntrusivePtr<TextureBase>> ||
                                 std::is_same_v<V, IntrusivePtr<gfx::Texture>>) {
                to.setUndefined();
                return true;
            } else {
                return ox::bindgen::retOwned(to, v);
            }
        },
        value);
}

bool retRootBlock(se::Value &to, ArrayBuffer *block) {
    if (!block || !block->getJSArrayBuffer()) return false;
    to.setObject(block->getJSArrayBuffer());
    return true;
}

bool initSubModel(scene::Model *model, int32_t index, RenderingSubMesh *subMesh, Material *material) {
    OX_FAIL_IF(index < 0 || static_cast<uint32_t>(index) >= scene::Model::MAX_SUB_MODELS, false,
               "Model.initSubModel: sub-model index %d refused (at most %u sub-models)", index, scene::Model::MAX_SUB_MODELS);
    model->initSubModel(static_cast<uint32_t>(index), subMesh, material);
    return true;
}

void queryVisibility(const scene::Octree *self, const scene::Camera *camera, const geometry::Frustum &frustum,
                     bool isShadow, std::vector<scene::Model *> models) {
    self->queryVisibility(camera, frustum, isShadow, models);
}

bool newProgramLib(se::State &s) {
    OX_FAIL_IF(ProgramLib::getInstance(), false,
               "ProgramLib: a program library exists already; script cannot make another.");
    return ox::bindgen::attachShared(s, new (std::nothrow) ProgramLib());
}

bool retFloats(se::Value &to, const float *values, size_t count) {
    se::HandleObject array(se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, values, count * sizeof(float)));
    if (array.isEmpty()) return false;
    to.setObject(array.get());
    return true;
}

bool retBytes(se::Value &to, const std::vector<uint8_t> &bytes) {
    se::HandleObject array(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, bytes.data(), bytes.size()));
    if (array.isEmpty()) return false;
    to.setObject(array.get());
    return true;
}

uint32_t maskInclude(const std::vector<uint32_t> &masks) {
    uint32_t mask = 0;
    for (uint32_t m : masks) mask |= m;
    return mask;
}

} // namespace ox::sbind

namespace ox::bindgen {

bool FieldConversion<MacroValue>::write(const se::Value &from, MacroValue *to) {
    MacroValue value;
    if (!::sevalue_to_native(from, &value, nullptr)) return false;
    *to = std::move(value);
    return true;
}

bool FieldConversion<MacroValue>::read(se::Value &to, const MacroValue &from) {
    abind::retMacroValue(to, from);
    return true;
}

} // namespace ox::bindgen

namespace ox::services {

bool recordAlive(const RenderSceneInfo & /*r*/) { return true; }
bool recordAlive(const RenderWindowInfo &r) { return ox::bindgen::alive(r.swapchain); }

bool sevalue_to_native(const se::Value &from, RenderSceneInfo *to, se::Object * /*ctx*/) {
    return ox::bindgen::recordFrom(from, to, [](se::Object *obj, RenderSceneInfo *r) {
        return ox::bindgen::literalField(obj, "name", &r->name);
    });
}

bool sevalue_to_native(const se::Value &from, RenderWindowInfo *to, se::Object * /*ctx*/) {
    return ox::bindgen::recordFrom(from, to, [](se::Object *obj, RenderWindowInfo *r) {
        // Every key is read even after one fails.
        bool ok = ox::bindgen::literalField(obj, "title", &r->title);
        ok = ox::bindgen::literalField(obj, "width", &r->width) && ok;
        ok = ox::bindgen::literalField(obj, "height", &r->height) && ok;
        ok = ox::bindgen::literalField(obj, "renderPassInfo", &r->renderPassInfo) && ok;
        ok = ox::bindgen::literalField(obj, "swapchain", &r->swapchain) && ok;
        ok = ox::bindgen::literalField(obj, "externalResLow", &r->externalResLow) && ok;
        ok = ox::bindgen::literalField(obj, "externalResHigh", &r->externalResHigh) && ok;
        ok = ox::bindgen::literalField(obj, "externalFlag", &r->externalFlag) && ok;
        return ok;
    });
}

} // namespace ox::services
