#pragma once

#include "base/Ptr.h"
#include "core/ArrayBuffer.h"
#include "core/assets/Asset.h"

namespace ox {

class Scene;

// Raw bytes loaded by script, held as an array buffer.
class BufferAsset final : public Asset {
public:
    ArrayBuffer *buffer() const { return _buffer; }
    // A value holding an IntrusivePtr<ArrayBuffer> that shares the buffer.
    std::any getNativeAsset() const override { return IntrusivePtr<ArrayBuffer>(_buffer); }
    // Takes an ArrayBuffer pointer; anything else is logged and changes nothing.
    void setNativeAsset(const std::any &value) override;
    bool validate() const override { return _buffer != nullptr; }

private:
    IntrusivePtr<ArrayBuffer> _buffer;
};

class TextAsset final : public Asset {
public:
    std::string toString() const override { return text; }
    std::string text;
};

class SceneAsset final : public Asset {
public:
    SceneAsset();
    ~SceneAsset() override;
    Scene *getScene() const { return _scene; }
    void setScene(Scene *scene);
    bool validate() const override { return _scene != nullptr; }
    using Asset::initDefault;
    void initDefault(const std::optional<std::string> &uuid) override;

private:
    IntrusivePtr<Scene> _scene;
};

} // namespace ox
