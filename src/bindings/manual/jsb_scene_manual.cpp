#include "bindings/auto/jsb_scene_manual_auto.h"

#include <cmath>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "bindings/auto/jsb_scene_auto.h"
#include "bindings/auto-scene/jsb_scene_conversions.h"
#include "bindings/auto/jsb_gfx_conversions.h"
#include "bindings/conversions/jsb_conversions.h"
#include "bindings/conversions/jsb_conversions_macros.h"
#include "script/jswrapper/v8/Utils.h"
#include "bindings/manual/internal/FastReceiver.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "bindings/manual/internal/ScriptEvents.h"
#include "core/ArrayBuffer.h"
#include "core/Root.h"
#include "core/geometry/Ray.h"
#include "core/scene-graph/Node.h"
#include "scene/Camera.h"
#include "scene/MaterialInstance.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/RenderScene.h"

namespace ox::scene_manual {

using ox::Mat4;
using ox::Node;
using ox::Quaternion;
using ox::Vec3;
using ox::jsb_internal::callMethod;
using ox::jsb_internal::forwardTo;
using FastInfo = v8::FunctionCallbackInfo<v8::Value>;
using FastCallback = void (*)(const FastInfo &);

template <typename T>
T *nativeOf(se::State &s) {
    return static_cast<T *>(s.nativeThis());
}

// ---- the temporary float array of the fast functions ----

// The ArrayBuffer script handed over, held (rooted) with its length, so a fast function never
// writes into memory script has let go of nor past the end of the buffer.
struct TempFloats {
    se::Object *buffer{nullptr};
    float *data{nullptr};
    size_t count{0};

    void hold(se::Object *next, float *floats, size_t floatCount) {
        if (next) {
            next->incRef();
            next->root();
        }
        release();
        buffer = next;
        data = floats;
        count = floatCount;
    }
    void release() {
        if (buffer) {
            buffer->unroot();
            buffer->decRef();
        }
        buffer = nullptr;
        data = nullptr;
        count = 0;
    }
};
TempFloats tempFloats;

// The first n slots, or null when script has handed over no array or one too short.
float *slots(size_t n) { return tempFloats.count >= n ? tempFloats.data : nullptr; }

// Slot values that steer the call, read without undefined casts whatever script wrote.
uint32_t countIn(float v) { return v >= 1.0F && v < 4294967296.0F ? static_cast<uint32_t>(v) : 0; }
bool present(float v) { return v >= 1.0F; }

void putVec3(float *out, const Vec3 &v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
void putQuat(float *out, const Quaternion &q) {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}
void putMat4(float *out, const Mat4 &m) { std::memcpy(out, m.m, sizeof(m.m)); }

// A fast function: body(native, slots) runs only with a receiver of the class and at least
// SLOTS slots.
template <typename T, size_t SLOTS, se::Class *&CLS, void (*BODY)(T *, float *)>
void fast(const v8::FunctionCallbackInfo<v8::Value> &info) {
    float *f = slots(SLOTS);
    if (!f) return;
    if (T *native = ox::jsb_internal::fastReceiver<T>(info.This(), CLS)) BODY(native, f);
}

// ---- camera ----

using ox::scene::Camera;

void screenPointToRay(Camera *c, float *f) {
    const ox::geometry::Ray ray = c->screenPointToRay(f[0], f[1]);
    putVec3(f, ray.o);
    putVec3(f + 3, ray.d);
}
void screenToWorld(Camera *c, float *f) { putVec3(f, c->screenToWorld(Vec3(f[0], f[1], f[2]))); }
void worldToScreen(Camera *c, float *f) { putVec3(f, c->worldToScreen(Vec3(f[0], f[1], f[2]))); }
void worldMatrixToScreen(Camera *c, float *f) {
    Mat4 world;
    std::memcpy(world.m, f, sizeof(world.m));
    putMat4(f, c->worldMatrixToScreen(world, countIn(f[16]), countIn(f[17])));
}
void getMatView(Camera *c, float *f) { putMat4(f, c->getMatView()); }
void getMatProj(Camera *c, float *f) { putMat4(f, c->getMatProj()); }
void getMatProjInv(Camera *c, float *f) { putMat4(f, c->getMatProjInv()); }
void getMatViewProj(Camera *c, float *f) { putMat4(f, c->getMatViewProj()); }
void getMatViewProjInv(Camera *c, float *f) { putMat4(f, c->getMatViewProjInv()); }

template <size_t SLOTS, void (*BODY)(Camera *, float *)>
constexpr FastCallback cameraFast = &fast<Camera, SLOTS, __jsb_ox_scene_Camera_class, BODY>;

void cameraScreenPointToRay(const FastInfo &info) { cameraFast<6, screenPointToRay>(info); }
void cameraScreenToWorld(const FastInfo &info) { cameraFast<3, screenToWorld>(info); }
void cameraWorldToScreen(const FastInfo &info) { cameraFast<3, worldToScreen>(info); }
void cameraWorldMatrixToScreen(const FastInfo &info) { cameraFast<18, worldMatrixToScreen>(info); }
void cameraGetMatView(const FastInfo &info) { cameraFast<16, getMatView>(info); }
void cameraGetMatProj(const FastInfo &info) { cameraFast<16, getMatProj>(info); }
void cameraGetMatProjInv(const FastInfo &info) { cameraFast<16, getMatProjInv>(info); }
void cameraGetMatViewProj(const FastInfo &info) { cameraFast<16, getMatViewProj>(info); }
void cameraGetMatViewProjInv(const FastInfo &info) { cameraFast<16, getMatViewProjInv>(info); }

// ---- node ----

void setPosition(Node *n, float *f) {
    const float z = countIn(f[0]) == 2 ? n->getPosition().z : f[3];
    n->setPositionInternal(f[1], f[2], z, true);
}
void setScale(Node *n, float *f) {
    const float z = countIn(f[0]) == 2 ? n->getScale().z : f[3];
    n->setScaleInternal(f[1], f[2], z, true);
}
void setRotation(Node *n, float *f) { n->setRotationInternal(f[0], f[1], f[2], f[3], true); }
void setRotationFromEuler(Node *n, float *f) { n->setRotationFromEuler(f[0], f[1], f[2]); }
void rotateForJS(Node *n, float *f) {
    ox::NodeSpace space = ox::NodeSpace::LOCAL;
    // Slot 5 counts only when four components came; a whole number other than 0 picks the
    // space it rounds to (1: world), halves away from zero.
    if (countIn(f[0]) != 4 && std::isfinite(f[5]) && std::trunc(f[5]) != 0.0F) {
        space = std::lround(std::fmax(-2.0F, std::fmin(2.0F, f[5]))) == 1 ? ox::NodeSpace::WORLD
                                                                            : static_cast<ox::NodeSpace>(2);
    }
    n->rotate(Quaternion(f[1], f[2], f[3], f[4]), space, true);
    putQuat(f, n->getRotation());
}
void getEulerAngles(Node *n, float *f) { putVec3(f, n->getEulerAngles()); }
template <int X, int Y, int Z>
void rotatedAxis(Node *n, float *f) {
    Vec3 axis(static_cast<float>(X), static_cast<float>(Y), static_cast<float>(Z));
    axis.transformQuat(n->getWorldRotation());
    putVec3(f, axis);
}
void getWorldPosition(Node *n, float *f) { putVec3(f, n->getWorldPosition()); }
void getWorldRotation(Node *n, float *f) { putQuat(f, n->getWorldRotation()); }
void getWorldScale(Node *n, float *f) { putVec3(f, n->getWorldScale()); }
void getWorldMatrix(Node *n, float *f) { putMat4(f, n->getWorldMatrix()); }
void getWorldRS(Node *n, float *f) { putMat4(f, n->getWorldRS()); }
void getWorldRT(Node *n, float *f) { putMat4(f, n->getWorldRT()); }
void setRTS(Node *n, float *f) {
    const Quaternion rotation(f[1], f[2], f[3], f[4]);
    const Vec3 position(f[6], f[7], f[8]);
    const Vec3 scale(f[10], f[11], f[12]);
    n->setRTSInternal(present(f[0]) ? &rotation : nullptr, present(f[5]) ? &position : nullptr,
                      present(f[9]) ? &scale : nullptr, true);
}
void inverseTransformPoint(Node *n, float *f) { putVec3(f, n->inverseTransformPoint(Vec3(f[0], f[1], f[2]))); }
void set2DTransform(Node *n, float *f) {
    n->setWorldPosition(f[0], f[1], 0.0F);
    n->setWorldRotationFromEuler(0.0F, 0.0F, f[2]);
}

template <size_t SLOTS, void (*BODY)(Node *, float *)>
constexpr FastCallback nodeFast = &fast<Node, SLOTS, __jsb_ox_Node_class, BODY>;

void nodeSetPosition(const FastInfo &info) { nodeFast<4, setPosition>(info); }
void nodeSetScale(const FastInfo &info) { nodeFast<4, setScale>(info); }
void nodeSetRotation(const FastInfo &info) { nodeFast<4, setRotation>(info); }
void nodeSetRotationFromEuler(const FastInfo &info) { nodeFast<3, setRotationFromEuler>(info); }
void nodeRotateForJS(const FastInfo &info) { nodeFast<6, rotateForJS>(info); }
void nodeGetEulerAngles(const FastInfo &info) { nodeFast<3, getEulerAngles>(info); }
void nodeGetForward(const FastInfo &info) { nodeFast<3, rotatedAxis<0, 0, -1>>(info); }
void nodeGetUp(const FastInfo &info) { nodeFast<3, rotatedAxis<0, 1, 0>>(info); }
void nodeGetRight(const FastInfo &info) { nodeFast<3, rotatedAxis<1, 0, 0>>(info); }
void nodeGetWorldPosition(const FastInfo &info) { nodeFast<3, getWorldPosition>(info); }
void nodeGetWorldRotation(const FastInfo &info) { nodeFast<4, getWorldRotation>(info); }
void nodeGetWorldScale(const FastInfo &info) { nodeFast<3, getWorldScale>(info); }
void nodeGetWorldMatrix(const FastInfo &info) { nodeFast<16, getWorldMatrix>(info); }
void nodeGetWorldRS(const FastInfo &info) { nodeFast<16, getWorldRS>(info); }
void nodeGetWorldRT(const FastInfo &info) { nodeFast<16, getWorldRT>(info); }
void nodeSetRTS(const FastInfo &info) { nodeFast<13, setRTS>(info); }
void nodeInverseTransformPoint(const FastInfo &info) { nodeFast<3, inverseTransformPoint>(info); }
void nodeSet2DTransform(const FastInfo &info) { nodeFast<3, set2DTransform>(info); }

// _setTempFloatArray(buffer): only an ArrayBuffer is taken; it is held with its length.
bool js_scene_Node_setTempFloatArray(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) return JSB_REPORT_ARGC(args.size(), 1), false;
    uint8_t *bytes = nullptr;
    size_t length = 0;
    JSB_CHECK(args[0].isObject() && args[0].toObject()->isArrayBuffer() &&
                  args[0].toObject()->getArrayBufferData(&bytes, &length) &&
                  reinterpret_cast<uintptr_t>(bytes) % alignof(float) == 0,
              "js_scene_Node_setTempFloatArray", "Error processing arguments");
    tempFloats.hold(args[0].toObject(), reinterpret_cast<float *>(bytes), length / sizeof(float));
    return true;
}

// ---- node events ----

// A node event forwarded by a plain function: the node's script object is its record, which
// the holder clears when that object is finalised, so a surviving node calls nothing.
template <typename EventT, const char *METHOD, typename ArgTuple = typename EventT::ArgTypes>
struct NodeForward;
template <typename EventT, const char *METHOD, typename... Args>
struct NodeForward<EventT, METHOD, std::tuple<Args...>> {
    static void call(Node *node, Args... args) { callMethod(node->getScriptObject(), METHOD, args...); }
    static void attach(Node *node) { node->on<EventT>(&call); }
};

constexpr char ON_ACTIVE_NODE[] = "_onActiveNode";
constexpr char ON_CHILD_ADDED[] = "_onChildAdded";
constexpr char ON_CHILD_REMOVED[] = "_onChildRemoved";
constexpr char ON_REATTACH[] = "_onReAttach";
constexpr char ON_REMOVE_PERSIST_ROOT_NODE[] = "_onRemovePersistRootNode";
constexpr char ON_SIBLING_INDEX_CHANGED[] = "_onSiblingIndexChanged";
constexpr char ON_SCENE_UPDATED[] = "_onSceneUpdated";
constexpr char ON_LOCAL_POSITION_UPDATED[] = "_onLocalPositionUpdated";
constexpr char ON_LOCAL_ROTATION_UPDATED[] = "_onLocalRotationUpdated";
constexpr char ON_LOCAL_SCALE_UPDATED[] = "_onLocalScaleUpdated";
constexpr char ON_LOCAL_RTS_UPDATED[] = "_onLocalPositionRotationScaleUpdated";
constexpr char ON_TRANSFORM_CHANGED[] = "_onTransformChanged";
constexpr char ON_PARENT_CHANGED[] = "_onParentChanged";
constexpr char ON_MOBILITY_CHANGED[] = "_onMobilityChanged";
constexpr char ON_LAYER_CHANGED[] = "_onLayerChanged";
constexpr char ON_SIBLING_ORDER_CHANGED[] = "_onSiblingOrderChanged";

namespace ne = ox::NodeEvent;

bool js_ox_Node_initAndReturnSharedBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *node = nativeOf<Node>(s);
    JSB_CHECK(node, "js_ox_Node_initAndReturnSharedBuffer", "Invalid Native Object");
    se::Object *buffer = node->getSharedBufferForJS();
    JSB_CHECK(buffer, "js_ox_Node_initAndReturnSharedBuffer", "no script buffer over the node's shared block");
    NodeForward<ne::ActiveNode, ON_ACTIVE_NODE>::attach(node);
    NodeForward<ne::ChildAdded, ON_CHILD_ADDED>::attach(node);
    NodeForward<ne::ChildRemoved, ON_CHILD_REMOVED>::attach(node);
    NodeForward<ne::Reattach, ON_REATTACH>::attach(node);
    NodeForward<ne::RemovePersistRootNode, ON_REMOVE_PERSIST_ROOT_NODE>::attach(node);
    NodeForward<ne::SiblingIndexChanged, ON_SIBLING_INDEX_CHANGED>::attach(node);
    NodeForward<ne::SceneUpdated, ON_SCENE_UPDATED>::attach(node);
    NodeForward<ne::LocalPositionUpdated, ON_LOCAL_POSITION_UPDATED>::attach(node);
    NodeForward<ne::LocalRotationUpdated, ON_LOCAL_ROTATION_UPDATED>::attach(node);
    NodeForward<ne::LocalScaleUpdated, ON_LOCAL_SCALE_UPDATED>::attach(node);
    NodeForward<ne::LocalRTSUpdated, ON_LOCAL_RTS_UPDATED>::attach(node);
    s.result().setObject(buffer);
    return true;
}

// One registration function per on-demand node event.
template <typename Forward>
bool registerNodeEvent(se::State &s, const char *name) {
    auto *node = nativeOf<Node>(s);
    JSB_CHECK(node, name, "Invalid Native Object");
    Forward::attach(node);
    return true;
}
#define OX_NODE_EVENT_REGISTRAR(Binding, Event, Method)                                 \
    bool Binding(se::State &s) { /* NOLINT(readability-identifier-naming) */            \
        return registerNodeEvent<NodeForward<ne::Event, Method>>(s, #Binding);         \
    }
OX_NODE_EVENT_REGISTRAR(js_scene_Node_registerOnTransformChanged, TransformChanged, ON_TRANSFORM_CHANGED)
OX_NODE_EVENT_REGISTRAR(js_scene_Node_registerOnParentChanged, ParentChanged, ON_PARENT_CHANGED)
OX_NODE_EVENT_REGISTRAR(js_scene_Node_registerOnMobilityChanged, MobilityChanged, ON_MOBILITY_CHANGED)
OX_NODE_EVENT_REGISTRAR(js_scene_Node_registerOnLayerChanged, LayerChanged, ON_LAYER_CHANGED)
OX_NODE_EVENT_REGISTRAR(js_scene_Node_registerOnSiblingOrderChanged, SiblingOrderChanged, ON_SIBLING_ORDER_CHANGED)
#undef OX_NODE_EVENT_REGISTRAR

bool js_scene_Node_registerOnLightProbeBakingChanged(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *node = nativeOf<Node>(s);
    JSB_CHECK(node, "js_scene_Node_registerOnLightProbeBakingChanged", "Invalid Native Object");
    forwardTo<ne::LightProbeBakingChanged>(node, s.nativeThis(), s.receiver(), "_onLightProbeBakingChanged");
    return true;
}

// ---- root events ----

// The root's script object is looked up on every call: the root outlives script objects.
template <typename EventT>
void forwardRoot(ox::Root *root, const char *method) {
    root->on<EventT>([method](ox::Root *target) {
        se::AutoHandleScope scope;
        se::Value object;
        if (target && ox::bindgen::retPtr(object, target) && object.isObject()) callMethod(object.toObject(), method);
    });
}

bool js_root_registerListeners(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *root = nativeOf<ox::Root>(s);
    JSB_CHECK(root, "js_root_registerListeners", "Invalid Native Object");
    forwardRoot<ox::RootEvent::BeforeCommit>(root, "_onDirectorBeforeCommit");
    forwardRoot<ox::RootEvent::BeforeRender>(root, "_onDirectorBeforeRender");
    forwardRoot<ox::RootEvent::AfterRender>(root, "_onDirectorAfterRender");
    forwardRoot<ox::RootEvent::PipelineChanged>(root, "_onDirectorPipelineChanged");
    return true;
}

// ---- model and material-instance events ----

namespace me = ox::scene::ModelEvent;
using ox::scene::Model;

// Patches from an array of patch objects or {name, value} objects; an entry that does not convert keeps its
// defaults and is reported, the rest still count.
void macroPatchesFrom(se::Object *array, std::vector<ox::scene::IMacroPatch> *patches) {
    uint32_t length = 0;
    if (!array->getArrayLength(&length) || length > ox::bindgen::MAX_LIST_LENGTH) return;
    std::vector<ox::scene::IMacroPatch> converted(length);
    se::Value entry;
    se::Value field;
    for (uint32_t i = 0; i < length; ++i) {
        bool ok = array->getArrayElement(i, &entry) && entry.isObject();
        se::Object *object = ok ? entry.toObject() : nullptr;
        const se::Class *cls = object ? object->_getClass() : nullptr;
        if (cls && __jsb_ox_scene_IMacroPatch_class && cls->isKindOf(__jsb_ox_scene_IMacroPatch_class)) {
            const auto *bound = static_cast<const ox::scene::IMacroPatch *>(object->getPrivateData());
            if (bound) converted[i] = *bound;
            ok = bound != nullptr;
        } else {
            ok = ok && object->getProperty("name", &field) && ox::jsb_internal::textArg(field, &converted[i].name);
            ok = ok && object->getProperty("value", &field) && sevalue_to_native(field, &converted[i].value);
        }
        if (!ok) {
            converted[i] = {};
            se::logWithTag(ox::LogLevel::ERROR, "E/", "vector %s convert error at %d\n",
                           typeid(ox::scene::IMacroPatch).name(), static_cast<int>(i));
        }
    }
    *patches = std::move(converted);
}

void markCalledFromScript(Model *model) { model->setCalledFromJS(true); }

// getMacroPatches(index) answers into the model's list: an array replaces it, undefined and
// null empty it, anything else (or a failed call) leaves it as the model filled it.
void askMacroPatches(Model *model, void *key, se::Object *self) {
    model->on<me::GetMacroPatches>([model, key, self](Model * /*target*/, uint32_t index,
                                                      std::vector<ox::scene::IMacroPatch> *patches) {
        model->setCalledFromJS(true);
        se::Object *target = ox::jsb_internal::stillWrapping(key, self);
        auto *engine = se::ScriptEngine::getInstance();
        if (!target || !patches || !engine || !engine->isValid()) return;
        se::AutoHandleScope scope;
        se::Value arg(static_cast<int32_t>(index));
        // The call leaves the result alone when the method throws: a value script cannot return
        // tells that apart from an answer.
        se::HandleObject unanswered(se::Object::createPlainObject());
        se::Value result(unanswered.get());
        if (!engine->callFunction(target, "getMacroPatches", 1, &arg, &result)) return;
        if (result.isObject() && result.toObject() == unanswered.get()) return;
        if (result.isNullOrUndefined()) {
            patches->clear();
        } else if (result.isObject() && result.toObject()->isArray()) {
            macroPatchesFrom(result.toObject(), patches);
        }
    });
}

bool js_Model_registerListeners(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *model = nativeOf<Model>(s);
    JSB_CHECK(model, "js_Model_registerListeners", "Invalid Native Object");
    void *key = s.nativeThis();
    se::Object *self = s.receiver();
    forwardTo<me::UpdateTransform>(model, key, self, "updateTransform", markCalledFromScript);
    forwardTo<me::UpdateUBO>(model, key, self, "updateUBOs", markCalledFromScript);
    forwardTo<me::UpdateLocalDescriptors>(model, key, self, "_updateLocalDescriptors", markCalledFromScript);
    forwardTo<me::UpdateLocalSHDescriptor>(model, key, self, "_updateLocalSHDescriptors", markCalledFromScript);
    forwardTo<me::UpdateWorldBound>(model, key, self, "_updateWorldBoundDescriptors", markCalledFromScript);
    forwardTo<me::UpdateInstancedAttributes>(model, key, self, "_updateInstancedAttributes", markCalledFromScript);
    askMacroPatches(model, key, self);
    return true;
}

bool js_assets_MaterialInstance_registerListeners(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *instance = nativeOf<ox::MaterialInstance>(s);
    JSB_CHECK(instance, "js_assets_MaterialInstance_registerListeners", "Invalid Native Object");
    // Finds the script object through the material on each call: none, or a new one, once the
    // old one has been finalised.
    instance->setRebuildPSOCallback([](int32_t /*index*/, ox::Material *material) {
        if (!material) return;
        se::AutoHandleScope scope;
        se::Value object;
        if (ox::bindgen::retPtr(object, material) && object.isObject()) callMethod(object.toObject(), "_onRebuildPSO");
    });
    return true;
}

// ---- pass, render scene, model members ----

// blocks: Float32Array views of the pass's uniform blocks inside its root block, cached on the
// pass's script object as _blocks. A block that does not lie inside the root block gets no view.
bool js_scene_Pass_blocks_getter(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *pass = nativeOf<ox::scene::Pass>(s);
    JSB_CHECK(pass, "js_scene_Pass_blocks_getter", "Invalid Native Object");
    se::Object *self = s.receiver();
    se::Value cached;
    if (self->getProperty("_blocks", &cached, true) && cached.isObject() && cached.toObject()->isArray()) {
        s.result() = cached;
        return true;
    }
    const auto &blocks = pass->getBlocks();
    ox::ArrayBuffer *root = pass->getRootBlock();
    se::Object *rootObject = root ? root->getJSArrayBuffer() : nullptr;
    const uint8_t *base = root ? root->getData() : nullptr;
    const uint64_t rootLength = root ? root->byteLength() : 0;
    se::HandleObject array(se::Object::createArrayObject(blocks.size()));
    for (uint32_t i = 0; i < blocks.size(); ++i) {
        const auto *data = reinterpret_cast<const uint8_t *>(blocks[i].data);
        if (!rootObject || !base || data < base) continue;
        const uint64_t offset = static_cast<uint64_t>(data - base);
        const uint64_t bytes = uint64_t{blocks[i].count} * sizeof(float);
        if (offset + bytes > rootLength) continue;
        se::HandleObject view(se::Object::createTypedArrayWithBuffer(se::Object::TypedArrayType::FLOAT32, rootObject,
                                                                     offset, bytes));
        if (view.get()) array->setArrayElement(i, se::Value(view.get()));
    }
    se::Value result(array.get());
    self->setProperty("_blocks", result);
    s.result() = result;
    return true;
}

bool js_scene_RenderScene_root_getter(se::State &s) { // NOLINT(readability-identifier-naming)
    ox::Root *root = ox::Root::getInstance();
    if (!root || !ox::bindgen::retPtr(s.result(), root)) s.result().setNull();
    return true;
}

// _setInstancedAttribute(name, value): a plain array becomes a new float array, a typed array
// keeps its element type.
bool js_Model_setInstancedAttribute(se::State &s) { // NOLINT(readability-identifier-naming)
    const char *name = "js_Model_setInstancedAttribute";
    auto *model = nativeOf<Model>(s);
    JSB_CHECK(model, name, "Invalid Native Object");
    const auto &args = s.argList();
    if (args.size() != 2) return JSB_REPORT_ARGC(args.size(), 2), false;
    std::string attribute;
    JSB_CHECK(ox::jsb_internal::textArg(args[0], &attribute), name, "Error processing arguments");
    if (!args[1].isObject()) return SE_REPORT_ERROR("js_Model_setInstancedAttribute : Error processing arguments"), false;
    se::Object *value = args[1].toObject();
    ox::TypedArray converted;
    if (value->isArray()) {
        uint32_t length = 0;
        value->getArrayLength(&length);
        JSB_CHECK(length <= ox::bindgen::MAX_LIST_LENGTH, name, "Error processing arguments");
        std::vector<float> floats(length);
        se::Value element;
        for (uint32_t i = 0; i < length; ++i) {
            floats[i] = value->getArrayElement(i, &element) ? element.toFloat() : 0.0F;
        }
        se::HandleObject array(se::Object::createTypedArray(se::Object::TypedArrayType::FLOAT32, floats.data(),
                                                            floats.size() * sizeof(float)));
        JSB_CHECK(array.get() && sevalue_to_native(se::Value(array.get()), &converted), name, "Error processing arguments");
    } else if (value->isTypedArray()) {
        JSB_CHECK(sevalue_to_native(args[1], &converted), name, "Error processing arguments");
    } else {
        return SE_REPORT_ERROR("js_Model_setInstancedAttribute : Error processing arguments"), false;
    }
    model->setInstancedAttribute(attribute, converted);
    return true;
}

// What the scene module's manual registrar ends with: the namespace object "ns" (when no module
// made it), and the float array of the fast functions, which goes with the script engine that
// made it.
bool registerExtras(se::Object *global) {
    se::Value ns;
    if (!global->getProperty("ns", &ns) || !ns.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        global->setProperty("ns", se::Value(created.get()));
    }
    tempFloats.release();
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { tempFloats.release(); });
    return true;
}

} // namespace ox::scene_manual
