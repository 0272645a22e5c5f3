#include "ConversionTestSupport.h"

#include <memory>

namespace se::test {

namespace {

Class *gVec3Class = nullptr;
Class *gOtherClass = nullptr;

bool js_Vec3_finalize(State & /*s*/) { return true; }
SE_BIND_FINALIZE_FUNC(js_Vec3_finalize)

bool js_Vec3_ctor(State &s) {
    const ValueList &args = s.argList();
    auto vec = std::make_shared<ox::Vec3>();
    if (args.size() == 3) *vec = ox::Vec3(args[0].toFloat(), args[1].toFloat(), args[2].toFloat());
    s.receiver()->setPrivateObject(new SharedPtrPrivateObject<ox::Vec3>(vec));
    return true;
}
SE_BIND_CTOR(js_Vec3_ctor, gVec3Class, js_Vec3_finalize)

bool js_Other_ctor(State &s) {
    auto rec = std::make_shared<OtherRecord>();
    rec->first = ox::Vec3(5, 6, 7);
    s.receiver()->setPrivateObject(new SharedPtrPrivateObject<OtherRecord>(rec));
    return true;
}
SE_BIND_CTOR(js_Other_ctor, gOtherClass, js_Vec3_finalize)

bool js_asArgument(State &s) {
    if (s.argList().size() == 1 && argumentCheck) argumentCheck(s.argList()[0]);
    return true;
}
SE_BIND_FUNC(js_asArgument)

} // namespace

std::function<void(const Value &)> argumentCheck;

bool registerConversionClasses(Object *global) {
    global->defineFunction("asArgument", SE_ENTRY(js_asArgument));
    gVec3Class = Class::create("Vec3", global, nullptr, SE_ENTRY(js_Vec3_ctor));
    gVec3Class->defineFinalizeFunction(SE_ENTRY(js_Vec3_finalize));
    gVec3Class->install();
    JSBClassType::registerClass<ox::Vec3>(gVec3Class);

    gOtherClass = Class::create("Other", global, nullptr, SE_ENTRY(js_Other_ctor));
    gOtherClass->defineFinalizeFunction(SE_ENTRY(js_Vec3_finalize));
    gOtherClass->install();
    JSBClassType::registerClass<OtherRecord>(gOtherClass);
    return true;
}

Class *vec3Class() { return gVec3Class; }
Class *otherClass() { return gOtherClass; }

void ConversionTest::TearDown() {
    argumentCheck = nullptr;
    JSBClassType::jsbClassTypeMap.clear();
    EngineTest::TearDown();
}

} // namespace se::test
