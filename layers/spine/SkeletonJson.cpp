#include "spine/SkeletonJson.h"

#include <cstdint>
#include <cmath>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>

#include "base/JsonDocument.h"
#include "base/Log.h"
#include "spine/AttachmentLoader.h"
#include "spine/BoneData.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/ConstraintData.h"
#include "spine/EventData.h"
#include "spine/Extension.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/ReaderSupport.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"
#include "spine/JsonReader.h"

namespace spine {

namespace {


template <typename E, size_t N>
bool enumByName(std::string_view name, const std::pair<std::string_view, E> (&table)[N], E &out) {
    for (const auto &[text, e] : table) {
        if (name == text) {
            out = e;
            return true;
        }
    }
    return false;
}

constexpr std::pair<std::string_view, TransformMode> kTransformModes[] = {
    {"normal", TransformMode_Normal},
    {"onlyTranslation", TransformMode_OnlyTranslation},
    {"noRotationOrReflection", TransformMode_NoRotationOrReflection},
    {"noScale", TransformMode_NoScale},
    {"noScaleOrReflection", TransformMode_NoScaleOrReflection}};
constexpr std::pair<std::string_view, BlendMode> kBlendModes[] = {{"normal", BlendMode_Normal},
                                                                  {"additive", BlendMode_Additive},
                                                                  {"multiply", BlendMode_Multiply},
                                                                  {"screen", BlendMode_Screen}};
constexpr std::pair<std::string_view, PositionMode> kPositionModes[] = {{"fixed", PositionMode_Fixed},
                                                                        {"percent", PositionMode_Percent}};
constexpr std::pair<std::string_view, SpacingMode> kSpacingModes[] = {
    {"length", SpacingMode_Length}, {"fixed", SpacingMode_Fixed}, {"percent", SpacingMode_Percent}};
constexpr std::pair<std::string_view, RotateMode> kRotateModes[] = {
    {"tangent", RotateMode_Tangent}, {"chain", RotateMode_Chain}, {"chainScale", RotateMode_ChainScale}};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "RRGGBBAA" (or "RRGGBB" with hasAlpha false) into the colour.
bool parseColor(const String &text, Color &color, bool hasAlpha) {
    const size_t digits = hasAlpha ? 8 : 6;
    if (text.length() != digits) {
        return false;
    }
    float channels[4] = {0, 0, 0, color.a};
    for (size_t i = 0; i < digits / 2; ++i) {
        const int hi = hexDigit(text.buffer()[i * 2]), lo = hexDigit(text.buffer()[i * 2 + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    color.set(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// Skeleton JSON nests about eight deep; the parser recurses once per level, so deeper text is
// refused as it is parsed, before the recursion goes further.
constexpr unsigned kMaxNesting = 64;

} // namespace

namespace json {

bool JsonReader::getString(const Value &map, const char *key, String &out, const String &fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd() || it->value.IsNull()) {
        out = fallback;
        return true;
    }
    if (!it->value.IsString()) {
        return fail("not a string", String(key));
    }
    out = String(it->value.GetString(), static_cast<size_t>(it->value.GetStringLength()));
    return true;
}

bool JsonReader::getText(const Value &map, const char *key, Text &out) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd() || it->value.IsNull()) {
        out = Text();
        return true;
    }
    if (!it->value.IsString()) {
        return fail("not a string", String(key));
    }
    out = Text{std::string_view(it->value.GetString(), it->value.GetStringLength()), true};
    return true;
}

bool JsonReader::getFloat(const Value &map, const char *key, float &out, float fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd()) {
        out = fallback;
        return true;
    }
    if (!it->value.IsNumber()) {
        return fail("not a number", String(key));
    }
    out = static_cast<float>(it->value.GetDouble());
    return true;
}

bool JsonReader::getBool(const Value &map, const char *key, bool &out, bool fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd()) {
        out = fallback;
        return true;
    }
    if (!it->value.IsBool()) {
        return fail("not a boolean", String(key));
    }
    out = it->value.GetBool();
    return true;
}

bool JsonReader::getInt(const Value &map, const char *key, int &out, int fallback) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd()) {
        out = fallback;
        return true;
    }
    if (!it->value.IsInt()) {
        return fail("not an integer", String(key));
    }
    out = it->value.GetInt();
    return true;
}

bool JsonReader::getSize(const Value &map, const char *key, size_t &out, size_t fallback, size_t limit) {
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd()) {
        out = fallback;
        return true;
    }
    if (!it->value.IsUint() || it->value.GetUint() > limit) {
        return fail("count out of range", String(key));
    }
    out = it->value.GetUint();
    return true;
}

bool JsonReader::getColor(const Value &map, const char *key, Color &color, bool hasAlpha, bool *present) {
    String text;
    if (!getString(map, key, text)) {
        return false;
    }
    if (present != nullptr) {
        *present = !text.isNull();
    }
    if (text.isNull()) {
        return true;
    }
    return parseColor(text, color, hasAlpha) || fail("bad colour", text);
}

const Value *JsonReader::getArray(const Value &map, const char *key) {
    static const Value empty(rapidjson::kArrayType);
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd()) {
        return &empty;
    }
    if (!it->value.IsArray()) {
        fail("not an array", String(key));
        return nullptr;
    }
    return &it->value;
}

const Value *JsonReader::getObject(const Value &map, const char *key) {
    static const Value empty(rapidjson::kObjectType);
    const auto it = map.FindMember(key);
    if (it == map.MemberEnd()) {
        return &empty;
    }
    if (!it->value.IsObject()) {
        fail("not an object", String(key));
        return nullptr;
    }
    return &it->value;
}

bool JsonReader::getFloats(const Value &map, const char *key, Vector<float> &out) {
    const Value *array = getArray(map, key);
    if (array == nullptr) {
        return false;
    }
    out.ensureCapacity(array->Size());
    for (const Value &v : array->GetArray()) {
        if (!v.IsNumber()) {
            return fail("not a number in", String(key));
        }
        out.add(static_cast<float>(v.GetDouble()));
    }
    return true;
}

bool JsonReader::getShorts(const Value &map, const char *key, Vector<unsigned short> &out) {
    const Value *array = getArray(map, key);
    if (array == nullptr) {
        return false;
    }
    out.ensureCapacity(array->Size());
    for (const Value &v : array->GetArray()) {
        if (!v.IsUint() || v.GetUint() > 65535) {
            return fail("index out of range in", String(key));
        }
        out.add(static_cast<unsigned short>(v.GetUint()));
    }
    return true;
}

template <typename E, size_t N>
bool JsonReader::getEnum(const Value &map, const char *key, const std::pair<std::string_view, E> (&table)[N], E &out,
                         E fallback) {
    Text name;
    if (!getText(map, key, name)) {
        return false;
    }
    if (!name.present) {
        out = fallback;
        return true;
    }
    return enumByName(name.text, table, out) || fail("unknown value", name.copy());
}

bool JsonReader::readSkeleton(const Value &root) {
    const Value *skeleton = getObject(root, "skeleton");
    if (skeleton == nullptr) {
        return false;
    }
    String hash, version, images, audio;
    float x, y, width, height, fps;
    if (!getString(*skeleton, "hash", hash) || !getString(*skeleton, "spine", version) ||
        !getFloat(*skeleton, "x", x, 0) || !getFloat(*skeleton, "y", y, 0) ||
        !getFloat(*skeleton, "width", width, 0) || !getFloat(*skeleton, "height", height, 0) ||
        !getFloat(*skeleton, "fps", fps, 0) || !getString(*skeleton, "images", images) ||
        !getString(*skeleton, "audio", audio)) {
        return false;
    }
    if (!version.isEmpty() && view(version).substr(0, 3) != "3.8") {
        return fail("unsupported Spine version", version);
    }
    _data->setHash(hash);
    _data->setVersion(version);
    _data->setX(x);
    _data->setY(y);
    _data->setWidth(width);
    _data->setHeight(height);
    _data->setFps(fps);
    _data->setImagesPath(images);
    _data->setAudioPath(audio);
    return true;
}

bool JsonReader::readBones(const Value &root) {
    const Value *bones = getArray(root, "bones");
    if (bones == nullptr) {
        return false;
    }
    for (const Value &map : bones->GetArray()) {
        if (!map.IsObject()) {
            return fail("not an object", String("bones"));
        }
        String name;
        Text parentName;
        if (!getString(map, "name", name) || !getText(map, "parent", parentName)) {
            return false;
        }
        if (name.isNull()) {
            return fail("bone without a name", String("bones"));
        }
        // Only bones already read can be parents: the list is parent-first and acyclic.
        BoneData *parent = nullptr;
        if (parentName.present && (parent = findBone(parentName)) == nullptr) {
            return fail("Parent bone not found", parentName.copy());
        }
        auto *bone = new (__FILE__, __LINE__) BoneData(static_cast<int>(_data->getBones().size()), name, parent);
        _data->getBones().add(bone);
        float length, x, y, rotation, scaleX, scaleY, shearX, shearY;
        TransformMode mode{};
        bool skinRequired;
        Color color;
        if (!getFloat(map, "length", length, 0) || !getFloat(map, "x", x, 0) || !getFloat(map, "y", y, 0) ||
            !getFloat(map, "rotation", rotation, 0) || !getFloat(map, "scaleX", scaleX, 1) ||
            !getFloat(map, "scaleY", scaleY, 1) || !getFloat(map, "shearX", shearX, 0) ||
            !getFloat(map, "shearY", shearY, 0) ||
            !getEnum(map, "transform", kTransformModes, mode, TransformMode_Normal) ||
            !getBool(map, "skin", skinRequired, false) || !getColor(map, "color", color, true)) {
            return false;
        }
        bone->setLength(length * _scale);
        bone->setX(x * _scale);
        bone->setY(y * _scale);
        bone->setRotation(rotation);
        bone->setScaleX(scaleX);
        bone->setScaleY(scaleY);
        bone->setShearX(shearX);
        bone->setShearY(shearY);
        bone->setTransformMode(mode);
        bone->setSkinRequired(skinRequired);
    }
    return true;
}

bool JsonReader::readSlots(const Value &root) {
    const Value *slots = getArray(root, "slots");
    if (slots == nullptr) {
        return false;
    }
    if (slots->Size() > Skin::MaxSlotIndex + 1) {
        return fail("too many slots", String("slots"));
    }
    for (const Value &map : slots->GetArray()) {
        if (!map.IsObject()) {
            return fail("not an object", String("slots"));
        }
        String name, attachment;
        Text boneName;
        if (!getString(map, "name", name) || !getText(map, "bone", boneName) ||
            !getString(map, "attachment", attachment)) {
            return false;
        }
        if (name.isNull()) {
            return fail("slot without a name", String("slots"));
        }
        BoneData *bone = findBone(boneName);
        if (bone == nullptr) {
            return fail("Slot bone not found", boneName.copy());
        }
        auto *slot = new (__FILE__, __LINE__) SlotData(static_cast<int>(_data->getSlots().size()), name, *bone);
        _data->getSlots().add(slot);
        bool hasDark = false;
        BlendMode blend{};
        if (!getColor(map, "color", slot->getColor(), true) ||
            !getColor(map, "dark", slot->getDarkColor(), false, &hasDark) ||
            !getEnum(map, "blend", kBlendModes, blend, BlendMode_Normal)) {
            return false;
        }
        if (hasDark) {
            slot->getDarkColor().a = 1;
        }
        slot->setHasDarkColor(hasDark);
        slot->setAttachmentName(attachment);
        slot->setBlendMode(blend);
    }
    return true;
}

bool JsonReader::readConstraintBase(const Value &map, ConstraintData &data) {
    size_t order;
    bool skinRequired;
    if (!getSize(map, "order", order, 0, 0x7fffffff) || !getBool(map, "skin", skinRequired, false)) {
        return false;
    }
    data.setOrder(order);
    data.setSkinRequired(skinRequired);
    return true;
}

bool JsonReader::readConstraintBones(const Value &map, Vector<BoneData *> &bones) {
    const Value *names = getArray(map, "bones");
    if (names == nullptr) {
        return false;
    }
    for (const Value &n : names->GetArray()) {
        if (!n.IsString()) {
            return fail("not a string", String("bones"));
        }
        const std::string_view name(n.GetString(), n.GetStringLength());
        BoneData *bone = findBone(name);
        if (bone == nullptr) {
            return fail("Constraint bone not found", String(name.data(), name.size()));
        }
        bones.add(bone);
    }
    return true;
}

// Every constraint entry starts with its name; this gives it or fails.
#define SPINE_CONSTRAINT_NAME(map, list, Type, out)                                                     \
    if (!(map).IsObject()) {                                                                           \
        return fail("not an object", String(list));                                                    \
    }                                                                                                  \
    String out##Name;                                                                                  \
    if (!getString(map, "name", out##Name)) {                                                          \
        return false;                                                                                  \
    }                                                                                                  \
    if (out##Name.isNull()) {                                                                          \
        return fail("constraint without a name", String(list));                                      \
    }                                                                                                  \
    auto *out = new (__FILE__, __LINE__) Type(out##Name);

bool JsonReader::readIk(const Value &root) {
    const Value *list = getArray(root, "ik");
    if (list == nullptr) {
        return false;
    }
    for (const Value &map : list->GetArray()) {
        SPINE_CONSTRAINT_NAME(map, "ik", IkConstraintData, data)
        _data->getIkConstraints().add(data);
        String target;
        float mix, softness;
        bool bendPositive, compress, stretch, uniform;
        if (!readConstraintBase(map, *data) || !readConstraintBones(map, data->getBones()) ||
            !getString(map, "target", target) || !getFloat(map, "mix", mix, 1) ||
            !getFloat(map, "softness", softness, 0) || !getBool(map, "bendPositive", bendPositive, true) ||
            !getBool(map, "compress", compress, false) || !getBool(map, "stretch", stretch, false) ||
            !getBool(map, "uniform", uniform, false)) {
            return false;
        }
        if (data->getBones().size() == 0 || data->getBones().size() > 2) {
            return fail("IK constraint needs one or two bones", data->getName());
        }
        data->setTarget(findBone(target));
        if (data->getTarget() == nullptr) {
            return fail("IK target bone not found", target);
        }
        data->setMix(mix);
        data->setSoftness(softness * _scale);
        data->setBendDirection(bendPositive ? 1 : -1);
        data->setCompress(compress);
        data->setStretch(stretch);
        data->setUniform(uniform);
    }
    return true;
}

bool JsonReader::readTransform(const Value &root) {
    const Value *list = getArray(root, "transform");
    if (list == nullptr) {
        return false;
    }
    for (const Value &map : list->GetArray()) {
        SPINE_CONSTRAINT_NAME(map, "transform", TransformConstraintData, data)
        _data->getTransformConstraints().add(data);
        String target;
        float rotation, x, y, scaleX, scaleY, shearY, rotateMix, translateMix, scaleMix, shearMix;
        bool local, relative;
        if (!readConstraintBase(map, *data) || !readConstraintBones(map, data->getBones()) ||
            !getString(map, "target", target) || !getBool(map, "local", local, false) ||
            !getBool(map, "relative", relative, false) || !getFloat(map, "rotation", rotation, 0) ||
            !getFloat(map, "x", x, 0) || !getFloat(map, "y", y, 0) || !getFloat(map, "scaleX", scaleX, 0) ||
            !getFloat(map, "scaleY", scaleY, 0) || !getFloat(map, "shearY", shearY, 0) ||
            !getFloat(map, "rotateMix", rotateMix, 1) || !getFloat(map, "translateMix", translateMix, 1) ||
            !getFloat(map, "scaleMix", scaleMix, 1) || !getFloat(map, "shearMix", shearMix, 1)) {
            return false;
        }
        data->setTarget(findBone(target));
        if (data->getTarget() == nullptr) {
            return fail("Transform constraint target bone not found", target);
        }
        data->setLocal(local);
        data->setRelative(relative);
        data->setOffsetRotation(rotation);
        data->setOffsetX(x * _scale);
        data->setOffsetY(y * _scale);
        data->setOffsetScaleX(scaleX);
        data->setOffsetScaleY(scaleY);
        data->setOffsetShearY(shearY);
        data->setRotateMix(rotateMix);
        data->setTranslateMix(translateMix);
        data->setScaleMix(scaleMix);
        data->setShearMix(shearMix);
    }
    return true;
}

bool JsonReader::readPath(const Value &root) {
    const Value *list = getArray(root, "path");
    if (list == nullptr) {
        return false;
    }
    for (const Value &map : list->GetArray()) {
        SPINE_CONSTRAINT_NAME(map, "path", PathConstraintData, data)
        _data->getPathConstraints().add(data);
        String target;
        PositionMode positionMode{};
        SpacingMode spacingMode{};
        RotateMode rotateMode{};
        float rotation, position, spacing, rotateMix, translateMix;
        if (!readConstraintBase(map, *data) || !readConstraintBones(map, data->getBones()) ||
            !getString(map, "target", target) ||
            !getEnum(map, "positionMode", kPositionModes, positionMode, PositionMode_Percent) ||
            !getEnum(map, "spacingMode", kSpacingModes, spacingMode, SpacingMode_Length) ||
            !getEnum(map, "rotateMode", kRotateModes, rotateMode, RotateMode_Tangent) ||
            !getFloat(map, "rotation", rotation, 0) || !getFloat(map, "position", position, 0) ||
            !getFloat(map, "spacing", spacing, 0) || !getFloat(map, "rotateMix", rotateMix, 1) ||
            !getFloat(map, "translateMix", translateMix, 1)) {
            return false;
        }
        data->setTarget(_data->findSlot(target));
        if (data->getTarget() == nullptr) {
            return fail("Path target slot not found", target);
        }
        data->setPositionMode(positionMode);
        data->setSpacingMode(spacingMode);
        data->setRotateMode(rotateMode);
        data->setOffsetRotation(rotation);
        data->setPosition(positionMode == PositionMode_Fixed ? position * _scale : position);
        data->setSpacing(spacingMode == SpacingMode_Length || spacingMode == SpacingMode_Fixed ? spacing * _scale
                                                                                              : spacing);
        data->setRotateMix(rotateMix);
        data->setTranslateMix(translateMix);
    }
    return true;
}

#undef SPINE_CONSTRAINT_NAME

bool JsonReader::readSkins(const Value &root) {
    const Value *skins = getArray(root, "skins");
    if (skins == nullptr) {
        return false;
    }
    for (const Value &map : skins->GetArray()) {
        if (!readSkin(map)) {
            return false;
        }
    }
    return reader::resolveLinkedMeshes(*_data, _linkedMeshes, _error);
}

bool JsonReader::readSkinReferences(const Value &map, Skin &skin) {
    if (!readConstraintBones(map, skin.getBones())) {
        return false;
    }
    struct Kind {
        const char *key;
        ConstraintData *(*find)(SkeletonData &, const String &);
    };
    static const Kind kinds[] = {
        {"ik", [](SkeletonData &d, const String &n) -> ConstraintData * { return d.findIkConstraint(n); }},
        {"transform", [](SkeletonData &d, const String &n) -> ConstraintData * { return d.findTransformConstraint(n); }},
        {"path", [](SkeletonData &d, const String &n) -> ConstraintData * { return d.findPathConstraint(n); }}};
    for (const Kind &kind : kinds) {
        const Value *names = getArray(map, kind.key);
        if (names == nullptr) {
            return false;
        }
        for (const Value &n : names->GetArray()) {
            if (!n.IsString()) {
                return fail("not a string", String(kind.key));
            }
            const String name(n.GetString(), static_cast<size_t>(n.GetStringLength()));
            ConstraintData *constraint = kind.find(*_data, name);
            if (constraint == nullptr) {
                return fail("Skin constraint not found", name);
            }
            skin.getConstraints().add(constraint);
        }
    }
    return true;
}

bool JsonReader::readSkin(const Value &map) {
    if (!map.IsObject()) {
        return fail("not an object", String("skins"));
    }
    String name;
    if (!getString(map, "name", name)) {
        return false;
    }
    if (name.isNull()) {
        return fail("skin without a name", String("skins"));
    }
    auto *skin = new (__FILE__, __LINE__) Skin(name);
    _data->getSkins().add(skin);
    if (view(name) == "default") {
        _data->setDefaultSkin(skin);
    }
    if (!readSkinReferences(map, *skin)) {
        return false;
    }
    const Value *slots = getObject(map, "attachments");
    if (slots == nullptr) {
        return false;
    }
    for (const auto &slotEntry : slots->GetObject()) {
        const std::string_view slotName(slotEntry.name.GetString(), slotEntry.name.GetStringLength());
        const int slotIndex = findSlotIndex(slotName);
        if (slotIndex < 0) {
            return fail("Skin slot not found", String(slotName.data(), slotName.size()));
        }
        if (!slotEntry.value.IsObject()) {
            return fail("not an object", String(slotName.data(), slotName.size()));
        }
        for (const auto &entry : slotEntry.value.GetObject()) {
            const String entryName(entry.name.GetString(), static_cast<size_t>(entry.name.GetStringLength()));
            if (!entry.value.IsObject()) {
                return fail("not an object", entryName);
            }
            if (!readAttachment(entry.value, *skin, static_cast<size_t>(slotIndex), entryName)) {
                return false;
            }
        }
    }
    return true;
}

bool JsonReader::readAttachment(const Value &map, Skin &skin, size_t slotIndex, const String &entryName) {
    // A second entry would replace the first while linked meshes may still name it.
    if (skin.getAttachment(slotIndex, entryName) != nullptr) {
        return fail("Duplicate skin attachment", entryName);
    }
    // Most attachments are named by their entry: copy a name only when the file gives one.
    Text own;
    if (!getText(map, "name", own)) {
        return false;
    }
    const String nameCopy = own.copy();
    Attachment *attachment = newAttachment(map, skin, slotIndex, own.present ? nameCopy : entryName);
    if (attachment == nullptr) {
        return false;
    }
    // The skin owns it from here, also when a later check fails.
    skin.setAttachment(slotIndex, entryName, attachment);
    return true;
}

Attachment *JsonReader::newAttachment(const Value &map, Skin &skin, size_t slotIndex, const String &name) {
    Text type, ownPath;
    if (!getText(map, "type", type) || !getText(map, "path", ownPath)) {
        return nullptr;
    }
    const String pathCopy = ownPath.copy();
    const String &path = ownPath.present ? pathCopy : name;
    Attachment *attachment = nullptr;
    if (!type.present || is(type, "region")) {
        attachment = readRegion(map, skin, name, path);
    } else if (is(type, "mesh") || is(type, "linkedmesh")) {
        attachment = readMesh(map, skin, slotIndex, name, path);
    } else if (is(type, "boundingbox")) {
        attachment = readShape(map, skin, name, reader::Shape::BoundingBox);
    } else if (is(type, "clipping")) {
        attachment = readShape(map, skin, name, reader::Shape::Clipping);
    } else if (is(type, "path")) {
        attachment = readShape(map, skin, name, reader::Shape::Path);
    } else if (is(type, "point")) {
        attachment = readPoint(map, skin, name);
    } else {
        fail("Unknown attachment type", type.copy());
    }
    if (attachment != nullptr) {
        _loader->configureAttachment(attachment);
    }
    return attachment;
}

Attachment *JsonReader::readRegion(const Value &map, Skin &skin, const String &name, const String &path) {
    reader::RegionFields fields;
    fields.path = path;
    if (!getFloat(map, "x", fields.x, 0) || !getFloat(map, "y", fields.y, 0) ||
        !getFloat(map, "scaleX", fields.scaleX, 1) || !getFloat(map, "scaleY", fields.scaleY, 1) ||
        !getFloat(map, "rotation", fields.rotation, 0) || !getFloat(map, "width", fields.width, 32) ||
        !getFloat(map, "height", fields.height, 32) ||
        !getColor(map, "color", fields.color.color, true, &fields.color.present)) {
        return nullptr;
    }
    return reader::newRegion(site(skin, 0, "Region not found"), name, fields);
}

Attachment *JsonReader::readMesh(const Value &map, Skin &skin, size_t slotIndex, const String &name,
                                 const String &path) {
    reader::MeshFields fields;
    fields.path = path;
    fields.hasSize = true;
    if (!getColor(map, "color", fields.color.color, true, &fields.color.present) ||
        !getFloat(map, "width", fields.width, 32) || !getFloat(map, "height", fields.height, 32) ||
        !getString(map, "parent", fields.parent) || !getString(map, "skin", fields.skin)) {
        return nullptr;
    }
    fields.linked = !fields.parent.isNull();
    if (fields.linked) {
        if (!getBool(map, "deform", fields.inheritDeform, true)) {
            return nullptr;
        }
    } else {
        if (!getFloats(map, "uvs", fields.uvs) || !getFloats(map, "vertices", fields.vertices) ||
            !getShorts(map, "triangles", fields.triangles) ||
            !getSize(map, "hull", fields.hull, 0, reader::MaxMeshVertices) || !getShorts(map, "edges", fields.edges)) {
            return nullptr;
        }
        fields.vertexCount = fields.uvs.size() / 2;
        if (fields.uvs.size() % 2 != 0 || fields.vertexCount > reader::MaxMeshVertices) {
            fail("bad mesh uvs", name);
            return nullptr;
        }
    }
    return reader::newMesh(site(skin, slotIndex, "Mesh region not found"), name, fields, _linkedMeshes);
}

Attachment *JsonReader::readShape(const Value &map, Skin &skin, const String &name, reader::Shape shape) {
    reader::ShapeFields fields;
    fields.shape = shape;
    if (!getSize(map, "vertexCount", fields.vertexCount, 0, reader::MaxMeshVertices) ||
        !getFloats(map, "vertices", fields.vertices) ||
        !getColor(map, "color", fields.color.color, true, &fields.color.present)) {
        return nullptr;
    }
    if (shape == reader::Shape::Clipping) {
        String end;
        if (!getString(map, "end", end)) {
            return nullptr;
        }
        fields.endSlot = end.isNull() ? nullptr : _data->findSlot(end);
        if (!end.isNull() && fields.endSlot == nullptr) {
            fail("Clipping end slot not found", end);
            return nullptr;
        }
    } else if (shape == reader::Shape::Path) {
        if (!getBool(map, "closed", fields.closed, false) || !getBool(map, "constantSpeed", fields.constantSpeed, true) ||
            !getFloats(map, "lengths", fields.lengths)) {
            return nullptr;
        }
    }
    return reader::newShape(site(skin, 0, "the attachment loader declined"), name, fields);
}

Attachment *JsonReader::readPoint(const Value &map, Skin &skin, const String &name) {
    reader::PointFields fields;
    if (!getFloat(map, "x", fields.x, 0) || !getFloat(map, "y", fields.y, 0) ||
        !getFloat(map, "rotation", fields.rotation, 0) ||
        !getColor(map, "color", fields.color.color, true, &fields.color.present)) {
        return nullptr;
    }
    return reader::newPoint(site(skin, 0, "the attachment loader declined"), name, fields);
}

bool JsonReader::readEvents(const Value &root) {
    const Value *events = getObject(root, "events");
    if (events == nullptr) {
        return false;
    }
    for (const auto &entry : events->GetObject()) {
        const String name(entry.name.GetString(), static_cast<size_t>(entry.name.GetStringLength()));
        if (!entry.value.IsObject()) {
            return fail("not an object", name);
        }
        const Value &map = entry.value;
        auto *event = new (__FILE__, __LINE__) EventData(name);
        _data->getEvents().add(event);
        int intValue;
        float floatValue, volume, balance;
        String stringValue, audio;
        if (!getInt(map, "int", intValue, 0) || !getFloat(map, "float", floatValue, 0) ||
            !getString(map, "string", stringValue, String("")) || !getString(map, "audio", audio) ||
            !getFloat(map, "volume", volume, 1) || !getFloat(map, "balance", balance, 0)) {
            return false;
        }
        event->setIntValue(intValue);
        event->setFloatValue(floatValue);
        event->setStringValue(stringValue);
        event->setAudioPath(audio);
        if (!audio.isNull()) {
            event->setVolume(volume);
            event->setBalance(balance);
        }
    }
    return true;
}

SkeletonData *JsonReader::read(const char *json, size_t length) {
    // Allocators handed in, so that RapidJSON makes none of its own outside the extension.
    ExtensionAllocator base, stackBase, readerBase;
    rapidjson::MemoryPoolAllocator<ExtensionAllocator> pool(64 * 1024, &base);
    Document document(&pool, 1024, &stackBase);
    ox::json::NestingLimit<Document> limit(document, kMaxNesting);
    rapidjson::ParseResult result;
    auto parse = [&](Document &) {
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ExtensionAllocator> reader(&readerBase);
        rapidjson::MemoryStream bytes(json, length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
        result = reader.Parse<rapidjson::kParseDefaultFlags>(input, limit);
        return !result.IsError();
    };
    document.Populate(parse);
    if (limit.tooDeep()) {
        fail(String("JSON nests too deep"));
        return nullptr;
    }
    if (result.IsError()) {
        String message("JSON parse error: ");
        message += rapidjson::GetParseError_En(result.Code());
        fail(message);
        return nullptr;
    }
    if (!document.IsObject()) {
        fail(String("JSON root is not an object"));
        return nullptr;
    }
    _data = new (__FILE__, __LINE__) SkeletonData();
    const bool ok = readSkeleton(document) && readBones(document) && readSlots(document) && readIk(document) &&
                    readTransform(document) && readPath(document) && readSkins(document) && readEvents(document) &&
                    readAnimations(document);
    return reader::finishRead(ok, _data, _error);
}

} // namespace json

SkeletonData *SkeletonJson::readSkeletonDataFile(const String &path) {
    int length = 0;
    char *json = readFile(path, length);
    if (json == nullptr) {
        return nullptr;
    }
    SkeletonData *data = readSkeletonData(json, static_cast<size_t>(length));
    SpineExtension::free(json, __FILE__, __LINE__);
    return data;
}

SkeletonData *SkeletonJson::readSkeletonData(const char *json) {
    return readSkeletonData(json, json == nullptr ? 0 : std::strlen(json));
}

SkeletonData *SkeletonJson::readSkeletonData(const char *json, size_t length) {
    _error.clear();
    if (json == nullptr || _attachmentLoader == nullptr) {
        _error = json == nullptr ? "no JSON text" : "no attachment loader";
        return nullptr;
    }
    SkeletonData *data = json::JsonReader(_attachmentLoader, _scale, _error).read(json, length);
    if (data == nullptr) {
        OX_LOGE("spine: skeleton JSON refused: %s", _error.buffer());
    }
    return data;
}

} // namespace spine
