#pragma once

#include <any>
#include <optional>
#include <cstdint>
#include <string>

#include "base/Object.h"
#include "core/NativeDep.h"

namespace ox {

// Base of every loadable resource. The asset layer loads no files: content arrives through
// setNativeAsset or the subclasses' setters, written by script.
class Asset : public OXObject {
public:
    Asset() = default;
    ~Asset() override = default;

    void destruct() override;
    std::string toString() const override { return _nativeUrl; }

    virtual std::any getNativeAsset() const { return _nativeObject; }
    virtual void setNativeAsset(const std::any &value) { _nativeObject = value; }
    virtual void reservedHook() {}
    virtual void onLoaded() {}
    void initDefault() { initDefault(std::nullopt); }
    virtual void initDefault(const std::optional<std::string> &uuid);
    virtual bool validate() const { return true; }
    virtual std::any serialize(const std::any & /*context*/) { return {}; }
    virtual void deserialize(const std::any & /*serializedData*/, const std::any & /*handle*/) {}

    std::string getNativeUrl();
    NativeDep getNativeDep() const;
    void setRawAsset(const std::string &name, bool inLibrary);
    void addAssetRef() { ++_assetRefCount; }
    void decAssetRef(bool /*autoRelease*/ = true) {
        if (_assetRefCount > 0) --_assetRefCount;
    }
    uint32_t getAssetRefCount() const { return _assetRefCount; }

    const std::string &getUuid() const { return _uuid; }
    void setUuid(const std::string &uuid) { _uuid = uuid; }

    std::string _native;
    std::string _nativeUrl;
    std::string _uuid;
    bool loaded{true};
    bool isDefault{false};

protected:
    std::any _nativeObject;
    uint32_t _assetRefCount{0};
};

// Where an asset's native file would be found; this runtime has no such table, so empty.
std::string getAssetUrlWithUuid(const std::string &uuid, bool isNative, const std::string &nativeExt,
                                const std::string &nativeName);

} // namespace ox
