#include "layers/dragonbones/DbbinWriter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "layers/dragonbones/DragonBonesData.h"

namespace dragonBones::testing {
namespace {

using rapidjson::Value;

const char *stringOr(const Value &object, const char *key, const char *fallback) {
    const auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : fallback;
}

void dropNumbers(Value &display) {
    for (const char *key : {"vertices", "uvs", "triangles", "weights", "bonePose", "slotPose"}) {
        display.RemoveMember(key);
    }
}

// The display's record offset replaces its numbers; weight bone indices return to file order.
void convertDisplay(Value &raw, const DisplayData *display, const std::vector<std::string> &fileOrder,
                    DbbinParts &parts) {
    const VerticesData *vertices = nullptr;
    if (display != nullptr && display->type == DisplayType::Mesh) {
        vertices = &static_cast<const MeshDisplayData *>(display)->vertices;
    } else if (display != nullptr && display->type == DisplayType::BoundingBox) {
        const BoundingBoxData *box = static_cast<const BoundingBoxDisplayData *>(display)->boundingBox;
        if (box->type == BoundingBoxType::Polygon) {
            vertices = &static_cast<const PolygonBoundingBoxData *>(box)->vertices;
        }
    }
    if (vertices == nullptr || vertices->isShared) {
        return;
    }
    dropNumbers(raw);
    raw.AddMember("offset", vertices->offset, parts.header.GetAllocator());
    if (const WeightData *weight = vertices->weight) {
        for (std::size_t i = 0; i < weight->bones.size(); ++i) {
            const auto at = std::find(fileOrder.begin(), fileOrder.end(), weight->bones[i]->name);
            parts.ints[weight->offset + IntEntry::WeightBoneIndices + i] = static_cast<int16_t>(at - fileOrder.begin());
        }
    }
}

Value actionObject(const ActionData &action, rapidjson::Document::AllocatorType &allocator) {
    Value out(rapidjson::kObjectType);
    out.AddMember("type", static_cast<int>(action.type), allocator);
    out.AddMember("name", Value(action.name.c_str(), allocator), allocator);
    if (action.bone != nullptr) {
        out.AddMember("bone", Value(action.bone->name.c_str(), allocator), allocator);
    }
    if (action.slot != nullptr) {
        out.AddMember("slot", Value(action.slot->name.c_str(), allocator), allocator);
    }
    Value ints(rapidjson::kArrayType), floats(rapidjson::kArrayType), strings(rapidjson::kArrayType);
    for (const int value : action.ints) ints.PushBack(value, allocator);
    for (const float value : action.floats) floats.PushBack(value, allocator);
    for (const std::string &value : action.strings) strings.PushBack(Value(value.c_str(), allocator), allocator);
    out.AddMember("ints", ints, allocator);
    out.AddMember("floats", floats, allocator);
    out.AddMember("strings", strings, allocator);
    return out;
}

// {"name": [type, offset, ...]} per owner.
Value timelineLists(const std::map<std::string, std::vector<TimelineData *>> &byName,
                    rapidjson::Document::AllocatorType &allocator) {
    Value out(rapidjson::kObjectType);
    for (const auto &[name, timelines] : byName) {
        Value list(rapidjson::kArrayType);
        for (const TimelineData *timeline : timelines) {
            list.PushBack(static_cast<int>(timeline->type), allocator).PushBack(timeline->offset, allocator);
        }
        out.AddMember(Value(name.c_str(), allocator), list, allocator);
    }
    return out;
}

// The animation's timelines go by offset.
void convertAnimation(Value &raw, const AnimationData &animation, rapidjson::Document::AllocatorType &allocator) {
    for (const char *key : {"frame", "zOrder", "bone", "slot", "ffd", "ik"}) {
        raw.RemoveMember(key);
    }
    Value bases(rapidjson::kArrayType);
    bases.PushBack(animation.frameIntOffset, allocator).PushBack(animation.frameFloatOffset, allocator);
    bases.PushBack(animation.frameOffset, allocator);
    raw.AddMember("offset", bases, allocator);
    if (animation.actionTimeline != nullptr) {
        raw.AddMember("action", animation.actionTimeline->offset, allocator);
    }
    if (animation.zOrderTimeline != nullptr) {
        raw.AddMember("zOrder", animation.zOrderTimeline->offset, allocator);
    }
    const std::pair<const char *, const std::map<std::string, std::vector<TimelineData *>> *> groups[] = {
        {"bone", &animation.boneTimelines}, {"slot", &animation.slotTimelines}, {"constraint", &animation.constraintTimelines}};
    for (const auto &[key, byName] : groups) {
        if (!byName->empty()) {
            raw.AddMember(Value(key, allocator), timelineLists(*byName, allocator), allocator);
        }
    }
}

// The frame actions of every animation become the armature's list that action frames index.
void convertArmature(Value &raw, const ArmatureData &armature, DbbinParts &parts) {
    auto &allocator = parts.header.GetAllocator();
    if (!armature.actions.empty()) {
        Value actions(rapidjson::kArrayType);
        for (const ActionData *action : armature.actions) {
            actions.PushBack(actionObject(*action, allocator), allocator);
        }
        raw.AddMember("actions", actions, allocator);
    }
    if (raw.HasMember("animation")) {
        for (Value &animation : raw["animation"].GetArray()) {
            convertAnimation(animation, *armature.getAnimation(stringOr(animation, "name", "")), allocator);
        }
    }
    std::vector<std::string> fileOrder;
    if (raw.HasMember("bone")) {
        for (const Value &bone : raw["bone"].GetArray()) {
            fileOrder.emplace_back(stringOr(bone, "name", ""));
        }
    }
    if (!raw.HasMember("skin")) {
        return;
    }
    for (Value &skin : raw["skin"].GetArray()) {
        const SkinData *skinData = armature.getSkin(stringOr(skin, "name", "default"));
        if (!skin.HasMember("slot")) {
            continue;
        }
        for (Value &slot : skin["slot"].GetArray()) {
            const auto *displays = skinData->getDisplays(stringOr(slot, "name", ""));
            if (!slot.HasMember("display")) {
                continue;
            }
            auto list = slot["display"].GetArray();
            for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
                convertDisplay(list[i], (*displays)[i], fileOrder, parts);
            }
        }
    }
}

template <typename T>
void putBlock(std::vector<char> &blocks, const std::vector<T> &values, BlockOffsets &offsets) {
    offsets.push_back(static_cast<int64_t>(blocks.size()));
    offsets.push_back(static_cast<int64_t>(values.size() * sizeof(T)));
    for (const T &value : values) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T)); // the test hosts are little-endian
        blocks.insert(blocks.end(), bytes, bytes + sizeof(T));
    }
    blocks.resize((blocks.size() + 3) / 4 * 4, '\0');
}

void putU32(std::vector<char> &out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

} // namespace

DbbinParts toDbbinParts(const std::string &json, const DragonBonesData &data) {
    DbbinParts parts;
    parts.header.Parse(json.c_str());
    parts.ints = data.intArray;
    parts.floats = data.floatArray;
    parts.frameInts = data.frameIntArray;
    parts.frameFloats = data.frameFloatArray;
    parts.frames = data.frameArray;
    parts.timelines = data.timelineArray;
    for (Value &armature : parts.header["armature"].GetArray()) {
        convertArmature(armature, *data.getArmature(stringOr(armature, "name", "")), parts);
    }
    return parts;
}

std::vector<char> packDbbin(DbbinParts &parts, const std::function<void(BlockOffsets &)> &editOffsets) {
    std::vector<char> blocks;
    BlockOffsets offsets;
    putBlock(blocks, parts.ints, offsets);
    putBlock(blocks, parts.floats, offsets);
    putBlock(blocks, parts.frameInts, offsets);
    putBlock(blocks, parts.frameFloats, offsets);
    putBlock(blocks, parts.frames, offsets);
    putBlock(blocks, parts.timelines, offsets);
    if (parts.colors) {
        putBlock(blocks, *parts.colors, offsets);
    }
    if (editOffsets) {
        editOffsets(offsets);
    }
    auto &allocator = parts.header.GetAllocator();
    Value list(rapidjson::kArrayType);
    for (const int64_t value : offsets) {
        list.PushBack(value, allocator);
    }
    parts.header.RemoveMember("offset");
    parts.header.AddMember("offset", list, allocator);
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    parts.header.Accept(writer);
    std::string header(text.GetString(), text.GetSize());
    header.resize((header.size() + 3) / 4 * 4, ' ');
    std::vector<char> file{'D', 'B', 'D', 'T', 0, 0, 0, 1};
    putU32(file, static_cast<uint32_t>(header.size()));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

} // namespace dragonBones::testing
