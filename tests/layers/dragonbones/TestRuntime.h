#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BaseFactory.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/IArmatureProxy.h"
#include "layers/dragonbones/Slot.h"
#include "layers/dragonbones/TextureAtlasData.h"

// Engine stand-ins for the runtime tests, bench and fuzz target: a proxy that records events,
// slots that ignore or count their hooks, plain atlas records and a factory that builds with them.
namespace dragonBones::testing {

class RecordingProxy : public IArmatureProxy {
public:
    bool hasDBEventListener(const std::string &type) const override { return listened.count(type) != 0; }
    void dispatchDBEvent(const std::string &type, EventObject *value) override {
        events.push_back(value->name.empty() ? type : type + ":" + value->name);
        if (onEvent) {
            onEvent(value);
        }
    }
    void addDBEventListener(const std::string &type, const EventListener &) override { listened.insert(type); }
    void removeDBEventListener(const std::string &type, const EventListener &) override { listened.erase(type); }
    void dbInit(Armature *value) override { _armature = value; }
    void dbClear() override {
        _armature = nullptr;
        ++clears;
    }
    void dbUpdate() override {}
    void dbRender() override { ++renders; }
    void dispose() override {
        if (_armature != nullptr) {
            _armature->dispose();
        }
        _armature = nullptr;
    }
    Armature *armature() const override { return _armature; }
    Animation *getAnimation() const override { return _armature != nullptr ? _armature->getAnimation() : nullptr; }
    void listenToAll() {
        for (const char *type : {EventObject::START, EventObject::LOOP_COMPLETE, EventObject::COMPLETE, EventObject::FADE_IN,
                                 EventObject::FADE_IN_COMPLETE, EventObject::FADE_OUT, EventObject::FADE_OUT_COMPLETE,
                                 EventObject::FRAME_EVENT, EventObject::SOUND_EVENT}) {
            listened.insert(type);
        }
    }

    std::set<std::string> listened;
    std::vector<std::string> events;
    std::function<void(EventObject *)> onEvent;
    int clears{0};
    int renders{0};

private:
    Armature *_armature{nullptr};
};

// A slot whose display hooks do nothing.
class QuietSlot : public Slot {
    DRAGONBONES_CLASS_TYPE(QuietSlot)
public:
    QuietSlot() = default;
    ~QuietSlot() override { _onClear(); }
    void _initDisplay(void *, bool) override {}
    void _disposeDisplay(void *, bool) override {}
    void _onUpdateDisplay() override {}
    void _addDisplay() override {}
    void _replaceDisplay(void *, bool) override {}
    void _removeDisplay() override {}
    void _updateZOrder() override {}
    void _updateFrame() override {}
    void _updateMesh() override {}
    void _updateTransform() override {}
    void _identityTransform() override {}
    void _updateVisible() override {}
    void _updateBlendMode() override {}
    void _updateColor() override {}
};

class CountingSlot : public QuietSlot {
    DRAGONBONES_CLASS_TYPE(CountingSlot)
public:
    CountingSlot() = default;
    ~CountingSlot() override { _onClear(); }
    void _updateFrame() override { ++frames; }
    void _updateMesh() override { ++meshes; }
    void _updateColor() override { ++colors; }
    int frames{0};
    int meshes{0};
    int colors{0};

protected:
    void _onClear() override {
        QuietSlot::_onClear();
        frames = meshes = colors = 0;
    }
};

class PlainTexture : public TextureData {
    DRAGONBONES_CLASS_TYPE(PlainTexture)
public:
    PlainTexture() = default;
};

class PlainAtlas : public TextureAtlasData {
    DRAGONBONES_CLASS_TYPE(PlainAtlas)
public:
    PlainAtlas() = default;
    TextureData *createTexture() const override { return BaseObject::borrowObject<PlainTexture>(); }
};

class TestFactory : public BaseFactory {
public:
    using BaseFactory::BaseFactory;
    ~TestFactory() override { clear(true); }
    RecordingProxy *proxyOf(const Armature *armature) const {
        for (const auto &proxy : proxies) {
            if (proxy->armature() == armature) {
                return proxy.get();
            }
        }
        return nullptr;
    }
    std::vector<std::unique_ptr<RecordingProxy>> proxies;

protected:
    TextureAtlasData *_buildTextureAtlasData(TextureAtlasData *atlas, void *) const override {
        return atlas != nullptr ? atlas : BaseObject::borrowObject<PlainAtlas>();
    }
    Armature *_buildArmature(const BuildArmaturePackage &package) const override {
        auto *armature = BaseObject::borrowObject<Armature>();
        auto &self = const_cast<TestFactory &>(*this);
        self.proxies.push_back(std::make_unique<RecordingProxy>());
        armature->init(package.armature, self.proxies.back().get(), self.proxies.back().get(), _dragonBones);
        return armature;
    }
    Slot *_buildSlot(const BuildArmaturePackage &, SlotData *slotData, Armature *armature) const override {
        auto *slot = BaseObject::borrowObject<CountingSlot>();
        slot->init(slotData, armature, slot, slot);
        return slot;
    }
};

inline const std::string kRigAtlasJson = R"json({
  "name": "rig", "imagePath": "rig.png", "width": 128, "height": 128,
  "SubTexture": [
    {"name": "body_png", "x": 0, "y": 0, "width": 40, "height": 20},
    {"name": "a_png", "x": 40, "y": 0, "width": 40, "height": 20,
     "frameX": -5, "frameY": -2, "frameWidth": 50, "frameHeight": 30},
    {"name": "b_png", "x": 80, "y": 0, "width": 10, "height": 10},
    {"name": "quad", "x": 0, "y": 20, "width": 10, "height": 10},
    {"name": "gem_png", "x": 0, "y": 40, "width": 8, "height": 8}
  ]
})json";

// Frame rate 10: a duration of 10 frames is one second.
inline const std::string kRigJson = R"json({
  "name": "rig", "version": "5.5", "frameRate": 10,
  "armature": [{
    "name": "rig",
    "bone": [
      {"name": "root", "transform": {"x": 10, "y": 5}},
      {"name": "arm", "parent": "root", "transform": {"x": 20, "skX": 90, "skY": 90}},
      {"name": "hand", "parent": "arm", "transform": {"x": 10, "skX": 30, "scX": -1}},
      {"name": "aimer", "length": 10},
      {"name": "t", "transform": {"y": 10}},
      {"name": "upper", "length": 10},
      {"name": "lower", "parent": "upper", "length": 10, "transform": {"x": 10}},
      {"name": "goal", "transform": {"x": 10, "y": 10}},
      {"name": "pad", "transform": {"x": 100, "y": 100}}
    ],
    "slot": [
      {"name": "body", "parent": "root"},
      {"name": "rect", "parent": "arm"},
      {"name": "ellipse", "parent": "root"},
      {"name": "poly", "parent": "pad"},
      {"name": "swap", "parent": "root"},
      {"name": "mesh", "parent": "root"},
      {"name": "child", "parent": "root"}
    ],
    "skin": [{
      "slot": [
        {"name": "body", "display": [{"name": "body_png"}]},
        {"name": "rect", "display": [{"type": "boundingBox", "name": "rbox", "width": 20, "height": 10}]},
        {"name": "ellipse", "display": [{"type": "boundingBox", "subType": "ellipse", "name": "ebox", "width": 20, "height": 10}]},
        {"name": "poly", "display": [{"type": "boundingBox", "subType": "polygon", "name": "pbox",
                                      "vertices": [0, 0, 10, 0, 10, 10, 5, 5, 0, 10]}]},
        {"name": "swap", "display": [{"name": "a_png"}, {"name": "b_png"}]},
        {"name": "mesh", "display": [{"type": "mesh", "name": "quad", "vertices": [0, 0, 10, 0, 10, 10, 0, 10],
                                      "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 0, 2, 3]}]},
        {"name": "child", "display": [{"type": "armature", "name": "gem", "path": "gem"}]}
      ]
    }, {
      "name": "alt",
      "slot": [{"name": "swap", "display": [{"name": "b_png"}]}]
    }],
    "ik": [
      {"name": "aimIK", "bone": "aimer", "target": "t"},
      {"name": "legIK", "bone": "lower", "target": "goal", "chain": 1, "bendPositive": true}
    ],
    "animation": [
      {"name": "line", "duration": 10, "bone": [{"name": "root", "translateFrame": [
        {"duration": 10, "tweenEasing": 0, "x": 0}, {"duration": 0, "x": 100}]}]},
      {"name": "step", "duration": 10, "bone": [{"name": "root", "translateFrame": [
        {"duration": 10, "x": 0}, {"duration": 0, "x": 100}]}]},
      {"name": "quadIn", "duration": 10, "bone": [{"name": "root", "translateFrame": [
        {"duration": 10, "tweenEasing": -1, "x": 0}, {"duration": 0, "x": 100}]}]},
      {"name": "quadOut", "duration": 10, "bone": [{"name": "root", "translateFrame": [
        {"duration": 10, "tweenEasing": 1, "x": 0}, {"duration": 0, "x": 100}]}]},
      {"name": "quadInOut", "duration": 10, "bone": [{"name": "root", "translateFrame": [
        {"duration": 10, "tweenEasing": 2, "x": 0}, {"duration": 0, "x": 100}]}]},
      {"name": "curve", "duration": 10, "bone": [{"name": "root", "translateFrame": [
        {"duration": 10, "curve": [0.25, 0.1, 0.25, 1], "x": 0}, {"duration": 0, "x": 100}]}]},
      {"name": "spin", "duration": 10, "bone": [{"name": "root", "rotateFrame": [
        {"duration": 10, "tweenEasing": 0, "rotate": 0, "clockwise": 1}, {"duration": 0, "rotate": -90}]}]},
      {"name": "spinShort", "duration": 10, "bone": [{"name": "root", "rotateFrame": [
        {"duration": 10, "tweenEasing": 0, "rotate": 0}, {"duration": 0, "rotate": -90}]}]},
      {"name": "spinBack", "duration": 10, "bone": [{"name": "root", "rotateFrame": [
        {"duration": 10, "tweenEasing": 0, "rotate": 0, "clockwise": -1}, {"duration": 0, "rotate": 90}]}]},
      {"name": "grow", "duration": 10, "bone": [{"name": "root", "scaleFrame": [
        {"duration": 10, "tweenEasing": 0}, {"duration": 0, "x": 3, "y": 0.5}]}]},
      {"name": "hold100", "duration": 10, "playTimes": 0, "bone": [
        {"name": "root", "translateFrame": [{"x": 100}]}, {"name": "arm", "translateFrame": [{"x": 100}]}]},
      {"name": "hold10", "duration": 10, "playTimes": 0, "bone": [
        {"name": "root", "translateFrame": [{"x": 10}]}, {"name": "arm", "translateFrame": [{"x": 10}]}]},
      {"name": "events", "duration": 10, "playTimes": 2, "frame": [
        {"duration": 5, "actions": [{"type": 10, "name": "f0", "bone": "arm", "ints": [7], "strings": ["s"]}]},
        {"duration": 5, "actions": [{"type": 10, "name": "f5"}, {"type": 11, "name": "s5"}]}]},
      {"name": "slots", "duration": 10,
       "slot": [{"name": "swap",
                 "displayFrame": [{"duration": 5, "value": 0}, {"duration": 5, "value": 1}],
                 "colorFrame": [{"duration": 10, "tweenEasing": 0, "color": {"aM": 100}},
                                {"duration": 0, "color": {"aM": 0, "rO": 100}}]}],
       "ffd": [{"name": "quad", "slot": "mesh", "frame": [
         {"duration": 10, "tweenEasing": 0}, {"duration": 0, "offset": 2, "vertices": [4, 6]}]}],
       "zOrder": {"frame": [{"duration": 10, "zOrder": [0, 2]}]},
       "ik": [{"name": "aimIK", "frame": [{"duration": 10, "tweenEasing": 0, "weight": 1},
                                         {"duration": 0, "weight": 0, "bendPositive": false}]}]}
    ]
  }, {
    "name": "gem",
    "defaultActions": [{"gotoAndPlay": "shine"}],
    "bone": [{"name": "g"}],
    "slot": [{"name": "gs", "parent": "g"}],
    "skin": [{"slot": [{"name": "gs", "display": [{"name": "gem_png"}]}]}],
    "animation": [{"name": "shine", "duration": 10, "playTimes": 0,
                   "bone": [{"name": "g", "translateFrame": [{"duration": 10, "tweenEasing": 0}, {"duration": 0, "x": 10}]}]}]
  }]
})json";

} // namespace dragonBones::testing
