#include "bindings/auto/jsb_spine_manual_auto.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Data.h"
#include "base/FileUtils.h"
#include "base/ProcessLifetime.h"
#include "base/Ptr.h"
#include "bindings/auto-editor-support/jsb_spine_conversions.h"
#include "bindings/auto-editor-support/jsb_spine_runtime_args.h"
#include "bindings/auto-editor-support/jsb_spine_ties.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/auto/jsb_record_fields.h"
#include "bindings/conversions/jsb_conversions_pointer.h"
#include "script/jswrapper/v8/SeApi.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/SkeletonRenderer.h"
#include "editor-support/spine/SpineLoaders.h"
#include "spine/Atlas.h"
#include "spine/Bone.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Skin.h"
#include "spine/Slot.h"
#include "spine/VertexAttachment.h"
#include "spine/VertexEffect.h"

namespace ox::spine_manual {

using ox::jsb_internal::textArg;
using TextureMap = std::map<std::string, ox::IntrusivePtr<ox::middleware::Texture2D>>;

// The textures of the initSkeletonData call in progress, while its atlas is read.
TextureMap *gTexturesInUse = nullptr;

ox::middleware::Texture2D *textureNamed(const char *name) {
    if (gTexturesInUse == nullptr || name == nullptr) {
        return nullptr;
    }
    auto it = gTexturesInUse->find(name);
    return it == gTexturesInUse->end() ? nullptr : it->second.get();
}

ox::OrvixkitTextureLoader &textureLoader() {
    static ox::ProcessLifetime<ox::OrvixkitTextureLoader> loader;
    return *loader;
}

bool textureMapArg(const se::Value &v, TextureMap *out) {
    if (!v.isObject()) {
        return false;
    }
    se::Object *obj = v.toObject();
    std::vector<std::string> keys;
    if (!obj->getAllKeys(&keys)) {
        return false;
    }
    for (const std::string &key : keys) {
        if (key.find(".png") == std::string::npos && key.find(".jpg") == std::string::npos) {
            continue;
        }
        se::Value value;
        if (!obj->getProperty(key, &value) || !value.isObject()) {
            return false;
        }
        // An object that holds no texture (a plain object, another class) leaves its page
        // without one, as a name missing from the map does: such pages draw nothing.
        ox::middleware::Texture2D *texture = nullptr;
        if (ox::bindgen::arg(value, &texture) && texture != nullptr) {
            (*out)[key] = texture;
        }
    }
    return true;
}

bool endsWith(const std::string &text, const char *suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

spine::SkeletonData *readSkeleton(const std::string &skeletonDataFile, spine::AttachmentLoader *loader, float scale) {
    if (endsWith(skeletonDataFile, ".skel") || endsWith(skeletonDataFile, ".bin")) {
        ox::FileUtils *files = ox::FileUtils::getInstance();
        if (files == nullptr || !files->isFileExist(skeletonDataFile)) {
            return nullptr;
        }
        ox::Data bytes = files->getDataFromFile(files->fullPathForFilename(skeletonDataFile));
        if (bytes.isNull()) {
            return nullptr;
        }
        spine::SkeletonBinary reader(loader);
        reader.setScale(scale);
        return reader.readSkeletonData(bytes.getBytes(), static_cast<int>(bytes.getSize()));
    }
    spine::SkeletonJson reader(loader);
    reader.setScale(scale);
    return reader.readSkeletonData(skeletonDataFile.c_str(), skeletonDataFile.size());
}

bool uuidArg(const se::Value &v, std::string *uuid, const char *fn) {
    if (!textArg(v, uuid)) {
        SE_REPORT_DETAIL(fn, "Invalid uuid content!");
        return false;
    }
    return true;
}

bool js_register_spine_initSkeletonData(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 5) {
        JSB_REPORT_ARGC(args.size(), 5);
        return false;
    }
    std::string uuid;
    if (!uuidArg(args[0], &uuid, "js_register_spine_initSkeletonData")) {
        return false;
    }
    ox::SkeletonDataMgr *mgr = ox::SkeletonDataMgr::getInstance();
    if (mgr->hasSkeletonData(uuid)) {
        return nativevalue_to_se(mgr->retainByUUID(uuid), &s.result(), nullptr);
    }
    std::string skeletonDataFile;
    std::string atlasText;
    JSB_CHECK(textArg(args[1], &skeletonDataFile), "js_register_spine_initSkeletonData", "Invalid json path!");
    JSB_CHECK(textArg(args[2], &atlasText), "js_register_spine_initSkeletonData", "Invalid atlas content!");
    TextureMap textures;
    JSB_CHECK(textureMapArg(args[3], &textures), "js_register_spine_initSkeletonData", "Invalid textures!");
    float scale = 1;
    JSB_CHECK(ox::bindgen::arg(args[4], &scale), "js_register_spine_initSkeletonData", "Invalid scale!");

    gTexturesInUse = &textures;
    ox::spAtlasPage_setCustomTextureLoader(textureNamed);
    auto *atlas = new spine::Atlas(atlasText.c_str(), static_cast<int>(atlasText.size()), "", &textureLoader(), true);
    gTexturesInUse = nullptr;
    ox::spAtlasPage_setCustomTextureLoader(nullptr);

    auto *loader = new ox::OrvixkitAtlasAttachmentLoader(atlas);
    spine::SkeletonData *data = readSkeleton(skeletonDataFile, loader, scale);
    if (data == nullptr) {
        delete atlas;
        delete loader;
        return true;
    }
    std::vector<int32_t> texturesIndex;
    for (const auto &entry : textures) {
        texturesIndex.push_back(entry.second->getRealTextureIndex());
    }
    mgr->setSkeletonData(uuid, data, atlas, loader, texturesIndex);
    return nativevalue_to_se(data, &s.result(), nullptr);
}

bool js_register_spine_retainSkeletonData(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    std::string uuid;
    if (!uuidArg(args[0], &uuid, "js_register_spine_retainSkeletonData")) {
        return false;
    }
    ox::SkeletonDataMgr *mgr = ox::SkeletonDataMgr::getInstance();
    return !mgr->hasSkeletonData(uuid) || nativevalue_to_se(mgr->retainByUUID(uuid), &s.result(), nullptr);
}

bool js_register_spine_disposeSkeletonData(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    std::string uuid;
    if (!uuidArg(args[0], &uuid, "js_register_spine_disposeSkeletonData")) {
        return false;
    }
    // Renderers and caches built on the data hold it; it goes with the last of them.
    ox::SkeletonDataMgr::getInstance()->releaseByUUID(uuid);
    return true;
}

bool js_register_spine_initSkeletonRenderer(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 2) {
        JSB_REPORT_ARGC(args.size(), 2);
        return false;
    }
    ox::SkeletonRenderer *renderer = nullptr;
    JSB_CHECK(args[0].isNullOrUndefined() || (ox::bindgen::arg(args[0], &renderer) && renderer != nullptr),
              "js_register_spine_initSkeletonRenderer", "Converting SpineRenderer failed!");
    std::string uuid;
    if (!uuidArg(args[1], &uuid, "js_register_spine_initSkeletonRenderer")) {
        return false;
    }
    return renderer == nullptr || !ox::SkeletonDataMgr::getInstance()->hasSkeletonData(uuid) ||
           ox::spine_bind::setUpFromAsset(*renderer, uuid);
}

// ---- prototype helpers ----

// The receiver's native object; helpers on an object without one do nothing.
template <typename T>
T *self(se::State &s) {
    return static_cast<T *>(s.nativeThis());
}

bool enoughArgs(se::State &s, size_t needed) {
    if (s.argList().size() < needed) {
        JSB_REPORT_ARGC(s.argList().size(), needed);
        return false;
    }
    return true;
}

// A place, count or stride of the vertex helpers: the unsigned 64-bit number script gives (null,
// NaN and text as that conversion reads them), at most 1e9 so that no place arithmetic wraps past
// an output's length check.
constexpr uint64_t MAX_VERTEX_PLACE = 1000000000;
bool sizeArg(const se::Value &v, size_t *out) {
    const uint64_t n = v.toUint64();
    if (n > MAX_VERTEX_PLACE) {
        return false;
    }
    *out = static_cast<size_t>(n);
    return true;
}

// The values a plain array output receives: those the attachment has past `start`, at most the
// longest list script hands in, however large the count script gives.
size_t plainOutputValues(const spine::VertexAttachment &attachment, size_t start, size_t count) {
    const size_t has = attachment.getWorldVerticesLength();
    return std::min({count, has > start ? has - start : size_t{0}, size_t{ox::bindgen::MAX_LIST_LENGTH}});
}

// Floats of a typed array output, when it holds at least `needed` of them.
float *typedFloats(se::Object *out, size_t needed) {
    uint8_t *data = nullptr;
    size_t length = 0;
    if (out->getTypedArrayType() != se::Object::TypedArrayType::FLOAT32 || !out->getTypedArrayData(&data, &length) ||
        length / sizeof(float) < needed) {
        return nullptr;
    }
    return reinterpret_cast<float *>(data);
}

void setXY(se::Object *obj, float x, float y) {
    obj->setProperty("x", se::Value(x));
    obj->setProperty("y", se::Value(y));
}

void resultXY(se::State &s, float x, float y) {
    se::HandleObject point(se::Object::createPlainObject());
    setXY(point.get(), x, y);
    s.result().setObject(point.get());
}

bool js_VertexAttachment_computeWorldVertices(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!enoughArgs(s, 6)) {
        return false;
    }
    const auto &args = s.argList();
    spine::Slot *slot = nullptr;
    size_t start = 0, count = 0, offset = 0, stride = 0;
    JSB_CHECK(ox::bindgen::arg(args[0], &slot) && sizeArg(args[1], &start) && sizeArg(args[3], &count) &&
                  sizeArg(args[4], &offset) && sizeArg(args[5], &stride),
              "js_VertexAttachment_computeWorldVertices", "Error processing arguments");
    auto *attachment = self<spine::VertexAttachment>(s);
    if (attachment == nullptr || slot == nullptr || !args[2].isObject() || count < 2) {
        return true;
    }
    se::Object *out = args[2].toObject();
    const size_t pairs = count / 2;
    if (out->isTypedArray()) {
        float *floats = typedFloats(out, offset + (pairs - 1) * stride + 2);
        JSB_CHECK(floats != nullptr, "js_VertexAttachment_computeWorldVertices", "The output is too short");
        attachment->computeWorldVertices(*slot, start, count, floats, offset, stride);
    } else if (out->isArray()) {
        const size_t filled = plainOutputValues(*attachment, start, count);
        spine::Vector<float> values;
        values.setSize(filled, 0);
        attachment->computeWorldVertices(*slot, start, filled, values.buffer(), 0, 2);
        for (size_t i = 0; i < filled / 2; ++i) {
            out->setArrayElement(static_cast<uint32_t>(offset + i * stride), se::Value(values[2 * i]));
            out->setArrayElement(static_cast<uint32_t>(offset + i * stride + 1), se::Value(values[2 * i + 1]));
        }
    }
    return true;
}

bool js_RegionAttachment_computeWorldVertices(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!enoughArgs(s, 4)) {
        return false;
    }
    const auto &args = s.argList();
    spine::Bone *bone = nullptr;
    size_t offset = 0, stride = 0;
    JSB_CHECK(ox::bindgen::arg(args[0], &bone) && sizeArg(args[2], &offset) && sizeArg(args[3], &stride),
              "js_RegionAttachment_computeWorldVertices", "Error processing arguments");
    auto *region = self<spine::RegionAttachment>(s);
    if (region == nullptr || bone == nullptr || !args[1].isObject()) {
        return true;
    }
    se::Object *out = args[1].toObject();
    if (out->isTypedArray()) {
        float *floats = typedFloats(out, offset + 3 * stride + 2);
        JSB_CHECK(floats != nullptr, "js_RegionAttachment_computeWorldVertices", "The output is too short");
        region->computeWorldVertices(*bone, floats, offset, stride);
    } else if (out->isArray()) {
        float values[8];
        region->computeWorldVertices(*bone, values, 0, 2);
        for (size_t i = 0; i < 4; ++i) {
            out->setArrayElement(static_cast<uint32_t>(offset + i * stride), se::Value(values[2 * i]));
            out->setArrayElement(static_cast<uint32_t>(offset + i * stride + 1), se::Value(values[2 * i + 1]));
        }
    }
    return true;
}

bool js_Skeleton_getBounds(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!enoughArgs(s, 2)) {
        return false;
    }
    const auto &args = s.argList();
    auto *skeleton = self<spine::Skeleton>(s);
    if (skeleton == nullptr || !args[0].isObject() || !args[1].isObject()) {
        return true;
    }
    float x = 0, y = 0, width = 0, height = 0;
    spine::Vector<float> vertices;
    skeleton->getBounds(x, y, width, height, vertices);
    setXY(args[0].toObject(), x, y);
    setXY(args[1].toObject(), width, height);
    if (args.size() > 2 && args[2].isObject()) {
        for (size_t i = 0; i < vertices.size(); ++i) {
            args[2].toObject()->setArrayElement(static_cast<uint32_t>(i), se::Value(vertices[i]));
        }
    }
    return true;
}

bool js_spine_Skeleton_setSkin(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.size() != 1) {
        JSB_REPORT_ARGC(args.size(), 1);
        return false;
    }
    spine::Skin *skin = nullptr;
    JSB_CHECK(ox::bindgen::arg(args[0], &skin), "js_spine_Skeleton_setSkin", "Error processing arguments");
    if (auto *skeleton = self<spine::Skeleton>(s)) {
        skeleton->setSkin(skin);
    }
    return true;
}

bool js_Skin_findAttachmentsForSlot(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!enoughArgs(s, 2)) {
        return false;
    }
    const auto &args = s.argList();
    const uint64_t slotIndex = args[0].toUint64(); // an index no slot has matches nothing
    JSB_CHECK(args[1].isObject(), "js_Skin_findAttachmentsForSlot", "Error processing arguments");
    auto *skin = self<spine::Skin>(s);
    if (skin == nullptr) {
        return true;
    }
    uint32_t next = 0;
    auto entries = skin->getAttachments();
    while (entries.hasNext()) {
        spine::Skin::AttachmentMap::Entry &entry = entries.next();
        if (entry._slotIndex != slotIndex) {
            continue;
        }
        se::Value value;
        JSB_CHECK(ox::spine_bind::retEntryCopy(value, entry), "js_Skin_findAttachmentsForSlot",
                  "Error processing arguments");
        args[1].toObject()->setArrayElement(next++, value);
    }
    return true;
}

bool js_spine_Skin_getAttachments(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!s.argList().empty()) {
        JSB_REPORT_ARGC(s.argList().size(), 0);
        return false;
    }
    auto *skin = self<spine::Skin>(s);
    if (skin == nullptr) {
        return true;
    }
    std::vector<se::Value> values;
    auto entries = skin->getAttachments();
    while (entries.hasNext()) {
        se::Value value;
        JSB_CHECK(ox::spine_bind::retEntryCopy(value, entries.next()), "js_spine_Skin_getAttachments",
                  "Error processing arguments");
        values.push_back(value);
    }
    se::HandleObject array(se::Object::createArrayObject(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        array->setArrayElement(static_cast<uint32_t>(i), values[i]);
    }
    s.result().setObject(array.get());
    return true;
}

bool pointArg(const se::Value &v, float *x, float *y) {
    if (!v.isObject()) {
        return false;
    }
    se::Value px, py;
    if (!v.toObject()->getProperty("x", &px) || !v.toObject()->getProperty("y", &py) || !px.isNumber() ||
        !py.isNumber()) {
        return false;
    }
    *x = px.toFloat();
    *y = py.toFloat();
    return true;
}

template <void (spine::Bone::*Convert)(float, float, float &, float &)>
bool boneConversion(se::State &s, const char *fn) {
    if (!enoughArgs(s, 1)) {
        return false;
    }
    float x = 0, y = 0;
    JSB_CHECK(pointArg(s.argList()[0], &x, &y), fn, "Error processing arguments");
    auto *bone = self<spine::Bone>(s);
    if (bone == nullptr) {
        return true;
    }
    float outX = 0, outY = 0;
    (bone->*Convert)(x, y, outX, outY);
    resultXY(s, outX, outY);
    return true;
}

bool js_Bone_worldToLocal(se::State &s) { // NOLINT(readability-identifier-naming)
    return boneConversion<&spine::Bone::worldToLocal>(s, "js_Bone_worldToLocal");
}

bool js_Bone_localToWorld(se::State &s) { // NOLINT(readability-identifier-naming)
    return boneConversion<&spine::Bone::localToWorld>(s, "js_Bone_localToWorld");
}

bool js_PointAttachment_computeWorldPosition(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!enoughArgs(s, 1)) {
        return false;
    }
    spine::Bone *bone = nullptr;
    JSB_CHECK(ox::bindgen::arg(s.argList()[0], &bone), "js_PointAttachment_computeWorldPosition",
              "Error processing arguments");
    auto *point = self<spine::PointAttachment>(s);
    if (point == nullptr || bone == nullptr) {
        return true;
    }
    float x = 0, y = 0;
    point->computeWorldPosition(*bone, x, y);
    resultXY(s, x, y);
    return true;
}

// Effects move the point from the origin; virtual dispatch picks the effect.
bool effectTransform(se::State &s) {
    if (!enoughArgs(s, 1)) {
        return false;
    }
    auto *effect = self<spine::VertexEffect>(s);
    if (effect == nullptr || !s.argList()[0].isObject()) {
        return true;
    }
    float x = 0, y = 0;
    effect->transform(x, y);
    setXY(s.argList()[0].toObject(), x, y);
    return true;
}
bool js_VertexEffect_transform(se::State &s) { return effectTransform(s); }      // NOLINT
bool js_SwirlVertexEffect_transform(se::State &s) { return effectTransform(s); } // NOLINT
bool js_JitterVertexEffect_transform(se::State &s) { return effectTransform(s); } // NOLINT

bool js_spine_Slot_setAttachment(se::State &s) { // NOLINT(readability-identifier-naming)
    if (!enoughArgs(s, 1)) {
        return false;
    }
    spine::Attachment *attachment = nullptr;
    JSB_CHECK(ox::bindgen::arg(s.argList()[0], &attachment), "js_spine_Slot_setAttachment",
              "Error processing arguments");
    if (auto *slot = self<spine::Slot>(s)) {
        slot->setAttachment(attachment);
    }
    return true;
}

bool js_spine_Slot_getAttachment(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *slot = self<spine::Slot>(s);
    if (slot == nullptr) return true;
    // An empty slot reads as null.
    return nativevalue_to_se(slot->getAttachment(), &s.result(), nullptr);
}

// What the Spine module's manual registrar ends with: the skeleton-data functions of the "spine"
// namespace, the unmapping of freed Spine memory and the registry's clean-up.
bool registerExtras(se::Object *global) {
    se::Value spineValue;
    if (!global->getProperty("spine", &spineValue) || !spineValue.isObject()) {
        se::HandleObject made(se::Object::createPlainObject());
        spineValue.setObject(made.get());
        global->setProperty("spine", spineValue);
    }
    se::Object *spine = spineValue.toObject();
    jsb_spine_define_spine(spine);

    // Script objects of Spine memory about to be freed lose it.
    ox::setSpineObjectDisposeCallback(ox::spine_bind::spineObjectFreed);
    se::ScriptEngine::getInstance()->addBeforeCleanupHook([] { ox::SkeletonDataMgr::destroyInstance(); });
    se::ScriptEngine::getInstance()->clearException();
    return true;
}

} // namespace ox::spine_manual
