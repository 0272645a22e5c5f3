#pragma once

#include <string>

// Hand-written exports for how animations play: the cross-fade a frame action starts, last key
// frames tweening back while looping, a pose without duration, actions and events under every
// key an export uses, IK key frames, colour and deform.
namespace dragonBones::testing {

// Frame rate 25; bone b 10 along the root. "a" (28 frames) moves b 0 to 100, fires "evt" at 27
// and plays "b" at 28; "b" (6 frames, looping, fade-in 0.1 s) holds x -50 and moves y 20 to 40.
inline const std::string kCrossFadeJson = R"json({"name": "fade", "version": "5.5", "frameRate": 25, "armature": [{"name": "a",
  "bone": [{"name": "root"}, {"name": "b", "parent": "root", "transform": {"x": 10}}],
  "animation": [
    {"name": "a", "duration": 28,
     "frame": [{"duration": 27}, {"events": [{"name": "evt"}]}, {"duration": 0, "action": "b"}],
     "bone": [{"name": "b", "translateFrame": [{"duration": 28, "tweenEasing": 0, "x": 0}, {"duration": 0, "x": 100}]}]},
    {"name": "b", "duration": 6, "playTimes": 0, "fadeInTime": 0.1,
     "bone": [{"name": "b", "translateFrame": [{"duration": 6, "tweenEasing": 0, "x": -50, "y": 20},
                                              {"duration": 0, "x": -50, "y": 40}]}]}]}]})json";

// Frame rate 10. "wrap" (10 frames, twice) keys the root's x, a colour and a deform at 0 and 5,
// both tweened; "pose" lasts 0 frames and "still" has no duration, as real exports write a static
// pose; "steps" keys the root's x at frames 0, 1 and 2 by key frames without durations; "cues" fires and plays from animation, bone (5.0 whole
// transform) and display frames; "aim" keys the IK constraint. The slot "gem" shows the child
// armature "spark".
inline const std::string kPlayJson = R"json({"name": "play", "version": "5.5", "frameRate": 10, "armature": [{"name": "a",
  "bone": [{"name": "root"}, {"name": "gem", "parent": "root"}, {"name": "reach", "parent": "root", "length": 10},
           {"name": "target", "transform": {"x": 10, "y": 10}}],
  "slot": [{"name": "gem", "parent": "gem"}, {"name": "tint", "parent": "root"}, {"name": "cloth", "parent": "root"}],
  "skin": [{"slot": [
    {"name": "gem", "display": [{"type": "armature", "name": "spark", "path": "spark"}]},
    {"name": "tint", "display": [{"name": "t"}]},
    {"name": "cloth", "display": [{"type": "mesh", "name": "cloth", "vertices": [0, 0, 10, 0, 0, 10],
                                   "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}]}]}],
  "ik": [{"name": "aim", "bone": "reach", "target": "target"}],
  "animation": [
    {"name": "wrap", "duration": 10, "playTimes": 2,
     "bone": [{"name": "root", "translateFrame": [{"duration": 5, "tweenEasing": 0, "x": 0},
                                                 {"duration": 5, "tweenEasing": 0, "x": 100}]}],
     "slot": [{"name": "tint", "colorFrame": [{"duration": 5, "tweenEasing": 0, "color": {"aM": 100}},
                                             {"duration": 5, "tweenEasing": 0, "color": {"aM": 0, "rO": -100}}]}],
     "ffd": [{"name": "cloth", "slot": "cloth", "frame": [{"duration": 5, "tweenEasing": 0},
                                                         {"duration": 5, "tweenEasing": 0, "offset": 2, "vertices": [4, 6]}]}]},
    {"name": "pose", "duration": 0, "bone": [{"name": "root", "translateFrame": [{"x": 7}]}]},
    {"name": "still", "playTimes": 0, "bone": [{"name": "root", "translateFrame": [{"x": 7}]}]},
    {"name": "steps", "duration": 3, "bone": [{"name": "root", "translateFrame": [{"x": 1}, {"x": 2}, {"x": 3}]}]},
    {"name": "cues", "duration": 10,
     "frame": [{"duration": 2, "event": "e0", "sound": "s0"},
               {"duration": 8, "events": ["e2", {"name": "e2b", "ints": [1]}], "actions": [{"name": "glow", "slot": "gem"}]}],
     "bone": [{"name": "gem", "frame": [{"duration": 4, "transform": {}}, {"duration": 6, "action": "shine", "event": "boneEvent"}]}],
     "slot": [{"name": "gem", "displayFrame": [{"duration": 6}, {"duration": 4, "action": "glow", "events": [{"name": "slotEvent"}]}]}]},
    {"name": "aim", "duration": 10, "playTimes": 0,
     "ik": [{"name": "aim", "frame": [{"duration": 4, "tweenEasing": 0, "weight": 0.5, "bendPositive": false},
                                     {"duration": 3, "weight": 0.2},
                                     {"duration": 3, "tweenEasing": 0, "weight": 0.8}]}]}]
}, {
  "name": "spark", "bone": [{"name": "s"}],
  "animation": [{"name": "shine", "duration": 10, "playTimes": 0}, {"name": "glow", "duration": 10, "playTimes": 0}]
}]})json";

// Bounding boxes on several slots, in draw order: "under" (120 x 10 on the root), "over" (10 x 10
// on "turned": 50 along, turned 90° and scaled 2 along its x), on "far" (200 along) "swap" (an
// ellipse 40 x 20, or an image) and "poly" (a 20 x 20 square with a V notch cut from its top), and
// "moving" (10 x 10 on "mover", 100 below the root), which "slide" moves 100 along x in 10 frames.
inline const std::string kHitJson = R"json({"name": "hit", "version": "5.5", "frameRate": 10, "armature": [{"name": "a",
  "bone": [{"name": "root"}, {"name": "turned", "parent": "root", "transform": {"x": 50, "skX": 90, "skY": 90, "scX": 2}},
           {"name": "far", "parent": "root", "transform": {"x": 200}}, {"name": "mover", "parent": "root", "transform": {"y": 100}}],
  "slot": [{"name": "under", "parent": "root"}, {"name": "over", "parent": "turned"}, {"name": "swap", "parent": "far"},
           {"name": "poly", "parent": "far"}, {"name": "moving", "parent": "mover"}],
  "animation": [{"name": "slide", "duration": 10,
    "bone": [{"name": "mover", "translateFrame": [{"duration": 10, "tweenEasing": 0, "x": 0}, {"duration": 0, "x": 100}]}]}],
  "skin": [{"slot": [
    {"name": "under", "display": [{"type": "boundingBox", "name": "u", "width": 120, "height": 10}]},
    {"name": "over", "display": [{"type": "boundingBox", "name": "o", "width": 10, "height": 10}]},
    {"name": "swap", "display": [{"type": "boundingBox", "subType": "ellipse", "name": "e", "width": 40, "height": 20}, {"name": "img"}]},
    {"name": "poly", "display": [{"type": "boundingBox", "subType": "polygon", "name": "p",
                                  "vertices": [0, 0, 20, 0, 20, 20, 10, 10, 0, 20]}]},
    {"name": "moving", "display": [{"type": "boundingBox", "name": "m", "width": 10, "height": 10}]}]}]}]})json";

} // namespace dragonBones::testing
