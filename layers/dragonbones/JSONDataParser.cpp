#include "layers/dragonbones/JSONDataParser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/ExportTree.h"
#include "layers/dragonbones/JSONAnimationParser.h"
#include "layers/dragonbones/JsonReader.h"
#include "layers/dragonbones/TimelineRecords.h"
#include "layers/dragonbones/VertexRecords.h"
#include "base/Log.h"

namespace dragonBones {
namespace {

using json::Value;

// The slot reads counts and indices as signed 16-bit entries and float offsets as unsigned ones.
constexpr int kMaxIntEntry = INT16_MAX;
constexpr std::size_t kMaxFloatOffset = kMaxFloatsPerRecord;

float toRadian(float degrees) { return degrees * (3.1415927F / 180.0F); }

// The format versions this reader knows; a longer version ("5.5.0") counts as its first two numbers.
bool isKnownVersion(const std::string &version) {
    for (const char *known : {"4.0", "4.5", "5.0", "5.5", "5.6"}) {
        if (version.compare(0, 3, known) == 0 && (version.size() == 3 || version[3] == '.')) {
            return true;
        }
    }
    return false;
}

struct NamedValue {
    const char *name;
    int value;
};

int lookup(const std::string &name, const std::vector<NamedValue> &table, int fallback) {
    for (const NamedValue &entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return fallback;
}

const std::vector<NamedValue> kBlendModes{
    {"normal", 0}, {"add", 1},    {"alpha", 2},     {"darken", 3},   {"difference", 4},
    {"erase", 5},  {"hardlight", 6}, {"invert", 7}, {"layer", 8},    {"lighten", 9},
    {"multiply", 10}, {"overlay", 11}, {"screen", 12}, {"subtract", 13},
};
const std::vector<NamedValue> kArmatureTypes{{"Armature", 0}, {"MovieClip", 1}, {"Stage", 2}};

// Reads one export into a DragonBonesData; any failure returns the whole tree to its pools.
// A binary export's data arrives with its packed arrays loaded: its meshes and polygons then
// name their records there by "offset" instead of listing their numbers.
class DataReader {
public:
    DataReader(float scale, DragonBonesData *loaded) : _scale(scale), _data(loaded) {
        if (loaded != nullptr) {
            _records.emplace(*loaded);
            _timelineRecords.emplace(*loaded, scale);
        }
    }

    DragonBonesData *parse(const Value &root) {
        if (_data == nullptr) {
            _data = BaseObject::borrowObject<DragonBonesData>();
        }
        if (!parseRoot(root) || _read.failed()) {
            _data->returnToPool();
            return nullptr;
        }
        return _data;
    }

private:
    struct PendingShare {
        MeshDisplayData *mesh;
        std::string target;
    };

    bool parseRoot(const Value &root) {
        _data->version = _read.string(root, "version");
        const std::string compatible = _read.string(root, "compatibleVersion");
        if (!isKnownVersion(_data->version) && !isKnownVersion(compatible)) {
            return _read.fail("the version is none of 4.0, 4.5, 5.0, 5.5 and 5.6");
        }
        _data->name = _read.string(root, "name");
        _data->frameRate = static_cast<unsigned>(_read.integer(root, "frameRate", 24, 1, INT_MAX));
        if (const Value *list = _read.array(root, "armature")) {
            for (const Value &item : list->GetArray()) {
                if (!parseArmature(item)) {
                    return false;
                }
            }
        }
        return !_read.failed();
    }

    bool parseArmature(const Value &raw) {
        if (!raw.IsObject()) {
            return _read.fail("an armature is not an object");
        }
        auto *armature = BaseObject::borrowObject<ArmatureData>();
        armature->name = _read.string(raw, "name");
        if (!_data->addArmature(armature)) {
            armature->returnToPool();
            return _read.fail("an armature name is listed twice");
        }
        _armature = armature;
        _rawBones.clear();
        _shares.clear();
        armature->type = static_cast<ArmatureType>(lookup(_read.string(raw, "type", "Armature"), kArmatureTypes, 0));
        armature->frameRate = static_cast<unsigned>(_read.integer(raw, "frameRate", static_cast<int>(_data->frameRate), 1, INT_MAX));
        armature->scale = _scale;
        if (const Value *aabb = _read.object(raw, "aabb")) {
            armature->aabb = {_read.number(*aabb, "x", 0.0F) * _scale, _read.number(*aabb, "y", 0.0F) * _scale,
                              _read.number(*aabb, "width", 0.0F) * _scale, _read.number(*aabb, "height", 0.0F) * _scale};
        }
        return parseBones(raw) && parseConstraints(raw) && sortBones() && setRecordBones() && parseSlots(raw) &&
               parseSkins(raw) && resolveShares() && (!_timelineRecords || _timelineRecords->takeActions(_read, raw, *armature)) &&
               parseAnimations(raw) && parseDefaultActions(raw) && !_read.failed();
    }

    void readTransform(const Value &raw, Transform &transform) {
        transform.x = _read.number(raw, "x", 0.0F) * _scale;
        transform.y = _read.number(raw, "y", 0.0F) * _scale;
        const float skewX = toRadian(_read.number(raw, "skX", 0.0F));
        const float skewY = toRadian(_read.number(raw, "skY", 0.0F));
        transform.rotation = Transform::normalizeRadian(skewY);
        transform.skew = Transform::normalizeRadian(skewX - skewY);
        transform.scaleX = _read.number(raw, "scX", 1.0F);
        transform.scaleY = _read.number(raw, "scY", 1.0F);
    }

    bool parseBones(const Value &raw) {
        const Value *list = _read.array(raw, "bone");
        if (list == nullptr) {
            return !_read.failed();
        }
        std::vector<std::string> parentNames;
        for (const Value &item : list->GetArray()) {
            if (!item.IsObject()) {
                return _read.fail("a bone is not an object");
            }
            auto *bone = BaseObject::borrowObject<BoneData>();
            bone->name = _read.string(item, "name");
            if (!_armature->addBone(bone)) {
                bone->returnToPool();
                return _read.fail("a bone name is listed twice");
            }
            _rawBones.push_back(bone);
            bone->length = _read.number(item, "length", 0.0F) * _scale;
            bone->inheritTranslation = _read.boolean(item, "inheritTranslation", true);
            bone->inheritRotation = _read.boolean(item, "inheritRotation", true);
            bone->inheritScale = _read.boolean(item, "inheritScale", true);
            bone->inheritReflection = _read.boolean(item, "inheritReflection", true);
            if (const Value *transform = _read.object(item, "transform")) {
                readTransform(*transform, bone->transform);
            }
            parentNames.push_back(_read.string(item, "parent"));
        }
        for (std::size_t i = 0; i < _rawBones.size(); ++i) {
            if (!parentNames[i].empty() && (_rawBones[i]->parent = _armature->getBone(parentNames[i])) == nullptr) {
                return _read.fail("a bone's parent is not a bone of its armature");
            }
        }
        return true;
    }

    // After the constraints: the update order puts their targets first.
    bool sortBones() { return _armature->sortBones() || _read.fail("bone parents form a cycle"); }

    // Binary weights name bones in file order.
    bool setRecordBones() {
        if (_records) {
            _records->setArmature(_rawBones, _armature->sortedBones);
        }
        return true;
    }

    void readColor(const Value &raw, ColorTransform &color) {
        const auto multiplier = [&](const char *key) { return std::clamp(_read.number(raw, key, 100.0F), 0.0F, 100.0F) / 100.0F; };
        const auto offset = [&](const char *key) { return static_cast<int>(std::clamp(_read.number(raw, key, 0.0F), -255.0F, 255.0F)); };
        color = {multiplier("aM"), multiplier("rM"), multiplier("gM"), multiplier("bM"),
                 offset("aO"),     offset("rO"),     offset("gO"),     offset("bO")};
    }

    bool parseSlots(const Value &raw) {
        const Value *list = _read.array(raw, "slot");
        if (list == nullptr) {
            return !_read.failed();
        }
        int zOrder = 0;
        for (const Value &item : list->GetArray()) {
            if (!item.IsObject()) {
                return _read.fail("a slot is not an object");
            }
            auto *slot = BaseObject::borrowObject<SlotData>();
            slot->name = _read.string(item, "name");
            slot->zOrder = zOrder++;
            if (!_armature->addSlot(slot)) {
                slot->returnToPool();
                return _read.fail("a slot name is listed twice");
            }
            if ((slot->parent = _armature->getBone(_read.string(item, "parent"))) == nullptr) {
                return _read.fail("a slot's parent is not a bone of its armature");
            }
            slot->displayIndex = _read.integer(item, "displayIndex", 0, INT_MIN, INT_MAX);
            slot->blendMode = static_cast<BlendMode>(lookup(_read.string(item, "blendMode", "normal"), kBlendModes, 0));
            if (const Value *color = _read.object(item, "color")) {
                readColor(*color, slot->color);
            }
        }
        return !_read.failed();
    }

    bool parseSkins(const Value &raw) {
        const Value *list = _read.array(raw, "skin");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &item : list->GetArray()) {
            if (!item.IsObject()) {
                return _read.fail("a skin is not an object");
            }
            auto *skin = BaseObject::borrowObject<SkinData>();
            skin->name = _read.string(item, "name", "default");
            if (!_armature->addSkin(skin)) {
                skin->returnToPool();
                return _read.fail("a skin name is listed twice");
            }
            const Value *slots = _read.array(item, "slot");
            if (slots == nullptr) {
                continue;
            }
            for (const Value &slotItem : slots->GetArray()) {
                const std::string slotName = slotItem.IsObject() ? _read.string(slotItem, "name") : std::string();
                if (_armature->getSlot(slotName) == nullptr || skin->getDisplays(slotName) != nullptr) {
                    return _read.fail("a skin names a slot its armature lacks, or names it twice");
                }
                const Value *displays = _read.array(slotItem, "display");
                if (displays == nullptr) {
                    continue;
                }
                for (const Value &display : displays->GetArray()) {
                    DisplayData *parsed = parseDisplay(display);
                    if (_read.failed()) {
                        return false;
                    }
                    skin->addDisplay(slotName, parsed);
                }
            }
        }
        return !_read.failed();
    }

    // Null with the reader failed on a bad display; null alone for a display kind we do not know.
    DisplayData *parseDisplay(const Value &raw) {
        if (!raw.IsObject()) {
            _read.fail("a display is not an object");
            return nullptr;
        }
        const std::string type = _read.string(raw, "type", "image");
        DisplayData *display = nullptr;
        if (type == "image") {
            auto *image = BaseObject::borrowObject<ImageDisplayData>();
            image->pivot = {0.5F, 0.5F};
            if (const Value *pivot = _read.object(raw, "pivot")) {
                image->pivot = {_read.number(*pivot, "x", 0.5F), _read.number(*pivot, "y", 0.5F)};
            }
            display = image;
        } else if (type == "armature") {
            display = BaseObject::borrowObject<ArmatureDisplayData>();
        } else if (type == "mesh") {
            auto *mesh = BaseObject::borrowObject<MeshDisplayData>();
            display = mesh;
            const std::string share = _read.string(raw, "share");
            if (share.empty()) {
                mesh->vertices.inheritDeform = true;
                _records ? takeRecord(raw, mesh->vertices, true) : parseMesh(raw, mesh->vertices);
            } else {
                mesh->vertices.inheritDeform = _read.boolean(raw, "inheritDeform", true);
                _shares.push_back({mesh, share});
            }
        } else if (type == "boundingBox") {
            auto *box = BaseObject::borrowObject<BoundingBoxDisplayData>();
            display = box;
            box->boundingBox = parseBoundingBox(raw);
        } else {
            OX_LOGW("dragonBones: a display of unknown type is left empty");
            return nullptr;
        }
        display->name = _read.string(raw, "name");
        display->path = _read.string(raw, "path", display->name.c_str());
        if (const Value *transform = _read.object(raw, "transform")) {
            readTransform(*transform, display->transform);
        }
        if (_read.failed()) {
            display->returnToPool();
            return nullptr;
        }
        return display;
    }

    bool pushInt(int value) {
        if (value < INT16_MIN || value > kMaxIntEntry) {
            return _read.fail("a count or offset does not fit the 16-bit entries");
        }
        _data->intArray.push_back(static_cast<int16_t>(value));
        return true;
    }

    bool pushFloatOffset(std::size_t offset, std::size_t floatCount) {
        if (offset > kMaxFloatOffset || floatCount > kMaxFloatOffset) {
            return _read.fail("a mesh, polygon or weight lies beyond the 65535 floats that 16-bit offsets reach");
        }
        _data->intArray.push_back(static_cast<int16_t>(static_cast<uint16_t>(offset)));
        return true;
    }

    bool readFloats(const Value &list, std::vector<float> &out) {
        for (const Value &item : list.GetArray()) {
            float value = 0.0F;
            if (!_read.number(item, value)) {
                return false;
            }
            out.push_back(value);
        }
        return true;
    }

    // A binary export's mesh or polygon: the record its "offset" names in the integer array.
    bool takeRecord(const Value &raw, VerticesData &vertices, bool isMesh) {
        const int offset = _read.integer(raw, "offset", -1, 0, INT_MAX);
        if (_read.failed() || offset < 0) {
            return _read.fail("a mesh or polygon names no record by \"offset\"");
        }
        const char *refusal = _records->take(static_cast<std::size_t>(offset), isMesh, vertices);
        return refusal == nullptr || _read.fail("%s", refusal);
    }

    // Integers: vertex count, triangle count, float offset, weight offset (-1), triangle indices.
    // Floats: x, y per vertex, then u, v per vertex.
    bool parseMesh(const Value &raw, VerticesData &vertices) {
        const Value *positions = _read.array(raw, "vertices");
        const Value *uvs = _read.array(raw, "uvs");
        const Value *triangles = _read.array(raw, "triangles");
        if (positions == nullptr || uvs == nullptr || triangles == nullptr || positions->Size() % 2 != 0 ||
            uvs->Size() != positions->Size() || triangles->Size() % 3 != 0) {
            return _read.fail("a mesh lacks vertices, uvs or triangles, or their sizes disagree");
        }
        const int vertexCount = static_cast<int>(std::min<std::size_t>(positions->Size() / 2, INT_MAX));
        const std::size_t recordOffset = _data->intArray.size();
        vertices.data = _data;
        vertices.offset = static_cast<unsigned>(recordOffset);
        if (!pushInt(vertexCount) || !pushInt(static_cast<int>(std::min<std::size_t>(triangles->Size() / 3, INT_MAX))) ||
            !pushFloatOffset(_data->floatArray.size(), positions->Size() * 2) || !pushInt(-1)) {
            return false;
        }
        for (const Value &item : triangles->GetArray()) {
            int index = 0;
            if (!_read.integer(item, 0, vertexCount - 1, index) || !pushInt(index)) {
                return false;
            }
        }
        std::vector<float> floats;
        if (!readFloats(*positions, floats) || !readFloats(*uvs, floats)) {
            return false;
        }
        _data->floatArray.insert(_data->floatArray.end(), floats.begin(), floats.end());
        return _read.array(raw, "weights") == nullptr ||
               parseWeight(raw, {floats.begin(), floats.begin() + vertexCount * 2}, vertices, recordOffset + 3);
    }

    // Integers: bone count, float offset, armature bone index per weight bone, then per vertex n
    // and n indices into the weight's bone list. Floats: weight, x, y per vertex and bone, x and y
    // in the bone's setup space (the inverted bone pose applied to the vertex placed by the slot pose).
    bool parseWeight(const Value &raw, const std::vector<float> &positions, VerticesData &vertices,
                     std::size_t weightOffsetEntry) {
        const Value *weights = _read.array(raw, "weights");
        const Value *bonePose = _read.array(raw, "bonePose");
        const Value *slotPoseList = _read.array(raw, "slotPose");
        if (bonePose == nullptr || bonePose->Empty() || bonePose->Size() % 7 != 0 ||
            (slotPoseList != nullptr && slotPoseList->Size() != 6)) {
            return _read.fail("weights come without a bone pose of 7 numbers per bone or a slot pose of 6");
        }
        Matrix slotPose;
        std::vector<float> numbers;
        if (slotPoseList != nullptr) {
            if (!readFloats(*slotPoseList, numbers)) {
                return false;
            }
            slotPose = {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
        }
        const std::size_t boneCount = bonePose->Size() / 7;
        std::vector<int> rawIndices;
        std::vector<Matrix> inverses;
        for (std::size_t i = 0; i < boneCount; ++i) {
            int rawIndex = 0;
            numbers.clear();
            for (std::size_t k = 1; k < 7; ++k) {
                if (!_read.number((*bonePose)[static_cast<rapidjson::SizeType>(i * 7 + k)], numbers.emplace_back())) {
                    return false;
                }
            }
            if (!_read.integer((*bonePose)[static_cast<rapidjson::SizeType>(i * 7)], 0,
                                                 static_cast<int>(_rawBones.size()) - 1, rawIndex)) {
                return false;
            }
            Matrix inverse{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
            if (std::find(rawIndices.begin(), rawIndices.end(), rawIndex) != rawIndices.end() || !inverse.invert()) {
                return _read.fail("a bone pose names a bone twice or cannot be inverted");
            }
            rawIndices.push_back(rawIndex);
            inverses.push_back(inverse);
        }
        const std::size_t weightOffset = _data->intArray.size();
        if (weightOffset > static_cast<std::size_t>(kMaxIntEntry)) {
            return _read.fail("weights lie beyond the 16-bit entries");
        }
        auto *weight = BaseObject::borrowObject<WeightData>();
        vertices.weight = weight;
        _inverses[weight] = inverses;
        weight->offset = static_cast<unsigned>(weightOffset);
        _data->intArray[weightOffsetEntry] = static_cast<int16_t>(weightOffset);
        const std::size_t floatOffset = _data->floatArray.size();
        if (!pushInt(static_cast<int>(std::min<std::size_t>(boneCount, INT_MAX))) || !pushFloatOffset(floatOffset, 0)) {
            return false;
        }
        for (const int rawIndex : rawIndices) {
            BoneData *bone = _rawBones[static_cast<std::size_t>(rawIndex)];
            const auto sorted = std::find(_armature->sortedBones.begin(), _armature->sortedBones.end(), bone);
            if (!pushInt(static_cast<int>(sorted - _armature->sortedBones.begin()))) {
                return false;
            }
            weight->bones.push_back(bone);
        }
        std::size_t next = 0;
        const auto take = [&](int min, int max, int &out) {
            return (next < weights->Size() || _read.fail("weights end before the last vertex")) &&
                   _read.integer((*weights)[static_cast<rapidjson::SizeType>(next++)], min, max, out);
        };
        for (std::size_t v = 0; v < positions.size() / 2; ++v) {
            int count = 0;
            if (!take(0, static_cast<int>(boneCount), count) || !pushInt(count)) {
                return false;
            }
            const Point placed = slotPose.transformPoint(positions[v * 2], positions[v * 2 + 1]);
            for (int j = 0; j < count; ++j) {
                int rawIndex = 0;
                float boneWeight = 0.0F;
                if (!take(0, INT_MAX, rawIndex) ||
                    !(next < weights->Size() || _read.fail("weights end before the last vertex")) ||
                    !_read.number((*weights)[static_cast<rapidjson::SizeType>(next++)], boneWeight)) {
                    return false;
                }
                const auto found = std::find(rawIndices.begin(), rawIndices.end(), rawIndex);
                if (found == rawIndices.end()) {
                    return _read.fail("a weight names a bone its bone pose lacks");
                }
                const std::size_t local = static_cast<std::size_t>(found - rawIndices.begin());
                const Point inBone = inverses[local].transformPoint(placed.x, placed.y);
                if (!pushInt(static_cast<int>(local))) {
                    return false;
                }
                _data->floatArray.insert(_data->floatArray.end(), {boneWeight, inBone.x, inBone.y});
                ++weight->count;
            }
        }
        if (next != weights->Size()) {
            return _read.fail("weights hold more entries than the vertices use");
        }
        return _data->floatArray.size() - floatOffset <= kMaxFloatOffset ||
               _read.fail("a weight lies beyond the 65535 floats that 16-bit offsets reach");
    }

    BoundingBoxData *parseBoundingBox(const Value &raw) {
        const std::string subType = _read.string(raw, "subType", "rectangle");
        BoundingBoxData *box = nullptr;
        if (subType == "polygon") {
            auto *polygon = BaseObject::borrowObject<PolygonBoundingBoxData>();
            box = polygon;
            parsePolygon(raw, *polygon);
        } else {
            box = subType == "ellipse" ? static_cast<BoundingBoxData *>(BaseObject::borrowObject<EllipseBoundingBoxData>())
                                       : BaseObject::borrowObject<RectangleBoundingBoxData>();
            box->width = _read.number(raw, "width", 0.0F) * _scale;
            box->height = _read.number(raw, "height", 0.0F) * _scale;
        }
        box->color = static_cast<unsigned>(_read.integer(raw, "color", 0, 0, INT_MAX));
        return box;
    }

    // Integers: vertex count, 0, float offset, weight offset (-1); floats: x, y per vertex, unscaled.
    bool parsePolygon(const Value &raw, PolygonBoundingBoxData &polygon) {
        if (_records) {
            if (!takeRecord(raw, polygon.vertices, false)) {
                return false;
            }
            const std::size_t offset = polygon.vertices.offset;
            const std::size_t floatOffset = static_cast<uint16_t>(_data->intArray[offset + IntEntry::MeshFloatOffset]);
            setPolygonBounds(polygon, _data->floatArray.data() + floatOffset,
                             static_cast<std::size_t>(_data->intArray[offset + IntEntry::MeshVertexCount]) * 2, _scale);
            return true;
        }
        const Value *positions = _read.array(raw, "vertices");
        if (positions == nullptr || positions->Size() % 2 != 0) {
            return _read.fail("a polygon lacks vertices or has an odd number of them");
        }
        std::vector<float> floats;
        if (!readFloats(*positions, floats)) {
            return false;
        }
        const std::size_t recordOffset = _data->intArray.size();
        polygon.vertices.data = _data;
        polygon.vertices.offset = static_cast<unsigned>(recordOffset);
        if (!pushInt(static_cast<int>(std::min<std::size_t>(floats.size() / 2, INT_MAX))) || !pushInt(0) ||
            !pushFloatOffset(_data->floatArray.size(), floats.size()) || !pushInt(-1)) {
            return false;
        }
        _data->floatArray.insert(_data->floatArray.end(), floats.begin(), floats.end());
        setPolygonBounds(polygon, floats.data(), floats.size(), _scale);
        return _read.array(raw, "weights") == nullptr || parseWeight(raw, floats, polygon.vertices, recordOffset + 3);
    }

    // A shared mesh uses the vertices of the first unshared mesh of that name in the armature,
    // found in one walk of its displays however many meshes share.
    bool resolveShares() {
        if (_shares.empty()) {
            return true;
        }
        std::unordered_set<const DisplayData *> sharing;
        for (const PendingShare &share : _shares) {
            sharing.insert(share.mesh);
        }
        std::unordered_map<std::string_view, const MeshDisplayData *> unshared;
        for (const auto &skin : _armature->skins) {
            for (const auto &slot : skin.second->displays) {
                for (const DisplayData *display : slot.second) {
                    if (display != nullptr && display->type == DisplayType::Mesh && sharing.count(display) == 0) {
                        unshared.try_emplace(display->name, static_cast<const MeshDisplayData *>(display));
                    }
                }
            }
        }
        for (const PendingShare &share : _shares) {
            const auto found = unshared.find(share.target);
            if (found == unshared.end() || found->second->vertices.data == nullptr) {
                return _read.fail("a shared mesh names no mesh of its armature");
            }
            const VerticesData &target = found->second->vertices;
            VerticesData &vertices = share.mesh->vertices;
            vertices.isShared = true;
            vertices.offset = target.offset;
            vertices.data = target.data;
            vertices.weight = target.weight;
        }
        return true;
    }

    bool parseConstraints(const Value &raw) {
        const Value *list = _read.array(raw, "ik");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &item : list->GetArray()) {
            if (!item.IsObject()) {
                return _read.fail("an IK constraint is not an object");
            }
            auto *constraint = BaseObject::borrowObject<IKConstraintData>();
            _armature->addConstraint(constraint);
            constraint->bone = _armature->getBone(_read.string(item, "bone"));
            constraint->target = _armature->getBone(_read.string(item, "target"));
            constraint->name = _read.string(item, "name", constraint->bone != nullptr ? constraint->bone->name.c_str() : "");
            constraint->bendPositive = _read.boolean(item, "bendPositive", true);
            constraint->chain = static_cast<unsigned>(_read.integer(item, "chain", 0, 0, 1));
            constraint->weight = std::clamp(_read.number(item, "weight", 1.0F), 0.0F, 1.0F);
            if (constraint->bone == nullptr || constraint->target == nullptr) {
                return _read.fail("an IK constraint names a bone or target its armature lacks");
            }
            constraint->root = constraint->chain == 1 ? constraint->bone->parent : constraint->bone;
            if (constraint->root == nullptr) {
                return _read.fail("an IK chain of 1 ends at a bone without a parent");
            }
        }
        return !_read.failed();
    }

    bool parseAnimations(const Value &raw) {
        const Value *list = _read.array(raw, "animation");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &item : list->GetArray()) {
            if (!item.IsObject()) {
                return _read.fail("an animation is not an object");
            }
            auto *animation = BaseObject::borrowObject<AnimationData>();
            animation->name = _read.string(item, "name");
            if (!_armature->addAnimation(animation)) {
                animation->returnToPool();
                return _read.fail("an animation name is listed twice");
            }
            animation->playTimes = static_cast<unsigned>(_read.integer(item, "playTimes", 1, 0, INT_MAX));
            // A static pose is exported without a duration: it lasts no frames (a key frame's
            // duration still defaults to one).
            animation->frameCount = static_cast<unsigned>(_read.integer(item, "duration", 0, 0, INT_MAX));
            animation->duration = static_cast<float>(animation->frameCount) / static_cast<float>(_armature->frameRate);
            animation->fadeInTime = std::max(_read.number(item, "fadeInTime", 0.0F), 0.0F);
            animation->scale = _read.number(item, "scale", 1.0F);
            if (animation->frameCount > static_cast<unsigned>(INT16_MAX)) {
                return _read.fail("an animation is longer than the 16-bit frame positions reach");
            }
            if (_timelineRecords ? !_timelineRecords->takeAnimation(_read, item, *_armature, *animation)
                                 : !parseAnimationTimelines(_read, item, *_data, *_armature, *animation, _scale, _inverses)) {
                return false;
            }
        }
        return !_read.failed();
    }

    // Real exports write [{"gotoAndPlay": "name"}]; the typed form {"type": 0, "name": ...} also plays.
    bool parseDefaultActions(const Value &raw) {
        const Value *list = _read.array(raw, "defaultActions");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &item : list->GetArray()) {
            if (!item.IsObject()) {
                return _read.fail("a default action is not an object");
            }
            std::string name = _read.string(item, "gotoAndPlay");
            const bool typedPlay = item.HasMember("type") && _read.integer(item, "type", -1, INT_MIN, INT_MAX) == 0;
            if (name.empty() && typedPlay) {
                name = _read.string(item, "name");
            }
            if (!name.empty()) {
                auto *action = BaseObject::borrowObject<ActionData>();
                action->type = ActionType::Play;
                action->name = std::move(name);
                _armature->addAction(action);
            }
        }
        return !_read.failed();
    }

    json::Reader _read{"DragonBones data"};
    float _scale;
    DragonBonesData *_data{nullptr};
    ArmatureData *_armature{nullptr};
    std::vector<BoneData *> _rawBones; // file order: the indices weights and bone poses use
    std::vector<PendingShare> _shares;
    WeightInverses _inverses;
    std::optional<VertexRecords> _records; // binary exports only
    std::optional<TimelineRecords> _timelineRecords; // binary exports only
};

} // namespace

bool isUsableDataScale(float scale) {
    OX_FAIL_IF(!(scale > 0.0F) || !std::isfinite(scale), false,
               "dragonBones: a data scale must be a finite number above 0");
    return true;
}

DragonBonesData *readExportTree(const json::Value &root, float scale, DragonBonesData *loaded) {
    return DataReader(scale, loaded).parse(root);
}

DragonBonesData *JSONDataParser::parseDragonBonesData(const char *rawData, std::size_t length, float scale) {
    if (!isUsableDataScale(scale)) {
        return nullptr;
    }
    rapidjson::Document document;
    if (!json::parseDocument(document, rawData, length, "DragonBones data")) {
        return nullptr;
    }
    return readExportTree(document, scale, nullptr);
}

} // namespace dragonBones
