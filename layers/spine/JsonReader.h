#pragma once

// The JSON skeleton reader shared by the files that read the setup data and the animations.
// Internal to the runtime: only its own sources include it.
#include <string_view>
#include <utility>

#include <rapidjson/document.h>

#include "spine/Extension.h"
#include "spine/NameIndex.h"
#include "spine/AttachmentFields.h"
#include "spine/ReaderSupport.h"
#include "spine/SkeletonData.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Animation;
class Attachment;
class AttachmentLoader;
class BoneData;
class Color;
class ConstraintData;
class CurveTimeline;
class Skin;
class Timeline;

namespace json {

// RapidJSON's buffers also come from the extension.
class ExtensionAllocator {
public:
    static const bool kNeedFree = true;
    void *Malloc(size_t size) { return size == 0 ? nullptr : SpineExtension::alloc<char>(size, __FILE__, __LINE__); }
    void *Realloc(void *old, size_t, size_t size) {
        if (size == 0) {
            Free(old);
            return nullptr;
        }
        return SpineExtension::realloc(static_cast<char *>(old), size, __FILE__, __LINE__);
    }
    static void Free(void *p) { SpineExtension::free(p, __FILE__, __LINE__); }
    bool operator==(const ExtensionAllocator &) const { return true; }
    bool operator!=(const ExtensionAllocator &) const { return false; }
};

using Document = rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<ExtensionAllocator>,
                                            ExtensionAllocator>;
using Value = Document::ValueType;

// A string of the document, not copied; `present` is false for an absent or null value.
struct Text {
    std::string_view text;
    bool present{false};
    String copy() const { return present ? String(text.data(), text.size()) : String(); }
};

inline bool is(const Text &text, std::string_view name) { return text.present && text.text == name; }

class JsonReader {
public:
    JsonReader(AttachmentLoader *loader, float scale, String &error) : _loader(loader), _scale(scale), _error(error) {}

    SkeletonData *read(const char *json, size_t length);

private:
    bool fail(const String &message) {
        if (_error.isEmpty()) {
            _error = message;
        }
        return false;
    }
    bool fail(const char *what, const String &name) { return fail(reader::describe(what, name)); }

    // Field access: absent gives the default; a present value of the wrong kind fails the read.
    bool getString(const Value &map, const char *key, String &out, const String &fallback = String());
    bool getText(const Value &map, const char *key, Text &out);
    bool getFloat(const Value &map, const char *key, float &out, float fallback);
    bool getBool(const Value &map, const char *key, bool &out, bool fallback);
    bool getInt(const Value &map, const char *key, int &out, int fallback);
    bool getSize(const Value &map, const char *key, size_t &out, size_t fallback, size_t limit);
    bool getColor(const Value &map, const char *key, Color &color, bool hasAlpha, bool *present = nullptr);
    bool getFloats(const Value &map, const char *key, Vector<float> &out);
    bool getShorts(const Value &map, const char *key, Vector<unsigned short> &out);
    const Value *getArray(const Value &map, const char *key);
    const Value *getObject(const Value &map, const char *key);
    template <typename E, size_t N>
    bool getEnum(const Value &map, const char *key, const std::pair<std::string_view, E> (&table)[N], E &out,
                 E fallback);

    bool readSkeleton(const Value &root);
    bool readBones(const Value &root);
    bool readSlots(const Value &root);
    bool readConstraintBase(const Value &map, ConstraintData &data);
    bool readConstraintBones(const Value &map, Vector<BoneData *> &bones);
    bool readIk(const Value &root);
    bool readTransform(const Value &root);
    bool readPath(const Value &root);
    bool readSkins(const Value &root);
    bool readSkin(const Value &map);
    bool readSkinReferences(const Value &map, Skin &skin);
    bool readAttachment(const Value &map, Skin &skin, size_t slotIndex, const String &entryName);
    // An attachment: its kind's fields read from the map, then made as both readers make them.
    Attachment *newAttachment(const Value &map, Skin &skin, size_t slotIndex, const String &name);
    Attachment *readRegion(const Value &map, Skin &skin, const String &name, const String &path);
    Attachment *readMesh(const Value &map, Skin &skin, size_t slotIndex, const String &name, const String &path);
    Attachment *readShape(const Value &map, Skin &skin, const String &name, reader::Shape shape);
    Attachment *readPoint(const Value &map, Skin &skin, const String &name);
    reader::AttachmentSite site(Skin &skin, size_t slotIndex, const char *declined) {
        return {*_loader, skin, slotIndex, _data->getBones().size(), _scale, declined, _error};
    }
    bool readEvents(const Value &root);

    // Animations (SkeletonJsonAnimations.cpp). Timelines made so far are held by `Made`.
    struct Made;
    bool readAnimations(const Value &root);
    bool readAnimation(const Value &map, const String &name);
    bool readSlotTimelines(const Value &map, Made &made);
    bool readBoneTimelines(const Value &map, Made &made);
    bool readConstraintTimelines(const Value &map, Made &made);
    bool readPathTimelines(const Value &map, Made &made);
    bool readDeformTimelines(const Value &map, Made &made);
    bool readDrawOrderTimeline(const Value &map, Made &made);
    bool readEventTimeline(const Value &map, Made &made);
    bool readCurve(const Value &key, CurveTimeline &timeline, size_t frameIndex);
    template <typename SetKey>
    bool readKeys(const Value &keys, const char *what, Made &made, Timeline *timeline, CurveTimeline *curves,
                  SetKey setKey);

    AttachmentLoader *_loader;
    float _scale;
    String &_error;
    BoneData *findBone(std::string_view name) {
        const int i = _boneIndex.find(_data->getBones(), name);
        return i < 0 ? nullptr : _data->getBones()[static_cast<size_t>(i)];
    }
    BoneData *findBone(const Text &name) { return name.present ? findBone(name.text) : nullptr; }
    BoneData *findBone(const String &name) { return name.isNull() ? nullptr : findBone(view(name)); }
    int findSlotIndex(std::string_view name) { return _slotIndex.find(_data->getSlots(), name); }

    SkeletonData *_data{nullptr};
    Vector<reader::LinkedMesh> _linkedMeshes;
    NameIndex _boneIndex;
    NameIndex _slotIndex;
};

} // namespace json
} // namespace spine
