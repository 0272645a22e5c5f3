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

// A timeline record in the unsigned 16-bit timeline array, relative to TimelineData::offset.
// Offsets in it count from its animation's bases (AnimationData::frameOffset, frameIntOffset,
// frameFloatOffset), so only one animation, not the whole file, must fit 16 bits. Key frame i's
// record starts at frameArray[frameOffset + timelineArray[offset + FrameOffsets + i]]; its values
// (FrameValueCount per key frame) start at FrameValueOffset + i × FrameValueCount after the base
// of the value array of its kind (below).
namespace TimelineEntry {
constexpr int Scale = 0; // play speed of the timeline × 100
constexpr int Offset = 1; // start offset as a share of the animation × 100
constexpr int KeyFrameCount = 2;
constexpr int FrameValueCount = 3;
constexpr int FrameValueOffset = 4;
constexpr int FrameOffsets = 5;
} // namespace TimelineEntry

// A key frame record in the signed 16-bit frame array. Every frame starts with its position in
// frames. Tween frames (bone, colour, deform and IK timelines) go on with their tween type; a quad
// tween adds its easing × 100, a curve its sample count and samples × 10000 (a positive count n:
// the curve's progress at (k + 1) / (n + 1), k = 0 .. n - 1; a negative count -n: at k / (n - 1),
// both ends included); step and linear frames end after the type. The last key frame keeps its
// tween: while its animation loops it tweens toward key frame 0 over the rest of the animation.
// Display frames go on with the display index. Action frames go on with a count and that many
// indices into ArmatureData::actions; z-order frames with a count (0: the setup order, else the
// slot count) and per place in draw order the setup index of the slot drawn there.
namespace FrameEntry {
constexpr int Position = 0;
constexpr int TweenType = 1;
constexpr int TweenEasingOrSampleCount = 2;
constexpr int TweenSamples = 3;
constexpr int DisplayIndex = 1;
constexpr int ActionCount = 1;
constexpr int ActionIndices = 2;
constexpr int ZOrderCount = 1;
constexpr int ZOrderPlaces = 2;
} // namespace FrameEntry

// A deform timeline's record in frameIntArray: its FrameValueCount entry holds the record's
// offset after frameIntOffset (not a count), its FrameValueOffset the offset of key frame 0's
// floats after frameFloatOffset; key frame i's floats follow at i × ValueCount. They are the
// deltas of the mesh's floats [ValueOffset, ValueOffset + ValueCount); the others take the
// unkeyed deltas at FloatOffset after frameFloatOffset, in order. Offsets read as unsigned 16 bits.
namespace DeformEntry {
constexpr int MeshOffset = 0; // the mesh record in intArray
constexpr int Count = 1; // deformed floats: x, y per vertex, or per bone-vertex pair of a weighted mesh
constexpr int ValueCount = 2;
constexpr int ValueOffset = 3;
constexpr int FloatOffset = 4;
constexpr int Entries = 5;
} // namespace DeformEntry

enum class TweenType { None = 0, Line = 1, Curve = 2, QuadIn = 3, QuadOut = 4, QuadInOut = 5 };

// Timelines whose values are floats of frameFloatArray addressed by FrameValueOffset (deform
// timelines name their record in frameIntArray too).
inline bool isFloatTimeline(TimelineType type) {
    return type == TimelineType::BoneAll || type == TimelineType::BoneTranslate || type == TimelineType::BoneRotate ||
           type == TimelineType::BoneScale;
}

// Values per key frame, by timeline kind:
// - bone all: 6 floats in frameFloatArray, x, y, rotation, skew (radians, unwound as below),
//   scale x, y;
// - bone translate, rotate, scale: 2 floats in frameFloatArray (x, y; rotation, skew in radians,
//   rotations unwound so that the tween from one key frame to the next runs straight between
//   them; scale x, y);
// - slot colour: 1 entry in frameIntArray, read as unsigned 16 bits: the offset of 8 entries in
//   DragonBonesData::colors() (multipliers alpha, red, green, blue in 0..100, then offsets in
//   -255..255);
// - IK: 2 entries in frameIntArray, bend positive (0 or 1) and weight × 100;
// - deform: the floats of DeformEntry, already scaled;
// - display, action and z-order: none in the value arrays (FrameValueCount 0): the frame record
//   holds them.

} // namespace dragonBones
