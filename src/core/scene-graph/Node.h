#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Object.h"
#include "base/Ptr.h"
#include "core/scene-graph/NodeEvent.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace se {
class Object;
}

namespace ox {

namespace bindings {
class NativeMemorySharedToScriptActor;
}

// The state a node shares with script as one 36-byte little-endian ArrayBuffer, so both sides
// read and write it without calls.
struct NodeSharedBlock {
    uint32_t eventMask{0};          // bit 0: the transform setters raise TransformChanged
    uint32_t layer{1U << 30};
    uint32_t transformFlags{15};    // TransformBit dirty bits of the world transform
    int32_t siblingIndex{0};
    uint8_t stateBits{0x0A};        // 1 active in hierarchy, 2 active, 4 static, 8 colour dirty
    uint8_t skewType{0};            // 0 none, 2 rotational, any other value standard
    uint8_t padding[2]{};
    float skewX{0.0F};              // degrees
    float skewY{0.0F};
    float localOpacity{1.0F};
    float finalOpacity{1.0F};
};
static_assert(sizeof(NodeSharedBlock) == 36);

// A scene-graph node: a named engine object with a parent, ordered children (each holding one
// reference from its parent), a local transform and a lazily computed world transform. Every
// change others must know about is raised as a node event. Main thread only.
class Node : public OXObject, public event::TargetEventSource<Node, NodeEvent::KIND_COUNT> {
public:
    // What script attaches to a node; the node holds it with one reference. It hears when the node
    // lets go of it (replaced, or the node ends), so it may name the node without holding it.
    class UserData : public RefCounted {
    public:
        virtual void onDetached(Node * /*node*/) {}
    };

    // Object flags the node reads and writes besides the base's.
    static constexpr uint32_t PERSIST_ROOT = 0x40;
    static constexpr uint32_t DESTROYING = 0x80;
    static constexpr uint32_t DEACTIVATING = 0x100;
    static constexpr uint32_t SKIP_TRANSFORM_UPDATE = 0x1000000;

    static constexpr uint8_t ACTIVE_IN_HIERARCHY_BIT = 1;
    static constexpr uint8_t ACTIVE_BIT = 2;
    static constexpr uint8_t STATIC_BIT = 4;
    static constexpr uint8_t COLOR_DIRTY_BIT = 8;

    using WalkFn = std::function<void(Node *)>;

    Node();
    explicit Node(const std::string &name);
    ~Node() override;

    void destruct() override;
    bool destroy() override;
    void onPreDestroy() override;
    virtual void onPostActivated(bool /*active*/) {}
    virtual void onBatchCreated(bool dontChildPrefab);
    virtual void updateScene();

    // Identity.
    const std::string &getUuid() const { return _id; }
    const std::string &getId() const { return _id; }
    void setId(const std::string &id) { _id = id; }
    static Node *instantiate(Node *cloned, bool isSyncedNode);

    // Hierarchy. setParent refuses the node itself or one of its descendants as the parent.
    void setParent(Node *parent, bool isKeepWorld = false);
    Node *getParent() const { return _parent; }
    void modifyParent(Node *parent) { _parent = parent; }
    void addChild(Node *child);
    void insertChild(Node *child, int32_t siblingIndex);
    void removeChild(Node *child);
    void removeFromParent();
    void removeAllChildren();
    void destroyAllChildren();
    const std::vector<IntrusivePtr<Node>> &getChildren() const { return _children; }
    void _setChildren(std::vector<IntrusivePtr<Node>> &&children) { _children = std::move(children); }
    void _updateSiblingIndex();
    bool isChildOf(const Node *node) const;
    static int32_t getIdxOfChild(const std::vector<IntrusivePtr<Node>> &list, const Node *node);
    int32_t getSiblingIndex() const { return _shared.siblingIndex; }
    void setSiblingIndex(int32_t index);

    Node *getChildByName(const std::string &name) const;
    Node *getChildByUuid(const std::string &uuid) const;
    Node *getChildByPath(const std::string &path) const;
    std::string getPathInHierarchy() const;

    // Depth-first, the prefix before a node's children and the postfix after; either may be
    // empty. A node's children are those it has once its prefix ran, less those that leave it
    // while the walk is inside it.
    void walk(const WalkFn &prefix, const WalkFn &postfix = nullptr);
    static void setScene(Node *node);
    Scene *getScene() const { return _scene; }

    void setActive(bool active);
    bool isActive() const { return (_shared.stateBits & ACTIVE_BIT) != 0; }
    bool isActiveInHierarchy() const { return (_shared.stateBits & ACTIVE_IN_HIERARCHY_BIT) != 0; }
    void onHierarchyChanged(Node *oldParent);
    void onHierarchyChangedBase(Node *oldParent);
    // Returns whether the node was destroyed together with its parent.
    bool onPreDestroyBase();

    // Local transform.
    void setPositionInternal(float x, float y, float z, bool calledFromJS);
    void setPosition(const Vec3 &p) { setPositionInternal(p.x, p.y, p.z, false); }
    const Vec3 &getPosition() const { return _localPosition; }
    void setRotationInternal(float x, float y, float z, float w, bool calledFromJS);
    void setRotation(const Quaternion &q) { setRotationInternal(q.x, q.y, q.z, q.w, false); }
    const Quaternion &getRotation() const { return _localRotation; }
    void setScaleInternal(float x, float y, float z, bool calledFromJS);
    void setScale(const Vec3 &s) { setScaleInternal(s.x, s.y, s.z, false); }
    const Vec3 &getScale() const { return _localScale; }
    void setRTSInternal(const Quaternion *rotation, const Vec3 *position, const Vec3 *scale, bool calledFromJS);
    void setRotationFromEuler(float x, float y, float z);
    void setEulerAngles(const Vec3 &e) { setRotationFromEuler(e.x, e.y, e.z); }
    const Vec3 &getEulerAngles();
    void setAngle(float z);
    float getAngle();
    void setMatrix(const Mat4 &m);
    void setForward(const Vec3 &direction);
    void lookAt(const Vec3 &target, const Vec3 &up = Vec3::UNIT_Y);
    void rotate(const Quaternion &q, NodeSpace space = NodeSpace::LOCAL, bool calledFromJS = false);
    void translate(const Vec3 &t, NodeSpace space = NodeSpace::LOCAL);

    // Script's mirrors: store, nothing else.
    void setPositionForJS(float x, float y, float z) { _localPosition.set(x, y, z); }
    void setRotationForJS(float x, float y, float z, float w) { _localRotation.set(x, y, z, w); }
    void setScaleForJS(float x, float y, float z) { _localScale.set(x, y, z); }
    void setRotationFromEulerForJS(float x, float y, float z) { _euler.set(x, y, z); }

    // World transform, brought up to date on read.
    void setWorldPosition(float x, float y, float z);
    void setWorldPosition(const Vec3 &p) { setWorldPosition(p.x, p.y, p.z); }
    void setWorldRotation(float x, float y, float z, float w);
    void setWorldRotation(const Quaternion &q) { setWorldRotation(q.x, q.y, q.z, q.w); }
    void setWorldRotationFromEuler(float x, float y, float z);
    void setWorldScale(float x, float y, float z);
    void setWorldScale(const Vec3 &s) { setWorldScale(s.x, s.y, s.z); }
    const Vec3 &getWorldPosition() {
        if (_shared.transformFlags) updateWorldTransform();
        return _worldPosition;
    }
    const Quaternion &getWorldRotation() {
        if (_shared.transformFlags) updateWorldTransform();
        return storedWorldRotation();
    }
    const Vec3 &getWorldScale() {
        if (_shared.transformFlags) updateWorldTransform();
        return storedWorldScale();
    }
    const Mat4 &getWorldMatrix() {
        if (_shared.transformFlags) updateWorldTransform();
        return _worldMatrix;
    }
    Mat4 getWorldRS();
    Mat4 getWorldRT();
    void updateWorldTransform();
    void invalidateChildren(TransformBit dirtyBit);
    Vec3 inverseTransformPoint(const Vec3 &p) const;
    void updateLocalMatrixBySkew(Mat4 *m) const;
    static bool findSkewAndGetOriginalWorldMatrix(Node *node, Mat4 *out);

    // Flags.
    void setLayer(uint32_t layer);
    uint32_t getLayer() const { return _shared.layer; }
    void setStatic(bool value);
    bool isStatic() const { return (_shared.stateBits & STATIC_BIT) != 0; }
    void _setColorDirty(bool value);
    bool _isColorDirty() const { return (_shared.stateBits & COLOR_DIRTY_BIT) != 0; }
    float _getLocalOpacity() const { return _shared.localOpacity; }
    float _getFinalOpacity() const { return _shared.finalOpacity; }
    void _setFinalOpacity(float value) { _shared.finalOpacity = value; }
    uint8_t getMobility() const { return _mobility; }
    void setMobility(uint8_t mobility);
    uint8_t _getMobility() const { return _mobility; }
    void _setMobility(uint8_t mobility) { _mobility = mobility; }
    uint32_t getChangedFlags() const { return _flagChangedVersion == globalFlagChangeVersion ? _hasChangedFlags : 0; }
    void setChangedFlags(uint32_t flags);
    uint32_t getFlagChangedVersion() const { return _flagChangedVersion; }
    bool isPersistNode() const { return (_objFlags & PERSIST_ROOT) != 0; }
    void setPersistNode(bool value) { setObjFlag(PERSIST_ROOT, value); }
    bool isSkipTransformUpdate() const { return (_objFlags & SKIP_TRANSFORM_UPDATE) != 0; }
    void setSkipTransformUpdate(bool value) { setObjFlag(SKIP_TRANSFORM_UPDATE, value); }
    void pauseSystemEvents(bool /*recursive*/) {}
    void resumeSystemEvents(bool /*recursive*/) {}

    // Raises a node event with the node held for the call: a listener may drop the last
    // reference to it (remove it from its only holder) while its own list is being walked.
    template <typename EventT, typename... Args>
    void emit(Args &&...args) {
        if (listenerCount<EventT>() == 0) return;
        const IntrusivePtr<Node> self = holdWhileBusy();
        TargetEventSource::emit<EventT>(std::forward<Args>(args)...);
    }
    // A reference for the length of an operation that may drop the last outside one (its
    // parent's). A node nobody holds yet is left alone: taking and dropping a reference would free it.
    IntrusivePtr<Node> holdWhileBusy() { return getRefCount() > 0 ? IntrusivePtr<Node>(this) : nullptr; }

    NodeSharedBlock &sharedBlock() { return _shared; }
    const NodeSharedBlock &sharedBlock() const { return _shared; }
    // The script ArrayBuffer over the shared block, made on first use; null without a running
    // script engine.
    se::Object *getSharedBufferForJS();

    UserData *getUserData() const { return _userData; }
    void setUserData(UserData *data);

    static void resetChangedFlags() { ++globalFlagChangeVersion; }
    static void clearNodeArray();
    static void _incSkewCompCount() { ++skewCompCount; }
    static void _decSkewCompCount() { --skewCompCount; }

    static uint32_t globalFlagChangeVersion;
    static uint32_t clearFrame;
    static uint32_t clearRound;
    static int32_t skewCompCount;

protected:
    void onSetParent(Node *oldParent, bool isKeepWorld);
    void assignScene(Scene *scene) { _scene = scene; }

private:
    void setObjFlag(uint32_t flag, bool on) { _objFlags = on ? (_objFlags | flag) : (_objFlags & ~flag); }
    void setStateBit(uint8_t bit, bool on);
    void renumberChildren();
    Node *findChild(const std::string &key, const char *emptyMessage, std::string Node::*field) const;
    static void releaseChildren(std::vector<IntrusivePtr<Node>> &&children);
    void markChanged(TransformBit bits);
    void emitLocalRTS();
    void keepWorldOnReparent(Node *oldParent);
    void updateOne(uint32_t &accumulator);
    // The world rotation as last computed. Updates of a child leave its rotation to be taken out
    // of the world matrix when first asked for: most readers only want the matrix.
    const Quaternion &storedWorldRotation() {
        if (_worldRotationPending) resolveWorldRotation();
        return _worldRotation;
    }
    void resolveWorldRotation();
    // Likewise the world scale: its column lengths are taken when first asked for.
    const Vec3 &storedWorldScale() {
        if (_worldScalePending) resolveWorldScale();
        return _worldScale;
    }
    void resolveWorldScale();
    void updateWithSkew(const Mat4 &parentWorld, bool skewed, bool withRotation);

    // The fields the world update and invalidation touch come first, together; the world matrix
    // right behind the dirty bits, so that reading a clean node's matrix touches one place.
    NodeSharedBlock _shared;
    uint32_t _flagChangedVersion{0};
    uint32_t _hasChangedFlags{0};
    Mat4 _worldMatrix;
    std::vector<IntrusivePtr<Node>> _children;
    Node *_parent{nullptr};
    Vec3 _localPosition{Vec3::ZERO};
    Vec3 _localScale{Vec3::ONE};
    Quaternion _localRotation;
    Vec3 _worldPosition{Vec3::ZERO};
    Vec3 _worldScale{Vec3::ONE};
    Quaternion _worldRotation;
    Vec3 _euler{Vec3::ZERO};
    std::string _id;
    Scene *_scene{nullptr};
    IntrusivePtr<UserData> _userData;
    std::unique_ptr<bindings::NativeMemorySharedToScriptActor> _actor;
    uint8_t _mobility{0};
    bool _worldRotationPending{false};
    bool _worldScalePending{false};
    bool _eulerDirty{false};
};

} // namespace ox
