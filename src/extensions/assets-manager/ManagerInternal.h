#pragma once

#include <string>

#include "base/RefCounted.h"

namespace ox::extension {

// Holds a reference for the length of a call that may hand the last one to script (an event
// callback may drop the manager). A manager that nobody counts yet is left alone.
class KeepAlive {
public:
    explicit KeepAlive(RefCounted *object) : _object(object->getRefCount() > 0 ? object : nullptr) {
        if (_object) _object->addRef();
    }
    ~KeepAlive() {
        if (_object) _object->release();
    }
    KeepAlive(const KeepAlive &) = delete;
    KeepAlive &operator=(const KeepAlive &) = delete;

private:
    RefCounted *_object;
};

// Tells the step observer, when one is set, that an update reached a named step.
void reportStep(const char *step);

// Asset URLs name the content they expect, so no cache between us and the server can hand an
// older file for a newer one.
std::string withMd5Query(const std::string &url, const std::string &md5);

} // namespace ox::extension
