#include "bindings/auto-render/jsb_render_common.h"

#include <v8.h>

#include <cmath>
#include <variant>

#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/conversions/jsb_conversions.h"
#include "bindings/conversions/jsb_conversions_report.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Utils.h"
#include "scene/ReflectionProbe.h"

namespace {

using namespace ox::render; // NOLINT(google-build-using-namespace)
using ox::gfx::ResolveMode;

using Bytes = std::vector<uint8_t>;
using LightPtr = ox::IntrusivePtr<ox::scene::Light>;
using ProbePtr = ox::scene::ReflectionProbe *;

template <class R>
using Member = std::variant<PmrString R::*, uint32_t R::*, ResolveFlags R::*, ResolveMode R::*, bool R::*,
                            Bytes R::*, LightPtr R::*, ProbePtr R::*>;
template <class R>
struct Field {
    se::PropertyName name; // its script string made once per engine
    Member<R> member;
};

// Properties in the order they are read and written.
const Field<LightInfo> kLightInfoFields[] = {
    {"light", &LightInfo::light}, {"probe", &LightInfo::probe},
    {"level", &LightInfo::level}, {"culledByLight", &LightInfo::culledByLight}};
const Field<ResolvePair> kResolvePairFields[] = {{"source", &ResolvePair::source},
                                                 {"target", &ResolvePair::target},
                                                 {"resolveFlags", &ResolvePair::resolveFlags},
                                                 {"mode", &ResolvePair::mode},
                                                 {"mode1", &ResolvePair::mode1}};
const Field<CopyPair> kCopyPairFields[] = {{"source", &CopyPair::source},
                                           {"target", &CopyPair::target},
                                           {"mipLevels", &CopyPair::mipLevels},
                                           {"numSlices", &CopyPair::numSlices},
                                           {"sourceMostDetailedMip", &CopyPair::sourceMostDetailedMip},
                                           {"sourceFirstSlice", &CopyPair::sourceFirstSlice},
                                           {"sourcePlaneSlice", &CopyPair::sourcePlaneSlice},
                                           {"targetMostDetailedMip", &CopyPair::targetMostDetailedMip},
                                           {"targetFirstSlice", &CopyPair::targetFirstSlice},
                                           {"targetPlaneSlice", &CopyPair::targetPlaneSlice}};
const Field<UploadPair> kUploadPairFields[] = {{"source", &UploadPair::source},
                                               {"target", &UploadPair::target},
                                               {"mipLevels", &UploadPair::mipLevels},
                                               {"numSlices", &UploadPair::numSlices},
                                               {"targetMostDetailedMip", &UploadPair::targetMostDetailedMip},
                                               {"targetFirstSlice", &UploadPair::targetFirstSlice},
                                               {"targetPlaneSlice", &UploadPair::targetPlaneSlice}};
const Field<MovePair> kMovePairFields[] = {{"source", &MovePair::source},
                                           {"target", &MovePair::target},
                                           {"mipLevels", &MovePair::mipLevels},
                                           {"numSlices", &MovePair::numSlices},
                                           {"targetMostDetailedMip", &MovePair::targetMostDetailedMip},
                                           {"targetFirstSlice", &MovePair::targetFirstSlice},
                                           {"targetPlaneSlice", &MovePair::targetPlaneSlice}};

// Numbers, booleans, big integers and numeric strings read as ToUint32 does (NaN and infinities
// give 0); objects are no numbers.
bool readUint32(const se::Value &v, uint32_t *out) {
    if (v.isBigInt()) {
        *out = static_cast<uint32_t>(v.toUint64()); // modulo 2^32
        return true;
    }
    if (!(v.isNumber() || v.isBoolean() || v.isString())) return false;
    const double d = v.toDouble();
    if (!std::isfinite(d)) {
        *out = 0;
        return true;
    }
    const double wrapped = std::fmod(std::trunc(d), 4294967296.0);
    *out = static_cast<uint32_t>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped);
    return true;
}

// The native object behind a script object of the bound class of T (or a class derived from it).
template <class T>
T *boundNative(const se::Value &v) {
    if (!v.isObject()) return nullptr;
    const se::Object *obj = v.toObject();
    const se::Class *expected = JSBClassType::findClass<T>(nullptr);
    const se::Class *actual = obj->_getClass();
    if (!expected || !actual || !actual->isKindOf(expected)) return nullptr;
    return static_cast<T *>(obj->getPrivateData());
}

// The bytes of an ArrayBuffer, or of the part of a buffer that a typed array views.
bool readBytes(const se::Value &v, Bytes *out) {
    if (v.isObject()) {
        se::Object *obj = v.toObject();
        uint8_t *data = nullptr;
        size_t length = 0;
        if (obj->isArrayBuffer() && obj->getArrayBufferData(&data, &length)) {
            out->assign(data, data + length);
            return true;
        }
        se::Value buffer;
        uint32_t offset = 0;
        uint32_t byteLength = 0;
        if (obj->isTypedArray() && obj->getTypedArrayView(&buffer, &offset, &byteLength) && buffer.isObject() &&
            buffer.toObject()->getArrayBufferData(&data, &length) &&
            static_cast<uint64_t>(offset) + byteLength <= length) {
            out->assign(data + offset, data + offset + byteLength);
            return true;
        }
    }
    SE_CONVERSION_REPORT("type error, ArrayBuffer/TypedArray/Array expected!");
    return false;
}

template <class R>
struct ReadField {
    const se::Value &v;
    R &record;
    bool operator()(PmrString R::*m) const {
        if (!v.isString()) return false;
        (record.*m).assign(v.toString().data(), v.toString().size());
        return true;
    }
    bool operator()(uint32_t R::*m) const { return readUint32(v, &(record.*m)); }
    template <class E>
    bool operator()(E R::*m) const requires std::is_enum_v<E> {
        uint32_t n = 0;
        if (!readUint32(v, &n)) return false;
        record.*m = static_cast<E>(n);
        return true;
    }
    bool operator()(bool R::*m) const {
        if (v.isNumber()) {
            const double d = v.toDouble();
            record.*m = d != 0 && d == d; // NaN is false, as in script
            return true;
        }
        if (!v.isBoolean()) return false;
        record.*m = v.toBoolean();
        return true;
    }
    bool operator()(Bytes R::*m) const {
        Bytes bytes;
        if (!readBytes(v, &bytes)) return false;
        record.*m = std::move(bytes);
        return true;
    }
    bool operator()(LightPtr R::*m) const {
        auto *light = boundNative<ox::scene::Light>(v);
        if (!light) return false;
        record.*m = light;
        return true;
    }
    bool operator()(ProbePtr R::*m) const {
        auto *probe = boundNative<ox::scene::ReflectionProbe>(v);
        if (!probe) return false;
        record.*m = probe;
        return true;
    }
};

// Whether asking an object for a key can run script: only a proxy on its prototype chain can
// (bound classes install no interceptors).
bool chainHasProxy(v8::Local<v8::Object> object) {
    for (v8::Local<v8::Value> link = object->GetPrototype(); link->IsObject(); link = link.As<v8::Object>()->GetPrototype()) {
        if (link->IsProxy()) return true;
    }
    return false;
}

// The key's value when the object says it has the key (a proxy's traps run in that order).
bool askedAndRead(v8::Local<v8::Context> context, v8::Local<v8::Object> object, const char *name,
                  v8::Local<v8::Value> *out) {
    v8::Local<v8::String> key;
    return v8::String::NewFromUtf8(context->GetIsolate(), name, v8::NewStringType::kInternalized).ToLocal(&key) &&
           object->Has(context, key).FromMaybe(false) && object->Get(context, key).ToLocal(out);
}

// The record's keys, in their order, read straight from the script object (a plain object given
// to a call is read in place). An absent key keeps its field; undefined and null too.
template <class R, size_t N>
bool readRecord(const se::Value &from, R *to, const Field<R> (&fields)[N], const char *failure) {
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("%s", failure);
        return false;
    }
    v8::Isolate *isolate = v8::Isolate::GetCurrent();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Object> object =
        from.isBorrowed() ? se::borrowedHandle(from).As<v8::Object>() : from.toObject()->_getJSObject();
    // A proxy is read through its target, so no trap of its own runs while the record is filled.
    if (object->IsProxy()) {
        const v8::Local<v8::Value> target = object.As<v8::Proxy>()->GetTarget();
        if (!target->IsObject()) { // a revoked proxy has none
            SE_CONVERSION_REPORT("%s", failure);
            return false;
        }
        object = target.As<v8::Object>();
    }
    const v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // Each key is asked for before it is read, as a proxy's traps see it; where no trap can run,
    // the read alone tells the same (an absent key reads as undefined).
    const bool askFirst = object->IsProxy() || chainHasProxy(object);
    v8::TryCatch caught(isolate);
    bool ok = true;
    for (const Field<R> &field : fields) {
        v8::Local<v8::Value> value;
        const bool present = askFirst ? askedAndRead(context, object, field.name.c_str(), &value)
                                      : se::Object::readMemberIn(context, object, field.name, &value);
        if (caught.HasCaught()) {
            caught.Reset();
            SE_CONVERSION_REPORT("reading property '%s' threw", field.name.c_str());
            ok = false;
            continue;
        }
        if (!present) continue;
        se::Value v;
        se::internal::jsToSeValue(isolate, value, &v);
        if (v.isNullOrUndefined()) continue; // a value script has no kind for (a symbol) reads as undefined
        if (!std::visit(ReadField<R>{v, *to}, field.member)) {
            SE_CONVERSION_REPORT("property '%s' has the wrong kind", field.name.c_str());
            ok = false;
        }
    }
    return ok;
}

template <class R>
struct WriteField {
    const R &record;
    se::Value &out;
    void operator()(PmrString R::*m) const { out.setString(std::string(view(record.*m))); }
    void operator()(uint32_t R::*m) const { out.setUint32(record.*m); }
    template <class E>
    void operator()(E R::*m) const requires std::is_enum_v<E> {
        out.setUint32(static_cast<uint32_t>(record.*m));
    }
    void operator()(bool R::*m) const { out.setBoolean(record.*m); }
    void operator()(Bytes R::*m) const {
        const Bytes &bytes = record.*m;
        se::HandleObject array(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, bytes.data(), bytes.size()));
        out.setObject(array.get());
    }
    void operator()(LightPtr R::*m) const { ox::bindgen::retPtr(out, (record.*m).get(), false); }
    void operator()(ProbePtr R::*m) const { nativevalue_to_se(record.*m, &out, nullptr); }
};

template <class R, size_t N>
bool writeRecord(const R &from, se::Value &to, const Field<R> (&fields)[N]) {
    se::HandleObject obj(se::Object::createPlainObject());
    for (const Field<R> &field : fields) {
        se::Value value;
        std::visit(WriteField<R>{from, value}, field.member);
        obj->setProperty(field.name.c_str(), value);
    }
    to.setObject(obj.get());
    return true;
}

} // namespace

// NOLINTBEGIN(readability-identifier-naming)
bool sevalue_to_native(const se::Value &from, LightInfo *to, se::Object * /*ctx*/) {
    return readRecord(from, to, kLightInfoFields, " Convert parameter to LightInfo failed !");
}
bool sevalue_to_native(const se::Value &from, ResolvePair *to, se::Object * /*ctx*/) {
    return readRecord(from, to, kResolvePairFields, " Convert parameter to ResolvePair failed !");
}
bool sevalue_to_native(const se::Value &from, CopyPair *to, se::Object * /*ctx*/) {
    return readRecord(from, to, kCopyPairFields, " Convert parameter to CopyPair failed !");
}
bool sevalue_to_native(const se::Value &from, UploadPair *to, se::Object * /*ctx*/) {
    return readRecord(from, to, kUploadPairFields, " Convert parameter to UploadPair failed !");
}
bool sevalue_to_native(const se::Value &from, MovePair *to, se::Object * /*ctx*/) {
    return readRecord(from, to, kMovePairFields, " Convert parameter to MovePair failed !");
}

bool nativevalue_to_se(const LightInfo &from, se::Value &to, se::Object * /*ctx*/) {
    return writeRecord(from, to, kLightInfoFields);
}
bool nativevalue_to_se(const ResolvePair &from, se::Value &to, se::Object * /*ctx*/) {
    return writeRecord(from, to, kResolvePairFields);
}
bool nativevalue_to_se(const CopyPair &from, se::Value &to, se::Object * /*ctx*/) {
    return writeRecord(from, to, kCopyPairFields);
}
bool nativevalue_to_se(const UploadPair &from, se::Value &to, se::Object * /*ctx*/) {
    return writeRecord(from, to, kUploadPairFields);
}
bool nativevalue_to_se(const MovePair &from, se::Value &to, se::Object * /*ctx*/) {
    return writeRecord(from, to, kMovePairFields);
}
// NOLINTEND(readability-identifier-naming)
