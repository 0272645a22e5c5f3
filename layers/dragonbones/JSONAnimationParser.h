#pragma once

#include <map>
#include <vector>

#include "layers/dragonbones/DragonBonesEnums.h"
#include "layers/dragonbones/Geom.h"
#include "layers/dragonbones/JsonReader.h"

namespace dragonBones {

class ActionData;
class AnimationData;
class ArmatureData;
class BoneData;
class DragonBonesData;
class SlotData;
class WeightData;

// Inverted bone poses of each weighted mesh, by the weight's own bone index; deform deltas of a
// weighted mesh are turned into each bone's setup space with them.
using WeightInverses = std::map<const WeightData *, std::vector<Matrix>>;

// Reads one animation's timelines and actions (the keys of an animation object of the 5.x JSON
// export) into the animation and the packed arrays of data. False, with the reader failed, on
// anything out of range.
bool parseAnimationTimelines(json::Reader &read, const json::Value &raw, DragonBonesData &data, ArmatureData &armature,
                             AnimationData &animation, float scale, const WeightInverses &inverses);

// One action object ({"type", "name", "bone", "slot", "ints", "floats", "strings"}, or
// {"gotoAndPlay": name}); without "type" it is of `type`, and without "bone" or "slot" it names
// the given ones. Null, with the reader failed, on a bad one.
ActionData *parseActionData(json::Reader &read, const json::Value &raw, const ArmatureData &armature, ActionType type,
                            BoneData *bone = nullptr, SlotData *slot = nullptr);

} // namespace dragonBones
