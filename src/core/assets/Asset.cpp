#include "core/assets/Asset.h"

#include "base/Path.h"

namespace ox {

std::string getAssetUrlWithUuid(const std::string & /*uuid*/, bool /*isNative*/, const std::string & /*nativeExt*/,
                                const std::string & /*nativeName*/) {
    return {};
}

void Asset::destruct() {
    OXObject::destruct();
    _native.clear();
    _nativeUrl.clear();
}

void Asset::initDefault(const std::optional<std::string> &uuid) {
    if (uuid) _uuid = *uuid;
    isDefault = true;
}

std::string Asset::getNativeUrl() {
    if (!_nativeUrl.empty()) return _nativeUrl;
    if (_native.empty()) return {};
    if (_native[0] == '/') return _native.substr(1);
    if (_native[0] == '.') {
        _nativeUrl = getAssetUrlWithUuid(_uuid, true, _native, _native);
    } else {
        _nativeUrl = getAssetUrlWithUuid(_uuid, true, extname(_native), _native);
    }
    return _nativeUrl;
}

NativeDep Asset::getNativeDep() const {
    if (_native.empty()) return {};
    return NativeDep{_uuid, _native, true, true};
}

void Asset::setRawAsset(const std::string &name, bool inLibrary) { _native = inLibrary ? name : "/" + name; }

} // namespace ox
