#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "layers/dragonbones/JsonReader.h"
#include "layers/dragonbones/RecordClaims.h"

namespace dragonBones {

class AnimationData;
class ArmatureData;
class DragonBonesData;
class TimelineData;
enum class TimelineType;

// Takes the timelines a binary export's animations name by offset into the packed arrays, after
// walking each the way the animation state will: its key frames and their tweens, actions and
// z-order moves, and the values of its kind. Every record claims its entries in each array, so
// no two timelines share a frame or a value and the walk costs no more than the arrays' size
// (colours, read only, and a deform's unkeyed deltas may be shared). Timelines of bones,
// slots or constraints the armature lacks are skipped.
// Translations and deform deltas come unscaled, as the exporter wrote them: each is multiplied by
// the scale once its timeline is taken, as the JSON reader scales them.
class TimelineRecords {
public:
    TimelineRecords(DragonBonesData &data, float scale);
    // The "actions" of an armature object of the binary header (action objects as in the JSON
    // export), which its animations' action frames index; before its animations.
    bool takeActions(json::Reader &read, const json::Value &raw, ArmatureData &armature);
    // An animation object of the binary header: "offset" (where its entries start in the frame
    // int, frame float and frame arrays; the timelines' offsets count from there), "action" and
    // "zOrder" (timeline offsets), and "bone", "slot", "constraint" (per name, a list of timeline
    // type and offset pairs). False with the reader failed on anything out of range.
    bool takeAnimation(json::Reader &read, const json::Value &raw, const ArmatureData &armature, AnimationData &animation);

private:
    struct Owner {
        const ArmatureData &armature;
        const AnimationData &animation;
        std::string slotName; // deform timelines check their mesh against the slot's displays
    };

    bool takeBases(json::Reader &read, const json::Value &raw, AnimationData &animation);
    bool takeSingle(json::Reader &read, const json::Value &raw, const char *key, TimelineType type, const Owner &owner,
                    TimelineData *&out);
    bool takeNamed(json::Reader &read, const json::Value &raw, const char *key, const Owner &owner, AnimationData &animation);
    const char *take(TimelineType type, std::size_t offset, const Owner &owner, TimelineData *&out);
    const char *walkFrames(TimelineType type, std::size_t offset, std::size_t keyCount, const Owner &owner);
    const char *walkTween(std::size_t at, std::size_t &end) const;
    const char *walkDisplay(std::size_t at, std::size_t &end) const;
    const char *walkActions(std::size_t at, const Owner &owner, std::size_t &end) const;
    const char *walkZOrder(std::size_t at, const Owner &owner, std::size_t &end) const;
    const char *takeValues(TimelineType type, std::size_t valueOffset, std::size_t keyCount);
    const char *takeIntValues(std::size_t valueOffset, std::size_t count, int min, int max);
    const char *takeColors(std::size_t valueOffset, std::size_t keyCount);
    const char *takeDeform(std::size_t recordOffset, std::size_t floatOffset, std::size_t keyCount, const Owner &owner);

    void scaleFloats(std::size_t offset, std::size_t count);

    DragonBonesData &_data;
    float _scale;
    RecordClaims _timelines;
    RecordClaims _frames;
    RecordClaims _frameInts;
    RecordClaims _frameFloats;
    std::vector<bool> _scaled; // per frame float
};

} // namespace dragonBones
