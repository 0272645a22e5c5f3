#pragma once

namespace dragonBones {

enum class BlendMode {
    Normal = 0, Add = 1, Alpha = 2, Darken = 3, Difference = 4, Erase = 5, HardLight = 6,
    Invert = 7, Layer = 8, Lighten = 9, Multiply = 10, Overlay = 11, Screen = 12, Subtract = 13,
};

enum class DisplayType { Image = 0, Armature = 1, Mesh = 2, BoundingBox = 3 };

enum class BoundingBoxType { Rectangle = 0, Ellipse = 1, Polygon = 2 };

enum class ArmatureType { Armature = 0, MovieClip = 1, Stage = 2 };

enum class OffsetMode { None = 0, Additive = 1, Override = 2 };

// Which playing states a new fadeIn fades out.
enum class AnimationFadeOutMode { None = 0, SameLayer = 1, SameGroup = 2, SameLayerAndGroup = 3, All = 4 };

enum class ActionType { Play = 0, Frame = 10, Sound = 11 };

enum class TimelineType {
    Action = 0, ZOrder = 1,
    BoneAll = 10, BoneTranslate = 11, BoneRotate = 12, BoneScale = 13,
    SlotDisplay = 20, SlotColor = 21, SlotDeform = 22,
    IKConstraint = 30,
};

// Entries of the packed 16-bit integer array, relative to a record's offset.
namespace IntEntry {
constexpr int MeshVertexCount = 0;
constexpr int MeshTriangleCount = 1;
constexpr int MeshFloatOffset = 2; // read as unsigned 16 bits
constexpr int MeshWeightOffset = 3; // -1: no weights
constexpr int MeshVertexIndices = 4;
constexpr int WeightBoneCount = 0;
constexpr int WeightFloatOffset = 1; // read as unsigned 16 bits
constexpr int WeightBoneIndices = 2;
} // namespace IntEntry

} // namespace dragonBones
