#pragma once

#include "spine/RTTI.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

// Attachments belong to skins. Each skin entry holds one reference; the last skin to let go
// deletes the attachment.
class Attachment : public SpineObject {
    SPINE_RTTI_DECL_BASE

public:
    explicit Attachment(const String &name) : _name(name) {}
    ~Attachment() override;

    const String &getName() const { return _name; }
    // A new attachment of the same kind and values, owned by the caller.
    virtual Attachment *copy() = 0;

    int getRefCount() const { return _refCount; }
    void reference() { ++_refCount; }
    void dereference() {
        if (_refCount > 0) {
            --_refCount;
        }
    }
    // Lets go of one holder's reference; the last holder deletes the attachment.
    static void release(Attachment *attachment) {
        if (attachment != nullptr) {
            attachment->dereference();
            if (attachment->getRefCount() == 0) {
                delete attachment;
            }
        }
    }

private:
    String _name;
    int _refCount{0};
};

} // namespace spine
