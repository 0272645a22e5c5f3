#pragma once

namespace se {

class Object;

// Keeps a freshly made object alive for a native scope: takes over the caller's reference
// and roots the object; gives both back at the end of the scope.
class HandleObject final {
public:
    explicit HandleObject(Object *object);
    HandleObject(HandleObject &&other) noexcept;
    ~HandleObject();
    HandleObject(const HandleObject &) = delete;
    HandleObject &operator=(const HandleObject &) = delete;
    HandleObject &operator=(HandleObject &&) = delete;

    Object *operator->() const { return _obj; }
    Object *get() const { return _obj; }
    bool isEmpty() const { return _obj == nullptr; }

private:
    Object *_obj;
};

} // namespace se
