#pragma once

#include <string>

// A hand-written 5.5 export: bones listed child first, every display kind, a weighted mesh
// with a slot pose, a mesh sharing its vertices, IK chains of 0 and 1, real-export extras.
namespace dragonBones::testing {

inline const std::string kArmatureJson = R"json({
  "name": "hero", "version": "5.5", "compatibleVersion": "5.5", "frameRate": 30,
  "armature": [{
    "name": "body", "type": "Armature",
    "aabb": {"x": -10, "y": -20, "width": 40, "height": 50},
    "defaultActions": [{"gotoAndPlay": "walk"}],
    "bone": [
      {"name": "arm", "parent": "root", "length": 12, "inheritScale": false,
       "transform": {"x": 5, "y": -3, "skX": 30, "skY": 90, "scX": 2, "scY": -1}},
      {"name": "root"},
      {"name": "hand", "parent": "arm", "inheritRotation": false, "inheritReflection": false}
    ],
    "slot": [
      {"name": "torso", "parent": "root"},
      {"name": "sleeve", "parent": "arm", "displayIndex": -1, "blendMode": "multiply",
       "color": {"aM": 50, "rM": 0, "gO": -255, "bO": 120}}
    ],
    "skin": [{
      "slot": [
        {"name": "torso", "display": [
          {"name": "torso_png", "transform": {"x": 1, "y": 2, "skX": -90, "skY": -90}},
          {"name": "torso_pivot", "path": "atlas/torso", "pivot": {"x": 0, "y": 1}},
          {"type": "armature", "name": "child_armature", "path": "gem"},
          {"type": "future", "name": "unknown_kind"},
          {"type": "mesh", "name": "cloth", "vertices": [0, 0, 10, 0, 0, 10, 10, 10],
           "uvs": [0, 0, 1, 0, 0, 1, 1, 1], "triangles": [0, 1, 2, 2, 1, 3]}
        ]},
        {"name": "sleeve", "display": [
          {"type": "mesh", "name": "skin_mesh", "vertices": [0, 0, 4, 0, 0, 4],
           "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
           "slotPose": [1, 0, 0, 1, 2, 3],
           "bonePose": [1, 1, 0, 0, 1, 10, 0, 2, 0, 1, -1, 0, 0, 5],
           "weights": [2, 1, 0.5, 2, 0.5, 1, 2, 1.0, 1, 1, 1.0]},
          {"type": "mesh", "name": "linked", "share": "cloth", "inheritDeform": false},
          {"type": "boundingBox", "name": "hit", "width": 8, "height": 6, "color": 16711680},
          {"type": "boundingBox", "name": "round", "subType": "ellipse", "width": 4, "height": 2},
          {"type": "boundingBox", "name": "poly", "subType": "polygon", "vertices": [-1, -2, 3, -2, 3, 5]}
        ]}
      ]
    }],
    "ik": [
      {"name": "reach", "bone": "hand", "target": "root", "bendPositive": false, "chain": 1, "weight": 0.5},
      {"bone": "arm", "target": "hand"}
    ],
    "animation": [
      {"name": "walk", "duration": 15, "playTimes": 0, "fadeInTime": 0.25},
      {"name": "idle"}
    ]
  }, {
    "name": "gem", "frameRate": 60
  }]
})json";

} // namespace dragonBones::testing
