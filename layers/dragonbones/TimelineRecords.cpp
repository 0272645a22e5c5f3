#include "layers/dragonbones/TimelineRecords.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/JSONAnimationParser.h"
#include "layers/dragonbones/Tween.h"

namespace dragonBones {
namespace {

using json::Value;

// As the JSON reader bounds them: deform key frames repeat a mesh's floats per frame.
constexpr std::size_t kMaxFrameFloats = std::size_t{1} << 24;
constexpr std::size_t kColorEntries = 8;

struct Kind {
    TimelineType type;
    const char *group; // header key naming its owners; null for the single timelines
    unsigned valueCount;
};

const Kind kKinds[] = {
    {TimelineType::Action, nullptr, 0},      {TimelineType::ZOrder, nullptr, 0},
    {TimelineType::BoneAll, "bone", 6},       {TimelineType::BoneTranslate, "bone", 2},
    {TimelineType::BoneRotate, "bone", 2},
    {TimelineType::BoneScale, "bone", 2},     {TimelineType::SlotDisplay, "slot", 0},
    {TimelineType::SlotColor, "slot", 1},     {TimelineType::SlotDeform, "slot", 0}, // a record offset, no count
    {TimelineType::IKConstraint, "constraint", 2},
};

const Kind *kindOf(TimelineType type) {
    for (const Kind &kind : kKinds) {
        if (kind.type == type) {
            return &kind;
        }
    }
    return nullptr;
}

bool hasConstraint(const ArmatureData &armature, const std::string &name) {
    for (const IKConstraintData *constraint : armature.constraints) {
        if (constraint->name == name) {
            return true;
        }
    }
    return false;
}

} // namespace

TimelineRecords::TimelineRecords(DragonBonesData &data, float scale)
    : _data(data), _scale(scale), _timelines(data.timelineArray.size()), _frames(data.frameArray.size()),
      _frameInts(data.frameIntArray.size()), _frameFloats(data.frameFloatArray.size()), _scaled(data.frameFloatArray.size(), false) {}

bool TimelineRecords::takeActions(json::Reader &read, const Value &raw, ArmatureData &armature) {
    if (const Value *actions = read.array(raw, "actions")) {
        for (const Value &item : actions->GetArray()) {
            ActionData *action = parseActionData(read, item, armature, ActionType::Play);
            if (action == nullptr) {
                return false;
            }
            armature.addFrameAction(action);
        }
    }
    return !read.failed();
}

bool TimelineRecords::takeAnimation(json::Reader &read, const Value &raw, const ArmatureData &armature,
                                    AnimationData &animation) {
    if (!takeBases(read, raw, animation)) {
        return false;
    }
    const Owner owner{armature, animation, {}};
    return !read.failed() && takeSingle(read, raw, "action", TimelineType::Action, owner, animation.actionTimeline) &&
           takeSingle(read, raw, "zOrder", TimelineType::ZOrder, owner, animation.zOrderTimeline) &&
           takeNamed(read, raw, "bone", owner, animation) && takeNamed(read, raw, "slot", owner, animation) &&
           takeNamed(read, raw, "constraint", owner, animation);
}

// "offset": where the animation's entries start in the frame int, frame float and frame arrays.
bool TimelineRecords::takeBases(json::Reader &read, const Value &raw, AnimationData &animation) {
    const Value *bases = read.array(raw, "offset");
    if (bases == nullptr) {
        return !read.failed();
    }
    int frameInt = 0;
    int frameFloat = 0;
    int frame = 0;
    if (bases->Size() != 3 || !read.integer((*bases)[0], 0, INT_MAX, frameInt) ||
        !read.integer((*bases)[1], 0, INT_MAX, frameFloat) || !read.integer((*bases)[2], 0, INT_MAX, frame)) {
        return read.fail("an animation's \"offset\" is not three entry counts");
    }
    if (static_cast<std::size_t>(frameInt) > _data.frameIntArray.size() ||
        static_cast<std::size_t>(frameFloat) > _data.frameFloatArray.size() ||
        static_cast<std::size_t>(frame) > _data.frameArray.size()) {
        return read.fail("an animation's bases lie beyond the frame arrays");
    }
    animation.frameIntOffset = static_cast<unsigned>(frameInt);
    animation.frameFloatOffset = static_cast<unsigned>(frameFloat);
    animation.frameOffset = static_cast<unsigned>(frame);
    return true;
}

bool TimelineRecords::takeSingle(json::Reader &read, const Value &raw, const char *key, TimelineType type,
                                 const Owner &owner, TimelineData *&out) {
    const int offset = read.integer(raw, key, -1, 0, INT_MAX);
    if (read.failed() || offset < 0) {
        return !read.failed();
    }
    const char *refusal = take(type, static_cast<std::size_t>(offset), owner, out);
    return refusal == nullptr || read.fail("%s", refusal);
}

// {"name": [type, offset, type, offset, ...], ...}
bool TimelineRecords::takeNamed(json::Reader &read, const Value &raw, const char *key, const Owner &owner,
                                AnimationData &animation) {
    const Value *map = read.object(raw, key);
    if (map == nullptr) {
        return !read.failed();
    }
    const std::string group = key;
    for (const auto &member : map->GetObject()) {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        const bool known = group == "bone" ? owner.armature.getBone(name) != nullptr
                           : group == "slot" ? owner.armature.getSlot(name) != nullptr
                                             : hasConstraint(owner.armature, name);
        if (!member.value.IsArray() || member.value.Size() % 2 != 0) {
            return read.fail("a %s timeline list is not type, offset pairs", key);
        }
        if (!known) {
            continue; // exporters keep timelines of bones and slots since removed
        }
        auto &timelines = group == "bone"   ? animation.boneTimelines
                          : group == "slot" ? animation.slotTimelines
                                            : animation.constraintTimelines;
        const Owner named{owner.armature, owner.animation, group == "slot" ? name : std::string()};
        const auto &pairs = member.value;
        for (rapidjson::SizeType i = 0; i < pairs.Size(); i += 2) {
            int type = 0;
            int offset = 0;
            if (!read.integer(pairs[i], 0, INT16_MAX, type) || !read.integer(pairs[i + 1], 0, INT_MAX, offset)) {
                return false;
            }
            const Kind *kind = kindOf(static_cast<TimelineType>(type));
            if (kind == nullptr || kind->group == nullptr || group != kind->group) {
                return read.fail("a %s timeline has a type of another owner or none", key);
            }
            TimelineData *timeline = nullptr;
            const char *refusal = take(kind->type, static_cast<std::size_t>(offset), named, timeline);
            if (refusal != nullptr) {
                return read.fail("%s", refusal);
            }
            timelines[name].push_back(timeline); // owned by the animation from here on
        }
    }
    return true;
}

// Timeline: scale, offset, key frame count, values per key frame, value offset, frame offsets.
const char *TimelineRecords::take(TimelineType type, std::size_t offset, const Owner &owner, TimelineData *&out) {
    const std::vector<uint16_t> &entries = _data.timelineArray;
    const std::size_t head = TimelineEntry::FrameOffsets;
    if (offset > entries.size() || entries.size() - offset < head) {
        return "a timeline lies beyond the timeline array";
    }
    const std::size_t keyCount = entries[offset + TimelineEntry::KeyFrameCount];
    if (keyCount == 0 || entries.size() - offset - head < keyCount) {
        return "a timeline has no key frames, or its frame list lies beyond the timeline array";
    }
    if (type != TimelineType::SlotDeform && entries[offset + TimelineEntry::FrameValueCount] != kindOf(type)->valueCount) {
        return "a timeline's values per key frame do not fit its type";
    }
    if (!_timelines.claim(offset, offset + head + keyCount)) {
        return "two timelines share timeline entries";
    }
    const char *refusal = walkFrames(type, offset, keyCount, owner);
    if (refusal == nullptr && type == TimelineType::SlotDeform) {
        refusal = takeDeform(owner.animation.frameIntOffset + entries[offset + TimelineEntry::FrameValueCount],
                             owner.animation.frameFloatOffset + entries[offset + TimelineEntry::FrameValueOffset], keyCount, owner);
    } else if (refusal == nullptr) {
        const std::size_t valueOffset = entries[offset + TimelineEntry::FrameValueOffset];
        refusal = takeValues(type, valueOffset + (isFloatTimeline(type) ? owner.animation.frameFloatOffset : owner.animation.frameIntOffset),
                             keyCount);
    }
    if (refusal != nullptr) {
        return refusal;
    }
    out = BaseObject::borrowObject<TimelineData>();
    out->type = type;
    out->offset = static_cast<unsigned>(offset);
    return nullptr;
}

const char *TimelineRecords::walkFrames(TimelineType type, std::size_t offset, std::size_t keyCount, const Owner &owner) {
    const std::vector<int16_t> &frames = _data.frameArray;
    int previous = 0;
    for (std::size_t i = 0; i < keyCount; ++i) {
        const std::size_t at = owner.animation.frameOffset + _data.timelineArray[offset + TimelineEntry::FrameOffsets + i];
        if (at >= frames.size() || frames.size() - at < 2) {
            return "a key frame lies beyond the frame array";
        }
        const int position = frames[at + FrameEntry::Position];
        if (position < previous || (i == 0 && position != 0)) {
            return "key frame positions do not start at 0 and rise";
        }
        previous = position;
        std::size_t end = 0;
        const char *refusal = type == TimelineType::Action        ? walkActions(at, owner, end)
                              : type == TimelineType::ZOrder      ? walkZOrder(at, owner, end)
                              : type == TimelineType::SlotDisplay ? walkDisplay(at, end)
                                                                  : walkTween(at, end);
        if (refusal != nullptr) {
            return refusal;
        }
        if (!_frames.claim(at, end)) {
            return "two key frames share frame entries";
        }
    }
    return nullptr;
}

// Tween type, then for a quad tween its easing × 100 (0..100), for a curve its sample count and
// samples; step, linear and last frames end after the type.
const char *TimelineRecords::walkTween(std::size_t at, std::size_t &end) const {
    const std::vector<int16_t> &frames = _data.frameArray;
    const std::size_t start = at + FrameEntry::TweenType;
    const std::size_t entries = tweenEntries(frames.data() + start, frames.size() - start);
    if (entries == 0) {
        return "a key frame has an unknown tween, or its tween lies beyond the frame array";
    }
    end = start + entries;
    const int type = frames[start];
    const bool quad = type >= static_cast<int>(TweenType::QuadIn) && type <= static_cast<int>(TweenType::QuadInOut);
    if (quad && (frames[start + 1] < 0 || frames[start + 1] > 100)) {
        return "a key frame has an easing outside 0..100";
    }
    return nullptr;
}

// The display index (-1: none).
const char *TimelineRecords::walkDisplay(std::size_t at, std::size_t &end) const {
    end = at + FrameEntry::DisplayIndex + 1;
    return _data.frameArray[at + FrameEntry::DisplayIndex] < -1 ? "a display frame's index lies below -1" : nullptr;
}

// A count and that many indices into the armature's actions.
const char *TimelineRecords::walkActions(std::size_t at, const Owner &owner, std::size_t &end) const {
    const std::vector<int16_t> &frames = _data.frameArray;
    const int count = frames[at + FrameEntry::ActionCount];
    end = at + FrameEntry::ActionIndices;
    if (count < 0 || frames.size() - end < static_cast<std::size_t>(count)) {
        return "an action frame's list lies beyond the frame array";
    }
    for (const std::size_t stop = end + static_cast<std::size_t>(count); end < stop; ++end) {
        if (frames[end] < 0 || static_cast<std::size_t>(frames[end]) >= owner.armature.actions.size()) {
            return "an action frame names an action its armature lacks";
        }
    }
    return nullptr;
}

// 0 (the setup order), or the slot count and per place the setup index of the slot drawn there,
// each slot once.
const char *TimelineRecords::walkZOrder(std::size_t at, const Owner &owner, std::size_t &end) const {
    const std::vector<int16_t> &frames = _data.frameArray;
    const int slotCount = static_cast<int>(owner.armature.sortedSlots.size());
    const int count = frames[at + FrameEntry::ZOrderCount];
    end = at + FrameEntry::ZOrderPlaces;
    if ((count != 0 && count != slotCount) || frames.size() - end < static_cast<std::size_t>(count)) {
        return "a z-order frame lists neither no slot nor every slot, or its list lies beyond the frame array";
    }
    std::vector<bool> placed(static_cast<std::size_t>(slotCount), false);
    for (const std::size_t stop = end + static_cast<std::size_t>(count); end < stop; ++end) {
        const int slot = frames[end];
        if (slot < 0 || slot >= slotCount || placed[static_cast<std::size_t>(slot)]) {
            return "a z-order frame places a slot twice or one the armature lacks";
        }
        placed[static_cast<std::size_t>(slot)] = true;
    }
    return nullptr;
}

const char *TimelineRecords::takeValues(TimelineType type, std::size_t valueOffset, std::size_t keyCount) {
    switch (type) {
    case TimelineType::BoneAll:
    case TimelineType::BoneTranslate:
    case TimelineType::BoneRotate:
    case TimelineType::BoneScale: {
        const std::size_t stride = kindOf(type)->valueCount;
        const std::size_t count = keyCount * stride;
        if (valueOffset + count > _data.frameFloatArray.size() || !allFinite(_data.frameFloatArray, valueOffset, count)) {
            return "a bone timeline's values lie beyond the frame float array or are not finite";
        }
        if (!_frameFloats.claim(valueOffset, valueOffset + count)) {
            return "two timelines share values";
        }
        if (type == TimelineType::BoneTranslate || type == TimelineType::BoneAll) {
            for (std::size_t at = valueOffset; at < valueOffset + count; at += stride) {
                scaleFloats(at, 2); // x and y
            }
        }
        return nullptr;
    }
    case TimelineType::SlotColor:
        return takeColors(valueOffset, keyCount);
    case TimelineType::IKConstraint: {
        const char *refusal = takeIntValues(valueOffset, keyCount * 2, 0, 100);
        for (std::size_t i = 0; refusal == nullptr && i < keyCount; ++i) {
            if (_data.frameIntArray[valueOffset + i * 2] > 1) {
                refusal = "an IK key frame's bend is neither 0 nor 1";
            }
        }
        return refusal;
    }
    default:
        return nullptr; // display, action and z-order frames hold their values
    }
}

const char *TimelineRecords::takeIntValues(std::size_t valueOffset, std::size_t count, int min, int max) {
    const std::vector<int16_t> &ints = _data.frameIntArray;
    if (valueOffset + count > ints.size()) {
        return "a timeline's values lie beyond the frame int array";
    }
    for (std::size_t i = valueOffset; i < valueOffset + count; ++i) {
        if (ints[i] < min || ints[i] > max) {
            return "a timeline value lies outside its range";
        }
    }
    return _frameInts.claim(valueOffset, valueOffset + count) ? nullptr : "two timelines share values";
}

// Per key frame the offset (unsigned 16 bits) of 8 colour entries: multipliers 0..100, then
// offsets -255..255, in the colour block or, without one, in the integer array.
const char *TimelineRecords::takeColors(std::size_t valueOffset, std::size_t keyCount) {
    if (const char *refusal = takeIntValues(valueOffset, keyCount, INT16_MIN, INT16_MAX)) {
        return refusal;
    }
    const std::vector<int16_t> &colors = _data.colors();
    for (std::size_t i = 0; i < keyCount; ++i) {
        const std::size_t at = static_cast<uint16_t>(_data.frameIntArray[valueOffset + i]);
        if (at + kColorEntries > colors.size()) {
            return "a colour lies beyond the colour array";
        }
        for (std::size_t k = 0; k < kColorEntries; ++k) {
            const int value = colors[at + k];
            if (k < 4 ? value < 0 || value > 100 : value < -255 || value > 255) {
                return "a colour multiplier lies outside 0..100 or an offset outside -255..255";
            }
        }
    }
    return nullptr;
}

// The deform record (mesh record offset, deformed floats, keyed floats, first keyed float,
// unkeyed floats' offset), then per key frame the keyed floats from floatOffset on.
const char *TimelineRecords::takeDeform(std::size_t recordOffset, std::size_t floatOffset, std::size_t keyCount,
                                        const Owner &owner) {
    const std::vector<int16_t> &ints = _data.frameIntArray;
    if (recordOffset + DeformEntry::Entries > ints.size()) {
        return "a deform record lies beyond the frame int array";
    }
    const auto entry = [&](int k) { return ints[recordOffset + static_cast<std::size_t>(k)]; };
    const std::size_t mesh = static_cast<uint16_t>(entry(DeformEntry::MeshOffset));
    const int count = entry(DeformEntry::Count);
    const int valueCount = entry(DeformEntry::ValueCount);
    const int valueOffset = entry(DeformEntry::ValueOffset);
    const std::size_t unkeyed = owner.animation.frameFloatOffset + static_cast<uint16_t>(entry(DeformEntry::FloatOffset));
    int expected = -1;
    for (const auto &skin : owner.armature.skins) {
        const auto *displays = skin.second->getDisplays(owner.slotName);
        for (std::size_t i = 0; displays != nullptr && i < displays->size() && expected < 0; ++i) {
            const DisplayData *display = (*displays)[i];
            if (display == nullptr || display->type != DisplayType::Mesh) {
                continue;
            }
            const VerticesData &vertices = static_cast<const MeshDisplayData *>(display)->vertices;
            if (vertices.data == &_data && vertices.offset == mesh) {
                expected = vertices.weight != nullptr
                               ? static_cast<int>(vertices.weight->count * 2)
                               : _data.intArray[vertices.offset + IntEntry::MeshVertexCount] * 2;
            }
        }
    }
    if (expected < 0 || count != expected) {
        return "a deform timeline names no mesh of its slot, or another count of floats";
    }
    if (valueCount < 0 || valueOffset < 0 || valueOffset > count - valueCount) {
        return "a deform timeline keys floats outside its mesh";
    }
    const std::size_t keyed = static_cast<std::size_t>(valueCount) * keyCount;
    const std::size_t rest = static_cast<std::size_t>(count - valueCount);
    const std::size_t floats = _data.frameFloatArray.size();
    if (floatOffset + keyed > kMaxFrameFloats || floatOffset + keyed > floats || !allFinite(_data.frameFloatArray, floatOffset, keyed) ||
        unkeyed + rest > floats || !allFinite(_data.frameFloatArray, unkeyed, rest)) {
        return "a deform timeline's floats lie beyond the frame float array or are not finite";
    }
    if (!_frameInts.claim(recordOffset, recordOffset + DeformEntry::Entries) || !_frameFloats.claim(floatOffset, floatOffset + keyed)) {
        return "two timelines share values";
    }
    scaleFloats(floatOffset, keyed);
    scaleFloats(unkeyed, rest); // unkeyed deltas may be shared: each is scaled once
    return nullptr;
}

// No float is scaled twice.
void TimelineRecords::scaleFloats(std::size_t offset, std::size_t count) {
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (!_scaled[i]) {
            _scaled[i] = true;
            _data.frameFloatArray[i] *= _scale;
        }
    }
}

} // namespace dragonBones
