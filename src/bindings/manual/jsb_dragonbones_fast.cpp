#include "bindings/manual/jsb_dragonbones_fast.h"

#include <string>
#include <typeinfo>

#include <v8.h>

#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "bindings/jswrapper/v8/Object.h"
#include "bindings/jswrapper/v8/PrivateObject.h"
#include "bindings/jswrapper/v8/Wrappers.h"
#include "bindings/manual/internal/FastReceiver.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/TransformObject.h"

// The generated entries the quick paths leave the other cases to.
#define OX_GENERATED_ENTRY(name) void SE_ENTRY(name)(const v8::FunctionCallbackInfo<v8::Value> &);
OX_GENERATED_ENTRY(js_dragonBones_Armature_getBone)
OX_GENERATED_ENTRY(js_dragonBones_TransformObject_global_get)
OX_GENERATED_ENTRY(js_dragonBones_TransformObject_global_set)
OX_GENERATED_ENTRY(js_dragonBones_Transform_x_set)
OX_GENERATED_ENTRY(js_dragonBones_Transform_y_set)
OX_GENERATED_ENTRY(js_dragonBones_Transform_skew_set)
OX_GENERATED_ENTRY(js_dragonBones_Transform_rotation_set)
OX_GENERATED_ENTRY(js_dragonBones_Transform_scaleX_set)
OX_GENERATED_ENTRY(js_dragonBones_Transform_scaleY_set)
#undef OX_GENERATED_ENTRY

namespace {

using ox::jsb_internal::fastReceiver;

// The script object already made for native of type T, as the generated results hand it out.
template <typename T>
se::Object *existingObjectOf(T *native) {
    se::Object *existing = se::conversions::findObjectForPtr(native, nullptr);
    if (!existing) return nullptr;
    const se::PrivateObjectBase *holder = existing->getPrivateObject();
    return holder && holder->holds(typeid(*native)) ? existing : nullptr;
}

// An ASCII name as script keeps most of them, one byte a character; false for anything else.
bool asciiName(v8::Isolate *isolate, v8::Local<v8::Value> value, std::string &out) {
    if (!value->IsString()) return false;
    v8::Local<v8::String> text = value.As<v8::String>();
    if (!text->IsOneByte()) return false;
    out.resize(static_cast<size_t>(text->Length()));
    text->WriteOneByte(isolate, reinterpret_cast<uint8_t *>(out.data()), 0, static_cast<int>(out.size()),
                       v8::String::NO_NULL_TERMINATION);
    for (const char c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

void getBone(const v8::FunctionCallbackInfo<v8::Value> &info) {
    static std::string name;
    auto *armature = fastReceiver<dragonBones::Armature>(info.This(), __jsb_dragonBones_Armature_class);
    if (armature && info.Length() == 1 && asciiName(info.GetIsolate(), info[0], name)) {
        if (dragonBones::Bone *bone = armature->getBone(name)) {
            if (se::Object *found = existingObjectOf(bone)) {
                info.GetReturnValue().Set(found->_getJSObject());
                return;
            }
        }
    }
    SE_ENTRY(js_dragonBones_Armature_getBone)(info);
}

void global(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *object = fastReceiver<dragonBones::TransformObject>(info.This(), __jsb_dragonBones_TransformObject_class);
    if (object) {
        if (se::Object *view = existingObjectOf(&object->global)) {
            info.GetReturnValue().Set(view->_getJSObject());
            return;
        }
    }
    SE_ENTRY(js_dragonBones_TransformObject_global_get)(info);
}

// A transform's number; undefined on anything but a transform that still has its record, as the
// generated getter answers.
template <float dragonBones::Transform::*FIELD>
void transformNumber(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (auto *transform = fastReceiver<dragonBones::Transform>(info.This(), __jsb_dragonBones_Transform_class)) {
        info.GetReturnValue().Set(static_cast<double>(transform->*FIELD));
    }
}

struct FastProperty {
    se::Object *const *proto;
    const char *name;
    v8::FunctionCallback getter;
    v8::FunctionCallback setter; // the generated one
};

} // namespace

void defineDragonBonesFastMembers() {
    if (__jsb_dragonBones_Armature_proto) __jsb_dragonBones_Armature_proto->defineFunction("getBone", getBone);
    using dragonBones::Transform;
    const FastProperty properties[] = {
        {&__jsb_dragonBones_TransformObject_proto, "global", global, SE_ENTRY(js_dragonBones_TransformObject_global_set)},
        {&__jsb_dragonBones_Transform_proto, "x", transformNumber<&Transform::x>, SE_ENTRY(js_dragonBones_Transform_x_set)},
        {&__jsb_dragonBones_Transform_proto, "y", transformNumber<&Transform::y>, SE_ENTRY(js_dragonBones_Transform_y_set)},
        {&__jsb_dragonBones_Transform_proto, "skew", transformNumber<&Transform::skew>, SE_ENTRY(js_dragonBones_Transform_skew_set)},
        {&__jsb_dragonBones_Transform_proto, "rotation", transformNumber<&Transform::rotation>,
         SE_ENTRY(js_dragonBones_Transform_rotation_set)},
        {&__jsb_dragonBones_Transform_proto, "scaleX", transformNumber<&Transform::scaleX>, SE_ENTRY(js_dragonBones_Transform_scaleX_set)},
        {&__jsb_dragonBones_Transform_proto, "scaleY", transformNumber<&Transform::scaleY>, SE_ENTRY(js_dragonBones_Transform_scaleY_set)},
    };
    for (const FastProperty &p : properties) {
        if (*p.proto) (*p.proto)->defineProperty(p.name, p.getter, p.setter);
    }
}
