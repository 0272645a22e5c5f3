#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/WorldClock.h"

namespace dragonBones {

class Animation;
class ArmatureData;
class Bone;
class DragonBones;
class DragonBonesData;
class EventObject;
class IArmatureProxy;
class IEventDispatcher;
class IKConstraintData;
class Slot;
class TextureAtlasData;
class TransformObject;

// An IK constraint's live state: the data's weight and bend, which IK timelines may change.
struct IKConstraint {
    IKConstraintData *data{nullptr};
    Bone *bone{nullptr};
    Bone *target{nullptr};
    Bone *root{nullptr};
    bool bendPositive{true};
    float weight{1.0F};
};

// A built skeleton: bones parent-first, slots in draw order, its animation, its proxy.
class Armature : public BaseObject, public virtual IAnimatable {
    DRAGONBONES_CLASS_TYPE(Armature)
public:
    Armature() = default;
    ~Armature() override { _onClear(); }

    bool inheritAnimation{true};
    void *userData{nullptr};
    int _cacheFrameIndex{-1};
    ArmatureData *_armatureData{nullptr};
    Slot *_parent{nullptr}; // the slot showing this armature as a child armature
    TextureAtlasData *_replaceTextureAtlasData{nullptr}; // searched first for display textures
    bool _zOrderDirty{false};
    bool _resetUndrivenBones{true}; // bones no state drove this advance return to the setup pose
    DragonBones *_dragonBones{nullptr};

    void init(ArmatureData *armatureData, IArmatureProxy *proxy, void *display, DragonBones *dragonBones);
    void _addBone(Bone *value);
    void _addSlot(Slot *value);
    void _addConstraint(IKConstraintData *value);
    // Keeps a record the armature's displays use alive until the armature is cleared.
    void _retain(SharedRecord *record);
    // Keeps alive the export listing the armature data and the one its parent names (animation
    // states read the packed arrays through it); null, holding nothing, when no live export lists it.
    DragonBonesData *_retainExportsOf(const ArmatureData &data);
    // Queues a play action (an event whose actionData plays an animation); it runs at the start
    // of the next advance.
    void _bufferAction(EventObject *action, bool append);
    // Hands an event to the world, or returns it at once when nobody would hear it.
    void _bufferEvent(EventObject *value);
    // Leaves the clock; the world returns the armature to its pool at its next advance (at once
    // without a world).
    void dispose();
    bool isDisposed() const { return _disposed; }
    void advanceTime(float passedTime) override;
    void render() override;
    // Marks one bone (every bone for the empty name) for update, and with updateSlot their slots.
    void invalidUpdate(const std::string &boneName = "", bool updateSlot = false);
    // The first slot in draw order whose current bounding box holds the point (armature space), or null.
    Slot *containsPoint(float x, float y) const;
    Bone *getBone(const std::string &name) const;
    Bone *getBoneByDisplay(void *display) const;
    Slot *getSlot(const std::string &name) const;
    Slot *getSlotByDisplay(void *display) const;
    const std::vector<Bone *> &getBones() const { return _bones; }
    const std::vector<Slot *> &getSlots() const { return _slots; }
    std::vector<IKConstraint> &getConstraints() { return _constraints; }
    unsigned getCacheFrameRate() const;
    // Stores the rate in the data and sizes its animations' cached frame lists.
    void setCacheFrameRate(unsigned value);
    const std::string &getName() const;
    ArmatureData *getArmatureData() const { return _armatureData; }
    Animation *getAnimation() const { return _animation; }
    IArmatureProxy *getProxy() const { return _proxy; }
    IEventDispatcher *getEventDispatcher() const;
    void *getDisplay() const { return _display; }
    WorldClock *getClock() const override { return _clock; }
    void setClock(WorldClock *value) override;
    Slot *getParent() const { return _parent; }
    void *getReplacedTexture() const { return _replacedTexture; }
    // A new texture marks every slot's display for refresh.
    void setReplacedTexture(void *value);
    bool getFlipX() const { return _flipX; }
    bool getFlipY() const { return _flipY; }
    void setFlipX(bool value);
    void setFlipY(bool value);

protected:
    void _onClear() override;

private:
    void sortSlots();
    void runBufferedActions();
    void updateBones();
    void solve(const IKConstraint &constraint);

    bool _disposed{false};
    bool _flipX{false};
    bool _flipY{false};
    bool _advancing{false};
    void *_replacedTexture{nullptr};
    std::vector<Bone *> _bones;
    std::vector<Slot *> _slots;
    // Indexes of the lists, so building (and looking up) thousands of slots stays linear.
    std::unordered_set<const TransformObject *> _members;
    std::unordered_map<std::string, Bone *> _bonesByName;
    std::unordered_map<std::string, Slot *> _slotsByName;
    std::vector<IKConstraint> _constraints;
    std::vector<Bone *> _posedAhead; // chain ends posed with their root in this advance
    std::vector<EventObject *> _actions;
    std::vector<SharedRecord *> _retained;
    Animation *_animation{nullptr};
    IArmatureProxy *_proxy{nullptr};
    void *_display{nullptr};
    WorldClock *_clock{nullptr};
};

} // namespace dragonBones
