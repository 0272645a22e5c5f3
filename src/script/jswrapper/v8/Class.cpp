#include "script/jswrapper/v8/Class.h"

#include <v8.h>

#include <new>

#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Utils.h"

namespace se {

namespace {

v8::Isolate *__isolate = nullptr;
std::vector<Class *> __allClasses;

void defaultConstructor(const v8::FunctionCallbackInfo<v8::Value> & /*info*/) {}

v8::Local<v8::Value> wrapData(void *data) {
    return data ? v8::Local<v8::Value>(v8::External::New(__isolate, data)) : v8::Local<v8::Value>();
}

// Member names end up as property keys, which V8 keeps internalized: made so at once, they are
// not copied again when the class is instantiated.
v8::MaybeLocal<v8::String> nameString(const char *name) {
    return v8::String::NewFromUtf8(__isolate, name, v8::NewStringType::kInternalized);
}

// Methods and accessors are not constructors, as a native method of the language is not: V8
// then makes no prototype object for each of them when the class is installed, the larger part
// of what registering the classes costs at start-up.
v8::Local<v8::FunctionTemplate> functionTemplateOf(v8::FunctionCallback callback, v8::Local<v8::Value> data) {
    return v8::FunctionTemplate::New(__isolate, callback, data, v8::Local<v8::Signature>(), 0,
                                     v8::ConstructorBehavior::kThrow);
}

} // namespace

Class::Class() { __allClasses.push_back(this); }

Class::~Class() = default;

Class *Class::create(const std::string &className, Object *obj, Object *parentProto, v8::FunctionCallback ctor,
                     void *data) {
    auto *cls = new (std::nothrow) Class();
    if (cls && !cls->init(className, obj, parentProto, ctor, data)) {
        // A class that failed must not stay listed, where cleanup would reach it.
        std::erase(__allClasses, cls);
        cls->destroy();
        delete cls;
        cls = nullptr;
    }
    return cls;
}

Class *Class::create(const std::initializer_list<const char *> &classPath, Object *parent, Object *parentProto,
                     v8::FunctionCallback ctor, void *data) {
    if (classPath.size() == 0 || !parent) return nullptr;
    Value current(parent);
    const char *const *name = classPath.begin();
    for (; name + 1 != classPath.end(); ++name) {
        Value next;
        if (!current.toObject()->getProperty(*name, &next) || !next.isObject()) {
            SE_REPORT_ERROR("namespace %s of class %s does not exist", *name, *(classPath.end() - 1));
            return nullptr;
        }
        current = std::move(next);
    }
    return create(*name, current.toObject(), parentProto, ctor, data);
}

bool Class::init(const std::string &clsName, Object *parent, Object *parentProto, v8::FunctionCallback ctor,
                 void *data) {
    _name = clsName;
    _parent = parent;
    if (_parent) _parent->incRef();
    _parentProto = parentProto;
    if (_parentProto) _parentProto->incRef();
    _constructor = ctor;

    v8::HandleScope scope(__isolate);
    v8::Local<v8::FunctionTemplate> tmpl =
        v8::FunctionTemplate::New(__isolate, _constructor ? _constructor : defaultConstructor, wrapData(data),
                                  v8::Local<v8::Signature>(), 0, v8::ConstructorBehavior::kAllow);
    _ctorTemplate.Reset(__isolate, tmpl);

    v8::Local<v8::String> jsName;
    if (!nameString(_name.c_str()).ToLocal(&jsName)) return false;
    tmpl->SetClassName(jsName);
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    return true;
}

v8::Local<v8::FunctionTemplate> Class::functionTemplate() const { return _ctorTemplate.Get(__isolate); }

bool Class::isKindOf(const Class *cls) const {
    for (const Class *c = this; c; c = c->_parentProto ? c->_parentProto->_getClass() : nullptr) {
        if (c == cls) return true;
    }
    return false;
}

std::vector<MemberData> Class::_memberTable;

v8::Local<v8::Value> Class::_memberData(void *data, bool forStatic) {
    _memberTable.push_back(MemberData{forStatic ? nullptr : this, data});
    return v8::Integer::New(__isolate, static_cast<int32_t>(_memberTable.size() - 1));
}

bool Class::defineFunction(const char *name, v8::FunctionCallback func, void *data) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::String> jsName;
    if (!nameString(name).ToLocal(&jsName)) return false;
    functionTemplate()->PrototypeTemplate()->Set(jsName, functionTemplateOf(func, _memberData(data)));
    return true;
}

bool Class::defineProperty(const char *name, v8::FunctionCallback getter, v8::FunctionCallback setter, void *data) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::String> jsName;
    if (!nameString(name).ToLocal(&jsName)) return false;
    v8::Local<v8::Value> member = _memberData(data);
    v8::Local<v8::FunctionTemplate> getterTmpl = getter ? functionTemplateOf(getter, member) : v8::Local<v8::FunctionTemplate>();
    v8::Local<v8::FunctionTemplate> setterTmpl = setter ? functionTemplateOf(setter, member) : v8::Local<v8::FunctionTemplate>();
    functionTemplate()->PrototypeTemplate()->SetAccessorProperty(jsName, getterTmpl, setterTmpl);
    return true;
}

bool Class::defineProperty(const std::initializer_list<const char *> &names, v8::FunctionCallback getter,
                           v8::FunctionCallback setter, void *data) {
    bool ok = true;
    for (const char *name : names) {
        ok &= defineProperty(name, getter, setter, data);
    }
    return ok;
}

bool Class::defineStaticFunction(const char *name, v8::FunctionCallback func, void *data) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::String> jsName;
    if (!nameString(name).ToLocal(&jsName)) return false;
    functionTemplate()->Set(jsName, functionTemplateOf(func, _memberData(data, true)));
    return true;
}

bool Class::defineStaticProperty(const char *name, v8::FunctionCallback getter, v8::FunctionCallback setter,
                                 void *data) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::String> jsName;
    if (!nameString(name).ToLocal(&jsName)) return false;
    v8::Local<v8::Value> member = _memberData(data, true);
    v8::Local<v8::FunctionTemplate> getterTmpl = getter ? functionTemplateOf(getter, member) : v8::Local<v8::FunctionTemplate>();
    v8::Local<v8::FunctionTemplate> setterTmpl = setter ? functionTemplateOf(setter, member) : v8::Local<v8::FunctionTemplate>();
    functionTemplate()->SetAccessorProperty(jsName, getterTmpl, setterTmpl);
    return true;
}

bool Class::defineStaticProperty(const char *name, const Value &value, PropertyAttribute attribute) {
    // A template holds primitives only; V8 would end the process on an object.
    if (value.isObject()) {
        SE_REPORT_ERROR("static property %s of class %s must be a primitive value", name, _name.c_str());
        return false;
    }
    v8::HandleScope scope(__isolate);
    v8::Local<v8::String> jsName;
    if (!nameString(name).ToLocal(&jsName)) return false;
    v8::Local<v8::Value> jsValue;
    internal::seToJsValue(__isolate, value, &jsValue);
    if (jsValue.IsEmpty()) return false;
    functionTemplate()->Set(jsName, jsValue, static_cast<v8::PropertyAttribute>(attribute));
    return true;
}

bool Class::defineFinalizeFunction(FinalizeFunc func) {
    _finalizeFunc = func;
    return true;
}

bool Class::install() {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::FunctionTemplate> tmpl = functionTemplate();
    if (_parentProto) {
        Class *parentClass = _parentProto->_getClass();
        if (!parentClass) {
            SE_REPORT_ERROR("parent prototype of class %s belongs to no installed class", _name.c_str());
            return false;
        }
        tmpl->Inherit(parentClass->functionTemplate());
    }

    v8::Local<v8::Context> context = __isolate->GetCurrentContext();
    v8::Local<v8::Function> ctor;
    if (!tmpl->GetFunction(context).ToLocal(&ctor)) return false;

    v8::Local<v8::String> jsName;
    v8::Local<v8::Object> parent = _parent ? _parent->_getJSObject() : v8::Local<v8::Object>();
    if (parent.IsEmpty() || !nameString(_name.c_str()).ToLocal(&jsName) ||
        !parent->Set(context, jsName, ctor).FromMaybe(false)) {
        return false;
    }

    v8::Local<v8::Value> prototype;
    if (!ctor->Get(context, v8::String::NewFromUtf8Literal(__isolate, "prototype")).ToLocal(&prototype) ||
        !prototype->IsObject()) {
        return false;
    }
    if (_createProto) {
        _proto = Object::_createJSObject(this, prototype.As<v8::Object>());
        if (_proto) _proto->root();
    }
    return true;
}

void Class::_setCtor(Object *obj) {
    if (_ctor) {
        _ctor->unroot();
        _ctor->decRef();
    }
    _ctorCached = true;
    _ctor = obj;
    if (_ctor) {
        _ctor->root();
        _ctor->incRef();
    }
}

v8::Local<v8::Object> Class::_createJSObjectWithClass(Class *cls) {
    v8::EscapableHandleScope scope(__isolate);
    v8::Local<v8::Object> instance;
    if (!cls->functionTemplate()->InstanceTemplate()->NewInstance(__isolate->GetCurrentContext()).ToLocal(&instance)) {
        return {};
    }
    return scope.Escape(instance);
}

void Class::setIsolate(v8::Isolate *isolate) { __isolate = isolate; }

void Class::destroy() {
    if (_parent) _parent->decRef();
    if (_proto) _proto->decRef();
    if (_parentProto) _parentProto->decRef();
    _parent = _proto = _parentProto = nullptr;
    if (_ctor) {
        _ctor->unroot();
        _ctor->decRef();
        _ctor = nullptr;
    }
    _ctorCached = false;
    _ctorTemplate.Reset();
}

void Class::cleanup() {
    for (Class *cls : __allClasses) {
        cls->destroy();
    }
    auto deleteAll = [] {
        for (Class *cls : __allClasses) {
            delete cls;
        }
        __allClasses.clear();
        _memberTable.clear();
    };
    if (ScriptEngine *engine = ScriptEngine::getInstance()) {
        engine->addAfterCleanupHook(deleteAll);
    } else {
        deleteAll();
    }
}

} // namespace se
