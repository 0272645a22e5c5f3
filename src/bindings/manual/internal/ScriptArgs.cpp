#include "bindings/manual/internal/ScriptArgs.h"

#include <algorithm>
#include <filesystem>

#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"
#include "base/FileUtils.h"

namespace ox::jsb_internal {

se::Value jsbNamespace(se::Object *global) {
    se::Value jsb;
    if (!global->getProperty("jsb", &jsb) || !jsb.isObject()) {
        se::HandleObject created(se::Object::createPlainObject());
        jsb.setObject(created.get());
        global->setProperty("jsb", jsb);
    }
    return jsb;
}

bool writablePlace(const std::string &path, std::string *out) {
    namespace fs = std::filesystem;
    const ox::FileUtils *files = ox::FileUtils::getInstance();
    if (!files) return false;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(files->getWritablePath(), ec);
    if (ec || root.empty()) return false;
    const fs::path wanted = fs::path(path).is_absolute() ? fs::path(path) : root / path;
    const fs::path resolved = fs::weakly_canonical(wanted, ec);
    if (ec) return false;
    const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    (void)unused;
    // The root's trailing empty element (from the final "/") does not count.
    for (auto it = rootEnd; it != root.end(); ++it) {
        if (!it->empty()) return false;
    }
    if (resolved == root) return false;
    *out = resolved.string();
    return true;
}

bool byteArg(const se::Value &v, std::string *storage, const uint8_t **data, size_t *length, const char **error) {
    if (v.isString()) {
        *storage = v.toString();
        *data = reinterpret_cast<const uint8_t *>(storage->data());
        *length = storage->size();
        return true;
    }
    se::Object *obj = v.isObject() ? v.toObject() : nullptr;
    uint8_t *ptr = nullptr;
    if (obj && obj->isArrayBuffer()) {
        if (!obj->getArrayBufferData(&ptr, length)) {
            *error = "getArrayBufferData failed!";
            return false;
        }
    } else if (obj && obj->isTypedArray()) {
        if (!obj->getTypedArrayData(&ptr, length)) {
            *error = "getTypedArrayData failed!";
            return false;
        }
    } else {
        *error = "args[0] is not in type of string | ArrayBuffer | TypedArray";
        return false;
    }
    *data = ptr;
    return true;
}

void setArrayBufferResult(se::Value *out, const uint8_t *data, size_t length) {
    if (!data || length == 0) {
        out->setNull();
        return;
    }
    se::HandleObject buffer(se::Object::createArrayBufferObject(data, length));
    out->setObject(buffer);
}

} // namespace ox::jsb_internal
