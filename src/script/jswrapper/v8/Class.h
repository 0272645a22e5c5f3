#pragma once

#include <v8-function-callback.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>
#include <v8-template.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "script/jswrapper/v8/Value.h"

// Marks a function that runs once while the script engine starts (a module's class
// registration). The linker keeps such functions together with the program's other start-up code,
// so start-up faults in a few pages of the program instead of one in every stretch of binding
// code a registrar lies between, and those pages stay out of the resident size.
#define SE_STARTUP_CODE __attribute__((section(".text.startup")))

namespace se {

class Object;
class Class;

// What a member function of a class knows: the class its receivers must belong to (null for
// statics, which have no native this) and the data given at definition.
struct MemberData {
    const Class *cls;
    void *data;
};

// Attribute bits of constant properties, numbered as V8 numbers them.
enum class PropertyAttribute : uint8_t { NONE = 0, READ_ONLY = 1, DONT_ENUM = 2, DONT_DELETE = 4 };

// A native class exposed to script: constructor under a parent object, members on the
// prototype, statics on the constructor, and the finalizer of its instances.
class Class final {
public:
    using FinalizeFunc = void (*)(Object *);

    static Class *create(const std::string &className, Object *obj, Object *parentProto, v8::FunctionCallback ctor,
                         void *data = nullptr);
    static Class *create(const std::initializer_list<const char *> &classPath, Object *parent, Object *parentProto,
                         v8::FunctionCallback ctor, void *data = nullptr);

    bool init(const std::string &clsName, Object *parent, Object *parentProto, v8::FunctionCallback ctor,
              void *data = nullptr);

    bool defineFunction(const char *name, v8::FunctionCallback func, void *data = nullptr);
    bool defineProperty(const char *name, v8::FunctionCallback getter, v8::FunctionCallback setter,
                        void *data = nullptr);
    bool defineProperty(const std::initializer_list<const char *> &names, v8::FunctionCallback getter,
                        v8::FunctionCallback setter, void *data = nullptr);
    bool defineStaticFunction(const char *name, v8::FunctionCallback func, void *data = nullptr);
    bool defineStaticProperty(const char *name, v8::FunctionCallback getter, v8::FunctionCallback setter,
                              void *data = nullptr);
    bool defineStaticProperty(const char *name, const Value &value,
                              PropertyAttribute attribute = PropertyAttribute::NONE);
    bool defineFinalizeFunction(FinalizeFunc func);
    bool install();
    void setCreateProto(bool createProto) { _createProto = createProto; }

    Object *getProto() const { return _proto; }
    FinalizeFunc _getFinalizeFunction() const { return _finalizeFunc; }
    const std::string &getName() const { return _name; }
    // True when this class is cls or derives from it.
    bool isKindOf(const Class *cls) const;
    // The V8 data of a member function of this class (or of a static one when forStatic): the
    // index of its MemberData as a small integer, which the call wrappers read without a call
    // into V8.
    v8::Local<v8::Value> _memberData(void *data, bool forStatic = false);
    static const MemberData *_memberDataAt(int32_t index) {
        return index >= 0 && static_cast<size_t>(index) < _memberTable.size() ? &_memberTable[index] : nullptr;
    }

    // The cached script constructor hook ("_ctor"): unset until the first native construction.
    bool _isCtorCached() const { return _ctorCached; }
    Object *_getCtor() const { return _ctor; }
    void _setCtor(Object *obj);

    static v8::Local<v8::Object> _createJSObjectWithClass(Class *cls);
    static void setIsolate(v8::Isolate *isolate);
    // Releases every class's handles now and deletes the classes once the virtual machine is gone.
    static void cleanup();
    void destroy();

private:
    Class();
    ~Class();

    v8::Local<v8::FunctionTemplate> functionTemplate() const;

    std::string _name;
    Object *_parent{nullptr};
    Object *_parentProto{nullptr};
    Object *_proto{nullptr};
    Object *_ctor{nullptr};
    bool _ctorCached{false};
    v8::FunctionCallback _constructor{nullptr};
    v8::Global<v8::FunctionTemplate> _ctorTemplate;
    FinalizeFunc _finalizeFunc{nullptr};
    bool _createProto{true};
    static std::vector<MemberData> _memberTable; // emptied with the classes
};

} // namespace se
