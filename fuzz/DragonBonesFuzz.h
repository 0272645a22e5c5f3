#pragma once

// What the two DragonBones export targets share: a walk of every mesh, polygon and weight record
// of accepted data the way the slot walks it, which must stay inside the packed arrays and find
// each weight's bones at their sorted indices; a walk of every animation timeline the way an
// animation state reads its key frames and values; and a count of objects outside the pools,
// which a parse must leave as it found it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/Tween.h"

namespace ox::fuzz {

using namespace dragonBones;

inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline int entry(const DragonBonesData &data, std::size_t index) {
    check(index < data.intArray.size());
    return data.intArray[index];
}

inline void walkWeight(const ArmatureData &armature, const DragonBonesData &data, const WeightData &weight, int vertexCount) {
    const int boneCount = entry(data, weight.offset + IntEntry::WeightBoneCount);
    std::size_t floats = static_cast<uint16_t>(entry(data, weight.offset + IntEntry::WeightFloatOffset));
    check(boneCount == static_cast<int>(weight.bones.size()));
    for (int i = 0; i < boneCount; ++i) { // the armature's sorted bones, as the slot looks them up
        const int sorted = entry(data, weight.offset + IntEntry::WeightBoneIndices + static_cast<std::size_t>(i));
        check(sorted >= 0 && static_cast<std::size_t>(sorted) < armature.sortedBones.size());
        check(armature.sortedBones[static_cast<std::size_t>(sorted)] == weight.bones[static_cast<std::size_t>(i)]);
    }
    std::size_t next = weight.offset + IntEntry::WeightBoneIndices + static_cast<std::size_t>(boneCount);
    for (int v = 0; v < vertexCount; ++v) {
        const int count = entry(data, next++);
        for (int j = 0; j < count; ++j) {
            const int bone = entry(data, next++);
            check(bone >= 0 && bone < boneCount);
            check(floats + 3 <= data.floatArray.size());
            floats += 3;
        }
    }
}

inline void walkVertices(const ArmatureData &armature, const VerticesData &vertices, bool withUvs) {
    check(vertices.data != nullptr);
    const DragonBonesData &data = *vertices.data;
    const int vertexCount = entry(data, vertices.offset + IntEntry::MeshVertexCount);
    // A polygon's second entry is unused: only meshes have triangles.
    const int triangleCount = withUvs ? entry(data, vertices.offset + IntEntry::MeshTriangleCount) : 0;
    const std::size_t floats = static_cast<uint16_t>(entry(data, vertices.offset + IntEntry::MeshFloatOffset));
    check(vertexCount >= 0 && triangleCount >= 0);
    check(floats + static_cast<std::size_t>(vertexCount) * (withUvs ? 4 : 2) <= data.floatArray.size());
    for (int i = 0; withUvs && i < triangleCount * 3; ++i) {
        const int index = entry(data, vertices.offset + IntEntry::MeshVertexIndices + static_cast<std::size_t>(i));
        check(index >= 0 && index < vertexCount);
    }
    const int weightOffset = entry(data, vertices.offset + IntEntry::MeshWeightOffset);
    check((weightOffset == -1) == (vertices.weight == nullptr));
    if (vertices.weight != nullptr) {
        check(static_cast<unsigned>(weightOffset) == vertices.weight->offset);
        walkWeight(armature, data, *vertices.weight, vertexCount);
    }
}

template <typename T>
inline void within(const std::vector<T> &array, std::size_t offset, std::size_t count) {
    check(offset <= array.size() && count <= array.size() - offset);
}

inline void walkFrame(const DragonBonesData &data, const ArmatureData &armature, TimelineType type, std::size_t at) {
    const auto &frames = data.frameArray;
    within(frames, at, 2);
    if (type == TimelineType::Action) {
        const int count = frames[at + FrameEntry::ActionCount];
        check(count >= 0);
        within(frames, at + FrameEntry::ActionIndices, static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int index = frames[at + FrameEntry::ActionIndices + static_cast<std::size_t>(i)];
            check(index >= 0 && static_cast<std::size_t>(index) < armature.actions.size());
        }
    } else if (type == TimelineType::ZOrder) {
        // None (the setup order), or every slot once, per place in draw order.
        const int count = frames[at + FrameEntry::ZOrderCount];
        const int slots = static_cast<int>(armature.sortedSlots.size());
        check(count == 0 || count == slots);
        within(frames, at + FrameEntry::ZOrderPlaces, static_cast<std::size_t>(count));
        std::vector<bool> placed(static_cast<std::size_t>(slots), false);
        for (int i = 0; i < count; ++i) {
            const int slot = frames[at + FrameEntry::ZOrderPlaces + static_cast<std::size_t>(i)];
            check(slot >= 0 && slot < slots && !placed[static_cast<std::size_t>(slot)]);
            placed[static_cast<std::size_t>(slot)] = true;
        }
    } else if (type == TimelineType::SlotDisplay) {
        check(frames[at + FrameEntry::DisplayIndex] >= -1);
    } else {
        // Step and linear frames end after the type; quad tweens add the easing, curves a
        // (signed) sample count and the samples.
        const std::size_t start = at + FrameEntry::TweenType;
        const std::size_t entries = tweenEntries(frames.data() + start, frames.size() - start);
        check(entries > 0);
        within(frames, start, entries);
    }
}

// The values of a timeline's key frames, from its head's value count and offset (which count from
// the animation's bases).
inline void walkValues(const DragonBonesData &data, const AnimationData &animation, TimelineType type,
                       std::size_t valueCount, std::size_t offset, std::size_t keys) {
    const std::size_t floatBase = animation.frameFloatOffset;
    const std::size_t intBase = animation.frameIntOffset;
    switch (type) {
    case TimelineType::BoneAll:
        within(data.frameFloatArray, floatBase + offset, keys * 6);
        break;
    case TimelineType::BoneTranslate:
    case TimelineType::BoneRotate:
    case TimelineType::BoneScale:
        within(data.frameFloatArray, floatBase + offset, keys * 2);
        break;
    case TimelineType::IKConstraint:
        within(data.frameIntArray, intBase + offset, keys * 2);
        break;
    case TimelineType::SlotColor:
        within(data.frameIntArray, intBase + offset, keys);
        for (std::size_t i = 0; i < keys; ++i) {
            const std::size_t color = static_cast<uint16_t>(data.frameIntArray[intBase + offset + i]);
            within(data.colors(), color, 8);
        }
        break;
    case TimelineType::SlotDeform: {
        // The value count names the deform record; the offset the keyed floats.
        const std::size_t record = intBase + valueCount;
        within(data.frameIntArray, record, DeformEntry::Entries);
        const auto field = [&](int k) { return data.frameIntArray[record + static_cast<std::size_t>(k)]; };
        const int count = field(DeformEntry::Count);
        const int keyed = field(DeformEntry::ValueCount);
        const int first = field(DeformEntry::ValueOffset);
        check(count >= 0 && keyed >= 0 && first >= 0 && first + keyed <= count);
        const std::size_t mesh = static_cast<uint16_t>(field(DeformEntry::MeshOffset));
        entry(data, mesh + IntEntry::MeshVertexIndices - 1); // a mesh record's head
        within(data.frameFloatArray, floatBase + offset, static_cast<std::size_t>(keyed) * keys);
        within(data.frameFloatArray, floatBase + static_cast<uint16_t>(field(DeformEntry::FloatOffset)),
               static_cast<std::size_t>(count - keyed));
        break;
    }
    default:
        break;
    }
}

inline void walkTimeline(const DragonBonesData &data, const AnimationData &animation, const ArmatureData &armature,
                         const TimelineData *timeline) {
    check(timeline != nullptr);
    const auto &entries = data.timelineArray;
    within(entries, timeline->offset, TimelineEntry::FrameOffsets);
    const std::size_t keys = entries[timeline->offset + TimelineEntry::KeyFrameCount];
    within(entries, timeline->offset + TimelineEntry::FrameOffsets, keys);
    for (std::size_t i = 0; i < keys; ++i) {
        walkFrame(data, armature, timeline->type, animation.frameOffset + entries[timeline->offset + TimelineEntry::FrameOffsets + i]);
    }
    walkValues(data, animation, timeline->type, entries[timeline->offset + TimelineEntry::FrameValueCount],
               entries[timeline->offset + TimelineEntry::FrameValueOffset], keys);
}

inline void walkAnimation(const DragonBonesData &data, const ArmatureData &armature, const AnimationData &animation) {
    for (const TimelineData *timeline : {animation.actionTimeline, animation.zOrderTimeline}) {
        if (timeline != nullptr) {
            walkTimeline(data, animation, armature, timeline);
        }
    }
    for (const auto *byName : {&animation.boneTimelines, &animation.slotTimelines, &animation.constraintTimelines}) {
        for (const auto &[owner, timelines] : *byName) {
            for (const TimelineData *timeline : timelines) {
                walkTimeline(data, animation, armature, timeline);
            }
        }
    }
}

inline void walk(const DragonBonesData &data) {
    for (const auto &[name, armature] : data.armatures) {
        for (const auto &[animationName, animation] : armature->animations) {
            walkAnimation(data, *armature, *animation);
        }
        check(armature->sortedBones.size() == armature->bones.size());
        for (const auto &[skinName, skin] : armature->skins) {
            for (const auto &[slotName, displays] : skin->displays) {
                for (const DisplayData *display : displays) {
                    if (display != nullptr && display->type == DisplayType::Mesh) {
                        walkVertices(*armature, static_cast<const MeshDisplayData *>(display)->vertices, true);
                    } else if (display != nullptr && display->type == DisplayType::BoundingBox) {
                        const auto *box = static_cast<const BoundingBoxDisplayData *>(display)->boundingBox;
                        if (box->type == BoundingBoxType::Polygon) {
                            walkVertices(*armature, static_cast<const PolygonBoundingBoxData *>(box)->vertices, false);
                        }
                    }
                }
            }
        }
    }
}

inline std::size_t liveOutsidePools() {
    std::size_t count = 0;
    for (BaseObject *object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

// Parses with the parser, walks what it took and returns it; a refusal or a return leaves no
// object outside the pools. True when the parser took the input.
template <typename Parser>
bool parseAndWalk(Parser &parser, const uint8_t *bytes, std::size_t size) {
    const std::size_t before = liveOutsidePools();
    DragonBonesData *data = parser.parseDragonBonesData(reinterpret_cast<const char *>(bytes), size);
    if (data != nullptr) {
        walk(*data);
        data->returnToPool();
    }
    check(liveOutsidePools() == before);
    return data != nullptr;
}

} // namespace ox::fuzz
