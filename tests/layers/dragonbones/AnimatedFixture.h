#pragma once

#include <string>

// A hand-written 5.5 export whose animations use every timeline kind: action frames with an
// event, a sound and a play, z-order moves, bone translate/rotate/scale with each tween kind,
// slot display and colour, deform of a plain and a weighted mesh, and IK.
namespace dragonBones::testing {

inline const std::string kAnimatedJson = R"json({
  "name": "animated", "version": "5.5", "frameRate": 20,
  "armature": [{
    "name": "rig",
    "bone": [
      {"name": "hand", "parent": "arm", "transform": {"x": 8}},
      {"name": "root"},
      {"name": "arm", "parent": "root", "transform": {"x": 4, "skY": 45}}
    ],
    "slot": [{"name": "body", "parent": "root"}, {"name": "sleeve", "parent": "arm"}, {"name": "glove", "parent": "hand"}],
    "skin": [{"slot": [
      {"name": "body", "display": [
        {"name": "body_png"},
        {"type": "mesh", "name": "cloth", "vertices": [0, 0, 10, 0, 0, 10, 10, 10],
         "uvs": [0, 0, 1, 0, 0, 1, 1, 1], "triangles": [0, 1, 2, 2, 1, 3]}]},
      {"name": "sleeve", "display": [
        {"type": "mesh", "name": "skin_mesh", "vertices": [0, 0, 4, 0, 0, 4],
         "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
         "bonePose": [0, 1, 0, 0, 1, 12, 0, 2, 0.7071, 0.7071, -0.7071, 0.7071, 4, 0],
         "weights": [2, 0, 0.5, 2, 0.5, 1, 2, 1.0, 1, 0, 1.0]}]},
      {"name": "glove", "display": [{"name": "glove_png"}]}
    ]}],
    "ik": [{"name": "reach", "bone": "hand", "target": "root", "chain": 1}],
    "animation": [{
      "name": "all", "duration": 20, "playTimes": 2,
      "frame": [
        {"duration": 5, "actions": [{"type": 10, "name": "step", "bone": "arm", "ints": [1, 2], "floats": [0.5], "strings": ["left"]}]},
        {"duration": 15, "actions": [{"type": 11, "name": "clang"}, {"gotoAndPlay": "idle"}]}
      ],
      "zOrder": {"frame": [{"duration": 10, "zOrder": [0, 2, 2, -1]}, {"duration": 10}]},
      "bone": [{
        "name": "arm",
        "translateFrame": [{"duration": 10, "tweenEasing": 0, "x": 5, "y": -2},
                           {"duration": 10, "curve": [0.25, 0, 0.75, 1], "x": 10}, {"duration": 0}],
        "rotateFrame": [{"duration": 10, "tweenEasing": 0.5, "rotate": 30, "clockwise": 1},
                        {"duration": 10, "tweenEasing": -0.5, "rotate": -30}, {"duration": 0, "tweenEasing": 1.5, "skew": 10}],
        "scaleFrame": [{"duration": 20, "tweenEasing": null, "x": 2}]
      }, {"name": "hand", "translateFrame": [{"duration": 20, "y": 3}]}],
      "slot": [{"name": "body", "displayFrame": [{"duration": 10, "value": 1}, {"duration": 10, "value": -1}],
                "colorFrame": [{"duration": 10, "tweenEasing": 0, "color": {"aM": 50, "rO": 20}}, {"duration": 10}]}],
      "ffd": [
        {"slot": "body", "name": "cloth", "frame": [{"duration": 10, "tweenEasing": 0, "offset": 2, "vertices": [1, 2, 3]}, {"duration": 10}]},
        {"slot": "sleeve", "name": "skin_mesh", "frame": [{"duration": 20, "vertices": [1, 1, 2, 2, 3, 3]}]}
      ],
      "ik": [{"name": "reach", "frame": [{"duration": 10, "tweenEasing": 0, "bendPositive": false, "weight": 0.5}, {"duration": 10}]}]
    }, {
      "name": "idle", "duration": 10, "playTimes": 0,
      "bone": [{"name": "root", "rotateFrame": [{"duration": 10, "tweenEasing": 0}, {"duration": 0, "rotate": 90}]}]
    }]
  }]
})json";

// 5.0 exports key a bone's whole transform per frame, a slot's display and colour in one list,
// and mesh deforms under "ffd".
inline const std::string kOldStyleJson = R"json({"name": "old", "version": "5.0", "frameRate": 10, "armature": [{"name": "a",
  "bone": [{"name": "b", "transform": {"x": 5}}], "slot": [{"name": "s", "parent": "b"}],
  "skin": [{"slot": [{"name": "s", "display": [{"name": "i0"}, {"name": "i1"}, {"type": "mesh", "name": "m",
    "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}]}]}],
  "animation": [{"name": "n", "duration": 10, "frame": [],
    "bone": [{"name": "b", "frame": [
      {"duration": 4, "tweenEasing": 0, "tweenRotate": 2, "transform": {"x": 10, "y": 2, "scX": 2}},
      {"duration": 4, "tweenEasing": null, "transform": {"x": 20, "skX": 90, "skY": 90}},
      {"duration": 2, "tweenEasing": 0, "transform": {"x": 0, "skX": 40, "skY": 10}}]}],
    "slot": [{"name": "s", "frame": [{"duration": 4, "tweenEasing": 0, "displayIndex": 1, "color": {"aM": 0}},
                                     {"duration": 6, "displayIndex": 2, "color": {"aM": 100}}]}],
    "ffd": [{"name": "m", "slot": "s", "frame": [{"duration": 10, "tweenEasing": 0, "vertices": [0, 0, 2, 2]},
                                                {"duration": 0}]}]}]}]})json";

} // namespace dragonBones::testing
