#pragma once

namespace spine {

using DisposeRendererObject = void (*)(void *rendererObject);

// An engine-side object (a texture, a renderer entry) the runtime carries and, when it was
// given a dispose function, lets go of when it is replaced or the holder dies.
class HasRendererObject {
public:
    HasRendererObject() = default;
    HasRendererObject(const HasRendererObject &) = delete;
    HasRendererObject &operator=(const HasRendererObject &) = delete;
    virtual ~HasRendererObject() {
        if (_dispose != nullptr && _rendererObject != nullptr) {
            _dispose(_rendererObject);
        }
    }

    void *getRendererObject() const { return _rendererObject; }
    void setRendererObject(void *rendererObject, DisposeRendererObject dispose = nullptr) {
        if (_dispose != nullptr && _rendererObject != nullptr && _rendererObject != rendererObject) {
            _dispose(_rendererObject);
        }
        _rendererObject = rendererObject;
        _dispose = dispose;
    }

private:
    void *_rendererObject{nullptr};
    DisposeRendererObject _dispose{nullptr};
};

} // namespace spine
