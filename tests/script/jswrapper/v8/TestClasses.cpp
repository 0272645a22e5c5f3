#include "TestClasses.h"

namespace se::test {

BindingLog bindingLog;
Point keptPoint(-1, -1);

namespace {

Class *gPointClass = nullptr;
Class *gPoint3Class = nullptr;
Class *gNodeClass = nullptr;

const char *typeName(const Value &v) {
    static const char *const NAMES[] = {"undefined", "null", "number", "boolean", "string", "object", "bigint"};
    return NAMES[static_cast<int>(v.getType())];
}

bool js_Point_finalize(State & /*s*/) {
    ++bindingLog.finalized;
    return true;
}
SE_BIND_FINALIZE_FUNC(js_Point_finalize)

bool js_Point_ctor(State &s) {
    const ValueList &args = s.argList();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(args.size()), 2);
        return false;
    }
    auto point = std::make_shared<Point>(args[0].toDouble(), args[1].toDouble());
    bindingLog.lastPoint = point.get();
    s.receiver()->setPrivateObject(new (std::nothrow) SharedPtrPrivateObject<Point>(std::move(point)));
    if (args[0].toInt32() == 99) s.receiver()->setClearMappingOnFinalize(false);
    return true;
}
SE_BIND_CTOR(js_Point_ctor, gPointClass, js_Point_finalize)

bool js_Point3_ctor(State &s) { return js_Point_ctor(s); }
SE_BIND_CTOR(js_Point3_ctor, gPoint3Class, js_Point_finalize)

bool js_Point_sum(State &s) {
    auto *point = static_cast<Point *>(s.nativeThis());
    if (!point) return false;
    double total = point->x + point->y;
    for (const Value &arg : s.argList()) total += arg.toDouble();
    s.result().setDouble(total);
    return true;
}
SE_BIND_FUNC(js_Point_sum)

bool js_Point_echo(State &s) {
    bindingLog.lastArgCount = s.argList().size();
    bindingLog.lastArgType = s.argList().empty() ? "none" : typeName(s.argList()[0]);
    if (!s.argList().empty()) s.result() = s.argList()[0];
    return true;
}
SE_BIND_FUNC(js_Point_echo)

bool js_Point_keep(State &s) {
    if (s.argList().empty()) return false;
    const Value &v = s.argList().back();
    if (v.isString()) v.copyStringTo(&bindingLog.text);
    bindingLog.kept = v;
    return true;
}
SE_BIND_FUNC(js_Point_keep)

// recurse(n, fn): calls fn(n - 1) while n > 0, so that native and script calls nest.
bool js_Point_recurse(State &s) {
    const ValueList &args = s.argList();
    if (args.size() < 2 || !args[1].isObject()) return false;
    const int n = args[0].toInt32();
    if (n > 0) {
        ValueList next{Value(n - 1)};
        Value ret;
        args[1].toObject()->call(next, nullptr, &ret);
    }
    s.result().setInt32(static_cast<int32_t>(gValueArrayPool.depth));
    return true;
}
SE_BIND_FUNC(js_Point_recurse)

// echoAfter(v, fn): calls fn() (when it is a function), then hands back v as it reads then.
bool js_Point_echoAfter(State &s) {
    const ValueList &args = s.argList();
    if (args.size() < 2) return false;
    if (args[1].isObject() && args[1].toObject()->isFunction()) {
        Value ignored;
        args[1].toObject()->call(EmptyValueArray, nullptr, &ignored);
    }
    s.result() = args[0];
    return true;
}
SE_BIND_FUNC(js_Point_echoAfter)

bool js_Point_x_get(State &s) {
    bindingLog.lastArgCount = s.argList().size();
    auto *point = static_cast<Point *>(s.nativeThis());
    if (!point) return false;
    s.result().setDouble(point->x);
    return true;
}
SE_BIND_PROP_GET(js_Point_x_get)

bool js_Point_x_set(State &s) {
    bindingLog.lastArgCount = s.argList().size();
    bindingLog.lastArgType = typeName(s.argList()[0]);
    auto *point = static_cast<Point *>(s.nativeThis());
    if (!point) return false;
    point->x = s.argList()[0].toDouble();
    return true;
}
SE_BIND_PROP_SET(js_Point_x_set)

// kept: what keep(v) or the setter was given last.
bool js_Point_kept_get(State &s) {
    s.result() = bindingLog.kept;
    return true;
}
SE_BIND_PROP_GET(js_Point_kept_get)

bool js_Point_kept_set(State &s) { return js_Point_keep(s); }
SE_BIND_PROP_SET(js_Point_kept_set)

bool js_Point_create_static(State &s) {
    const ValueList &args = s.argList();
    Object *obj = Object::createObjectWithClass(gPointClass);
    auto *holder = new (std::nothrow) RawRefPrivateObject<Point>(new Point(args[0].toDouble(), args[1].toDouble()));
    obj->setPrivateObject(holder);
    holder->requestDeleteOnCollect();
    s.result().setObject(obj);
    return true;
}
SE_BIND_FUNC(js_Point_create_static)

bool js_Point_wrap_static(State &s) {
    Object *obj = Object::createObjectWithClass(gPointClass);
    obj->setPrivateObject(new (std::nothrow) RawRefPrivateObject<Point>(&keptPoint));
    s.result().setObject(obj);
    return true;
}
SE_BIND_FUNC(js_Point_wrap_static)

bool js_Point_big_static(State &s) {
    s.result().setInt64(1LL << 53);
    return true;
}
SE_BIND_FUNC(js_Point_big_static)

// Finalizers may use V8: this one builds a script object while the collector finishes up.
bool js_Node_finalize(State &s) {
    ++bindingLog.nodeFinalized;
    Object *note = Object::createPlainObject();
    note->setProperty("finalized", Value(s.receiver() != nullptr));
    note->decRef();
    return true;
}
SE_BIND_FINALIZE_FUNC(js_Node_finalize)

bool js_Node_ctor(State &s) {
    auto *counted = new Counted();
    bindingLog.lastCounted = counted;
    s.receiver()->setPrivateObject(new (std::nothrow) OXIntrusivePtrPrivateObject<Counted>(counted));
    return true;
}
SE_BIND_CTOR(js_Node_ctor, gNodeClass, js_Node_finalize)

} // namespace

Class *pointClass() { return gPointClass; }

bool registerTestClasses(Object *global) {
    Object *ns = Object::createPlainObject();
    global->setProperty("ns", Value(ns));
    ns->decRef();

    Class *cls = Class::create({"ns", "Point"}, global, nullptr, SE_ENTRY(js_Point_ctor));
    cls->defineFunction("sum", SE_ENTRY(js_Point_sum));
    cls->defineFunction("echo", SE_ENTRY(js_Point_echo));
    cls->defineFunction("recurse", SE_ENTRY(js_Point_recurse));
    cls->defineFunction("keep", SE_ENTRY(js_Point_keep));
    cls->defineFunction("echoAfter", SE_ENTRY(js_Point_echoAfter));
    cls->defineProperty("x", SE_ENTRY(js_Point_x_get), SE_ENTRY(js_Point_x_set));
    cls->defineProperty("kept", SE_ENTRY(js_Point_kept_get), SE_ENTRY(js_Point_kept_set));
    cls->defineStaticFunction("create", SE_ENTRY(js_Point_create_static));
    cls->defineStaticFunction("wrap", SE_ENTRY(js_Point_wrap_static));
    cls->defineStaticFunction("big", SE_ENTRY(js_Point_big_static));
    cls->defineStaticProperty("__isJSB", Value(true), PropertyAttribute::READ_ONLY);
    cls->defineFinalizeFunction(SE_ENTRY(js_Point_finalize));
    cls->install();
    cls->getProto()->defineFunction("protoSum", SE_ENTRY(js_Point_sum)); // set on the prototype object
    gPointClass = cls;

    Value nsValue;
    global->getProperty("ns", &nsValue);
    Class *derived = Class::create("Point3", nsValue.toObject(), gPointClass->getProto(), SE_ENTRY(js_Point3_ctor));
    derived->install();
    gPoint3Class = derived;

    Class *node = Class::create("Node", global, nullptr, SE_ENTRY(js_Node_ctor));
    node->install();
    gNodeClass = node;
    ScriptEngine::getInstance()->clearException();
    return true;
}

} // namespace se::test
