#include "bindings/auto/jsb_orvix_conversions.h"

#include <cstdlib>
#include <cstring>

#include "script/jswrapper/v8/LogWithTag.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "base/FileUtils.h"

namespace {

// Reads one property into a field; absent, undefined and null keep the field.
template <typename T>
bool readField(se::Object *obj, const char *name, T *field) {
    se::Value value;
    if (!obj->getProperty(name, &value, true) || value.isNullOrUndefined()) return true;
    return ox::bindgen::arg(value, field);
}

} // namespace

bool ox::sevalue_to_native(const se::Value &from, ox::ISystemWindowInfo *to, se::Object * /*ctx*/) { // NOLINT
    if (!from.isObject()) return false;
    se::Object *obj = from.toObject();
    if (const se::PrivateObjectBase *holder = obj->getPrivateObject();
        holder && holder->getTypeNameKey() == se::TypeNameKey(typeid(ox::ISystemWindowInfo))) {
        if (const auto *info = static_cast<const ox::ISystemWindowInfo *>(holder->getRawPointer())) *to = *info;
        return true;
    }
    bool ok = readField(obj, "title", &to->title);
    ok = readField(obj, "x", &to->x) && ok;
    ok = readField(obj, "y", &to->y) && ok;
    ok = readField(obj, "width", &to->width) && ok;
    ok = readField(obj, "height", &to->height) && ok;
    ok = readField(obj, "flags", &to->flags) && ok;
    se::Value handle;
    if (obj->getProperty("externalHandle", &handle, true) && !handle.isNullOrUndefined()) {
        ok = ox::bindgen::issuedHandleFrom(handle, &to->externalHandle) && ok;
    }
    return ok;
}

namespace ox::bindgen {

Mat3 mat3Of(const Mat4 &m) {
    Mat3 out;
    Mat3::fromMat4(m, &out);
    return out;
}

Mat3 mat3Of(const Quaternion &q) {
    Mat3 out;
    Mat3::fromQuat(q, &out);
    return out;
}

bool retViewSize(se::Value &to, const Size &size) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    obj->setProperty("width", se::Value(size.width));
    obj->setProperty("height", se::Value(size.height));
    obj->setProperty("type", se::Value(6));
    to.setObject(obj.get());
    return true;
}

bool retWindows(se::Value &to, const ISystemWindowManager::SystemWindowMap &windows) {
    se::HandleObject obj(se::Object::createPlainObject());
    if (!obj.get()) return false;
    for (const auto &[id, window] : windows) {
        se::Value value;
        if (window) {
            se::Class *cls = JSBClassType::findClass<ISystemWindow>(window.get());
            if (se::Object *existing = se::conversions::findObjectForPtr(window.get(), cls)) {
                value.setObject(existing);
            } else if (se::Object *made = cls ? se::Object::createObjectWithClass(cls) : nullptr) {
                value.setObject(made, true);
                made->setPrivateObject(new se::SharedPtrPrivateObject<ISystemWindow>(window));
            } else {
                return false;
            }
        } else {
            value.setNull();
        }
        obj->setProperty(std::to_string(id), value);
    }
    to.setObject(obj.get());
    return true;
}

bool retArrayBuffer(se::Value &to, const Data &data) { return nativevalue_to_se_arraybuffer(data, &to); }

bool fileDataFromZip(se::Value &to, FileUtils &files, const std::string &zipPath, const std::string &name,
                     const RawView &sizeOut) {
    if (sizeOut.length < sizeof(uint32_t)) return false;
    uint32_t size = 0;
    unsigned char *bytes = files.getFileDataFromZip(zipPath, name, &size);
    std::memcpy(const_cast<uint8_t *>(sizeOut.data), &size, sizeof(size));
    if (!bytes) {
        to.setNull();
        return true;
    }
    se::HandleObject buffer(se::Object::createArrayBufferObject(bytes, size));
    std::free(bytes);
    if (!buffer.get()) return false;
    to.setObject(buffer.get());
    return true;
}

bool valueMapFromData(se::Value &to, FileUtils &files, const std::string &data, int32_t size) {
    if (size < 0 || static_cast<size_t>(size) > data.size()) return false;
    return nativevalue_to_se(files.getValueMapFromData(data.data(), size), &to, nullptr);
}

} // namespace ox::bindgen
