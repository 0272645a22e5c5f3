#include "layers/dragonbones/Armature.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/EventObject.h"
#include "layers/dragonbones/IArmatureProxy.h"
#include "layers/dragonbones/Slot.h"

namespace dragonBones {
namespace {

float angleOf(float x, float y) { return std::atan2(y, x); }

// Turns the bone so its x axis points at (x, y) by the weighted share of the turn.
void aim(Bone &bone, float x, float y, float weight) {
    const Matrix &m = bone.globalTransformMatrix;
    const float turn = Transform::normalizeRadian(angleOf(x - m.tx, y - m.ty) - angleOf(m.a, m.b));
    bone.rotateGlobal(turn * weight);
}

} // namespace

void Armature::init(ArmatureData *armatureData, IArmatureProxy *proxy, void *display, DragonBones *dragonBones) {
    if (_armatureData != nullptr) {
        return;
    }
    _armatureData = armatureData;
    _proxy = proxy;
    _display = display;
    _dragonBones = dragonBones;
    _retain(armatureData->parent);
    _animation = BaseObject::borrowObject<Animation>();
    _animation->init(this);
    if (_proxy != nullptr) {
        _proxy->dbInit(this);
    }
}

void Armature::_addBone(Bone *value) {
    if (value != nullptr && _members.insert(value).second) {
        _bones.push_back(value);
        _bonesByName.try_emplace(value->getName(), value);
    }
}

void Armature::_addSlot(Slot *value) {
    if (value != nullptr && _members.insert(value).second) {
        _slots.push_back(value);
        _slotsByName.try_emplace(value->getName(), value);
        _zOrderDirty = true;
    }
}

void Armature::_addConstraint(IKConstraintData *value) {
    IKConstraint constraint;
    constraint.data = value;
    constraint.bone = getBone(value->bone->name);
    constraint.target = getBone(value->target->name);
    constraint.root = value->root != nullptr ? getBone(value->root->name) : constraint.bone;
    constraint.bendPositive = value->bendPositive;
    constraint.weight = value->weight;
    OX_WARN_FAIL_IF(constraint.bone == nullptr || constraint.target == nullptr || constraint.root == nullptr, ,
                    "dragonBones: an IK constraint of %s names bones the armature lacks; skipped", getName().c_str());
    constraint.bone->_hasConstraint = constraint.root->_hasConstraint = true;
    _constraints.push_back(constraint);
}

void Armature::_retain(SharedRecord *record) {
    if (record != nullptr && std::find(_retained.begin(), _retained.end(), record) == _retained.end()) {
        record->_retain();
        _retained.push_back(record);
    }
}

DragonBonesData *Armature::_retainExportsOf(const ArmatureData &data) {
    DragonBonesData *holder = DragonBonesData::holderOf(data);
    if (holder == nullptr) {
        return nullptr;
    }
    _retain(holder);
    if (BaseObject::isLive(data.parent) && !data.parent->isInPool()) {
        _retain(data.parent);
    }
    return holder;
}

void Armature::_bufferAction(EventObject *action, bool append) {
    if (action == nullptr) {
        return;
    }
    if (append) {
        _actions.push_back(action);
    } else {
        _actions.insert(_actions.begin(), action);
    }
}

void Armature::_bufferEvent(EventObject *value) {
    if (_dragonBones != nullptr && !_disposed) {
        _dragonBones->bufferEvent(value);
    } else {
        value->returnToPool();
    }
}

void Armature::dispose() {
    // Pooled armatures are cleared ones; a built one goes whatever data script left it with.
    if (_disposed || isInPool()) {
        return;
    }
    _disposed = true;
    setClock(nullptr);
    if (_parent != nullptr) {
        // The parent slot must not keep showing (or advancing) an armature that goes back to its pool.
        for (DisplayPair &pair : _parent->_displayList) {
            if (pair.first == this) {
                pair.first = nullptr;
            }
        }
        if (_parent->_childArmature == this) {
            _parent->_childArmature = nullptr;
            _parent->_displayDirty = true;
        }
        _parent = nullptr;
    }
    if (_dragonBones != nullptr) {
        _dragonBones->bufferObject(this);
    } else {
        returnToPool();
    }
}

namespace {

void playIn(Armature *armature, const std::string &name) {
    if (armature != nullptr && armature->getAnimation() != nullptr) {
        armature->getAnimation()->fadeIn(name);
    }
}

} // namespace

// A play action naming a slot plays in its child armature; one naming a bone in the child
// armatures of its slots that inherit animations; any other in this armature. Each fades in with
// the animation's own fade-in time and play times.
void Armature::runBufferedActions() {
    std::vector<EventObject *> actions;
    actions.swap(_actions);
    for (EventObject *action : actions) {
        const ActionData *data = action->actionData;
        if (data != nullptr && data->type == ActionType::Play) {
            if (data->slot != nullptr) {
                const Slot *slot = getSlot(data->slot->name);
                playIn(slot != nullptr ? slot->getChildArmature() : nullptr, data->name);
            } else if (data->bone != nullptr) {
                const Bone *bone = getBone(data->bone->name);
                for (std::size_t i = 0; bone != nullptr && i < _slots.size(); ++i) {
                    Armature *child = _slots[i]->getParent() == bone ? _slots[i]->getChildArmature() : nullptr;
                    playIn(child != nullptr && child->inheritAnimation ? child : nullptr, data->name);
                }
            } else {
                playIn(this, data->name);
            }
        }
        action->returnToPool();
    }
}

void Armature::advanceTime(float passedTime) {
    if (_disposed || _armatureData == nullptr || _advancing) {
        return;
    }
    if (!(passedTime > 0.0F) || !std::isfinite(passedTime)) {
        passedTime = 0.0F;
    }
    _advancing = true;
    _animation->advanceTime(passedTime);
    if (_zOrderDirty) {
        sortSlots();
    }
    updateBones();
    // Index walk: a slot's child armature may change the display list while it advances.
    for (std::size_t i = 0; i < _slots.size(); ++i) {
        Slot *slot = _slots[i];
        slot->update(_cacheFrameIndex);
        if (Armature *child = slot->getChildArmature()) {
            child->advanceTime(passedTime);
        }
    }
    // Play actions of this advance start their animations now, posed from the next advance on.
    runBufferedActions();
    _advancing = false;
    if (_proxy != nullptr) {
        _proxy->dbUpdate();
    }
}

void Armature::render() {
    if (!_disposed && _proxy != nullptr) {
        _proxy->dbRender();
    }
}

void Armature::sortSlots() {
    _zOrderDirty = false;
    std::stable_sort(_slots.begin(), _slots.end(), [](const Slot *l, const Slot *r) { return l->_zOrder < r->_zOrder; });
    for (Slot *slot : _slots) {
        slot->_updateZOrder();
    }
}

// Bones pose in update order; a constraint is solved as soon as its root is posed, so the
// bones after it pose from the turned root. A chain's end bone is posed (and turned) with its
// root and not again in its own turn.
void Armature::updateBones() {
    for (Bone *bone : _bones) {
        const auto ahead = std::find(_posedAhead.begin(), _posedAhead.end(), bone);
        if (ahead != _posedAhead.end()) {
            _posedAhead.erase(ahead);
        } else {
            bone->update(_cacheFrameIndex);
        }
        if (!bone->_hasConstraint) {
            continue;
        }
        for (const IKConstraint &constraint : _constraints) {
            if (constraint.root != bone || !(constraint.weight > 0.0F)) {
                continue;
            }
            if (constraint.bone != bone) {
                constraint.bone->update(_cacheFrameIndex);
                _posedAhead.push_back(constraint.bone);
            }
            solve(constraint);
        }
    }
    _posedAhead.clear();
}

// Chain 0 aims the bone at the target. Chain 1 first turns the root (the bone's parent) so that,
// with the two bone lengths, the bone's end can reach the target (law of cosines; bendPositive
// gives the joint a positive, clockwise on screen, bend, the other way under a reflecting
// parent), then aims the bone. Each turn is the weighted share of the full one.
void Armature::solve(const IKConstraint &c) {
    const float tx = c.target->globalTransformMatrix.tx, ty = c.target->globalTransformMatrix.ty;
    if (c.root != c.bone) {
        Bone &parent = *c.root;
        const Matrix &p = parent.globalTransformMatrix;
        const Matrix &b = c.bone->globalTransformMatrix;
        const float l1 = std::hypot(b.tx - p.tx, b.ty - p.ty);
        const float l2 = (c.bone->_boneData != nullptr ? c.bone->_boneData->length : 0.0F) * std::hypot(b.a, b.b);
        const float reach = std::hypot(tx - p.tx, ty - p.ty);
        bool reflected = _flipX != _flipY;
        if (const Bone *above = parent.getParent()) {
            const Matrix &m = above->globalTransformMatrix;
            reflected = m.a * m.d - m.b * m.c < 0.0F;
        }
        const bool bendPositive = c.bendPositive != reflected;
        if (l1 > 0.0F && l2 > 0.0F && reach > 0.0F) {
            const float distance = std::clamp(reach, std::abs(l1 - l2), l1 + l2);
            const float cosine = std::clamp((l1 * l1 + distance * distance - l2 * l2) / (2.0F * l1 * distance), -1.0F, 1.0F);
            const float opening = std::acos(cosine);
            const float want = angleOf(tx - p.tx, ty - p.ty) + (bendPositive ? -opening : opening);
            const float current = angleOf(b.tx - p.tx, b.ty - p.ty);
            parent.rotateGlobal(Transform::normalizeRadian(want - current) * c.weight);
            c.bone->updateByConstraint();
        }
    }
    aim(*c.bone, tx, ty, c.weight);
}

void Armature::invalidUpdate(const std::string &boneName, bool updateSlot) {
    for (Bone *bone : _bones) {
        if (!boneName.empty() && bone->getName() != boneName) {
            continue;
        }
        bone->invalidUpdate();
        if (updateSlot) {
            for (Slot *slot : _slots) {
                if (slot->getParent() == bone) {
                    slot->invalidUpdate();
                }
            }
        }
    }
}

Slot *Armature::containsPoint(float x, float y) const {
    for (Slot *slot : _slots) {
        if (slot->containsPoint(x, y)) {
            return slot;
        }
    }
    return nullptr;
}

namespace {

// The first member of that name: the index answers while names stay as they were added; script
// may rename a member's data, so a miss (or a renamed hit) looks along the list.
template <class T>
T *findNamed(const std::unordered_map<std::string, T *> &byName, const std::vector<T *> &list, const std::string &name) {
    const auto it = byName.find(name);
    if (it != byName.end() && it->second->getName() == name) {
        return it->second;
    }
    for (T *member : list) {
        if (member->getName() == name) {
            return member;
        }
    }
    return nullptr;
}

} // namespace

Bone *Armature::getBone(const std::string &name) const { return findNamed(_bonesByName, _bones, name); }

Bone *Armature::getBoneByDisplay(void *display) const {
    Slot *slot = getSlotByDisplay(display);
    return slot != nullptr ? slot->getParent() : nullptr;
}

Slot *Armature::getSlot(const std::string &name) const { return findNamed(_slotsByName, _slots, name); }

Slot *Armature::getSlotByDisplay(void *display) const {
    if (display == nullptr) {
        return nullptr;
    }
    for (Slot *slot : _slots) {
        if (slot->getDisplay() == display) {
            return slot;
        }
    }
    return nullptr;
}

unsigned Armature::getCacheFrameRate() const { return _armatureData != nullptr ? _armatureData->cacheFrameRate : 0; }

void Armature::setCacheFrameRate(unsigned value) {
    if (_armatureData == nullptr || _armatureData->cacheFrameRate == value) {
        return;
    }
    _armatureData->cacheFrameRate = value;
    for (auto &entry : _armatureData->animations) {
        entry.second->cacheFrames(value);
    }
    for (Slot *slot : _slots) {
        if (Armature *child = slot->getChildArmature()) {
            child->setCacheFrameRate(value);
        }
    }
}

const std::string &Armature::getName() const {
    static const std::string none;
    return _armatureData != nullptr ? _armatureData->name : none;
}

IEventDispatcher *Armature::getEventDispatcher() const { return _proxy; }

void Armature::setClock(WorldClock *value) { moveToClock(*this, _clock, value); }

void Armature::setReplacedTexture(void *value) {
    if (_replacedTexture == value) {
        return;
    }
    _replacedTexture = value;
    for (Slot *slot : _slots) {
        slot->invalidUpdate();
    }
}

void Armature::setFlipX(bool value) {
    _flipX = value;
    invalidUpdate();
}

void Armature::setFlipY(bool value) {
    _flipY = value;
    invalidUpdate();
}

void Armature::_onClear() {
    if (_clock != nullptr) {
        setClock(nullptr);
    }
    for (Slot *slot : _slots) {
        slot->returnToPool();
    }
    for (Bone *bone : _bones) {
        bone->returnToPool();
    }
    for (EventObject *action : _actions) {
        action->returnToPool();
    }
    if (_animation != nullptr) {
        _animation->returnToPool();
    }
    IArmatureProxy *proxy = _proxy;
    _slots.clear();
    _bones.clear();
    _members.clear();
    _bonesByName.clear();
    _slotsByName.clear();
    _constraints.clear();
    _actions.clear();
    _animation = nullptr;
    _proxy = nullptr;
    inheritAnimation = true;
    userData = nullptr;
    _cacheFrameIndex = -1;
    _armatureData = nullptr;
    _parent = nullptr;
    _replaceTextureAtlasData = nullptr;
    _zOrderDirty = false;
    _resetUndrivenBones = true;
    _dragonBones = nullptr;
    _disposed = false;
    _flipX = _flipY = false;
    _advancing = false;
    _replacedTexture = nullptr;
    _display = nullptr;
    _clock = nullptr;
    if (proxy != nullptr) {
        proxy->dbClear();
    }
    std::vector<SharedRecord *> retained;
    retained.swap(_retained);
    for (SharedRecord *record : retained) {
        record->_release();
    }
}

} // namespace dragonBones
