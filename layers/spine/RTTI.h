#pragma once

#include "spine/SpineObject.h"

namespace spine {

// Run-time class identity without the compiler's RTTI: one static per class, naming its base.
class RTTI : public SpineObject {
public:
    explicit RTTI(const char *className) : _className(className) {}
    RTTI(const char *className, const RTTI &base) : _className(className), _base(&base) {}
    RTTI(const RTTI &) = delete;
    RTTI &operator=(const RTTI &) = delete;

    const char *getClassName() const { return _className; }
    bool isExactly(const RTTI &other) const { return this == &other; }
    bool instanceOf(const RTTI &other) const {
        for (const RTTI *r = this; r != nullptr; r = r->_base) {
            if (r == &other) {
                return true;
            }
        }
        return false;
    }

private:
    const char *_className;
    const RTTI *_base{nullptr};
};

} // namespace spine

#define SPINE_RTTI_DECL                                                                                 \
public:                                                                                                \
    static const spine::RTTI rtti;                                                                     \
    const spine::RTTI &getRTTI() const override;

#define SPINE_RTTI_DECL_BASE                                                                            \
public:                                                                                                \
    static const spine::RTTI rtti;                                                                     \
    virtual const spine::RTTI &getRTTI() const;

#define SPINE_RTTI_IMPL_NOPARENT(name)                                                                  \
    const spine::RTTI name::rtti(#name);                                                               \
    const spine::RTTI &name::getRTTI() const { return rtti; }

#define SPINE_RTTI_IMPL(name, parent)                                                                   \
    const spine::RTTI name::rtti(#name, parent::rtti);                                                 \
    const spine::RTTI &name::getRTTI() const { return rtti; }
