// The DragonBones members a game reads every frame (armature.getBone(name), bone.global and a
// transform's numbers) as raw V8 callbacks: the common case is answered without the generic call
// path's argument and result records; anything else (another argument kind, a first hand-out
// that makes the script object) goes through the generated binding unchanged.
#include "bindings/auto/jsb_dragonbones_manual_auto.h"

#include <string>
#include <typeinfo>

#include <v8.h>

#include "bindings/auto/jsb_dragonbones_auto.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/Wrappers.h"
#include "bindings/manual/internal/FastReceiver.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/TransformObject.h"

namespace ox::dragonbones_fast {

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

void armatureGetBone(const v8::FunctionCallbackInfo<v8::Value> &info) {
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

void transformObjectGlobal(const v8::FunctionCallbackInfo<v8::Value> &info) {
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

void transformX(const v8::FunctionCallbackInfo<v8::Value> &info) { transformNumber<&dragonBones::Transform::x>(info); }
void transformY(const v8::FunctionCallbackInfo<v8::Value> &info) { transformNumber<&dragonBones::Transform::y>(info); }
void transformSkew(const v8::FunctionCallbackInfo<v8::Value> &info) { transformNumber<&dragonBones::Transform::skew>(info); }
void transformRotation(const v8::FunctionCallbackInfo<v8::Value> &info) {
    transformNumber<&dragonBones::Transform::rotation>(info);
}
void transformScaleX(const v8::FunctionCallbackInfo<v8::Value> &info) { transformNumber<&dragonBones::Transform::scaleX>(info); }
void transformScaleY(const v8::FunctionCallbackInfo<v8::Value> &info) { transformNumber<&dragonBones::Transform::scaleY>(info); }

} // namespace ox::dragonbones_fast
