#pragma once

#include <v8.h>

#include <vector>

#include "bindings/jswrapper/v8/Value.h"

namespace se {

class Object;
class ObjectWrap;

// Conversions between V8 values and se::Value for the call wrappers and se::Object.
namespace internal {

void jsToSeArgs(const v8::FunctionCallbackInfo<v8::Value> &info, ValueList &outArr);
void jsToSeValue(v8::Isolate *isolate, v8::Local<v8::Value> jsval, Value *v);
void seToJsArgs(v8::Isolate *isolate, const ValueList &args, std::vector<v8::Local<v8::Value>> *outArr);
// Leaves outJsVal empty when the value cannot become a V8 value.
void seToJsValue(v8::Isolate *isolate, const Value &v, v8::Local<v8::Value> *outJsVal);

Object *getPrivate(v8::Isolate *isolate, v8::Local<v8::Value> value);
bool hasPrivate(v8::Isolate *isolate, v8::Local<v8::Value> value);
void setPrivate(v8::Isolate *isolate, ObjectWrap &wrap, Object *obj);
void clearPrivate(v8::Isolate *isolate, ObjectWrap &wrap);

// Hands a value back as the result of a function or property callback.
void setReturnValue(const Value &data, const v8::FunctionCallbackInfo<v8::Value> &info);
void setReturnValue(const Value &data, const v8::PropertyCallbackInfo<v8::Value> &info);

} // namespace internal
} // namespace se
