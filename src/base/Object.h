#pragma once

#include <cstdint>
#include <string>

#include "base/RefCounted.h"

namespace se {
class Object;
}

namespace ox {

// Engine base object: a counted object with a name, object flags and two-step destruction.
// destroy() only marks and queues; the queued objects are destroyed at the next root frame.
class OXObject : public RefCounted {
public:
    enum Flags : uint32_t {
        DESTROYED = 1U << 0,
        TO_DESTROY = 1U << 2,
        HIDE_FLAGS_MASK = 0x618U,
    };

    explicit OXObject(std::string name = {});
    ~OXObject() override = default;

    virtual void destruct();
    // True when the object is now (or already) queued; false when it was destroyed before.
    virtual bool destroy();
    virtual std::string toString() const { return {}; }
    virtual void onPreDestroy() {}

    // Destroys the objects queued when the call began; objects queued meanwhile wait.
    static void deferredDestroy();
    void destroyImmediate();

    const std::string &getName() const { return _name; }
    void setName(const std::string &name) { _name = name; }

    uint32_t getObjFlags() const { return _objFlags; }
    void setObjFlags(uint32_t flags) { _objFlags = flags; }
    uint32_t getHideFlags() const { return _objFlags & HIDE_FLAGS_MASK; }
    void setHideFlags(uint32_t hideFlags) { _objFlags = (_objFlags & ~HIDE_FLAGS_MASK) | (hideFlags & HIDE_FLAGS_MASK); }
    bool isValid() const { return (_objFlags & DESTROYED) == 0; }

    // The script object that wraps this object while one does, so a pointer handed to script
    // twice gives the same script object. Set and cleared by the script holder.
    se::Object *getScriptObject() const { return _scriptObject; }
    void setScriptObject(se::Object *obj) { _scriptObject = obj; }

protected:
    uint32_t _objFlags{0};
    std::string _name;

private:
    se::Object *_scriptObject{nullptr};
};

bool isObjectValid(OXObject *object, bool strict = false);

} // namespace ox
