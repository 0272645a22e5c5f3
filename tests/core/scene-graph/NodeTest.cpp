#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Object.h"
#include "core/scene-graph/Node.h"
#include "support/CaptureStdout.h"

namespace ox {
namespace {

using NodePtr = IntrusivePtr<Node>;

NodePtr makeNode(const std::string &name = {}) { return NodePtr(new Node(name)); }

std::vector<std::string> logLinesOf(const std::function<void()> &fn) {
    std::vector<std::string> lines;
    for (const auto &l : test::splitLines(test::captureStdout(fn))) lines.push_back(test::withoutTime(l));
    return lines;
}
bool hasLine(const std::vector<std::string> &lines, const std::string &text) {
    for (const auto &l : lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

// Records the hierarchy events of the nodes it watches, labelled with the node's name.
struct EventRecorder {
    std::vector<std::string> events;
    void watch(Node *node) {
        const std::string n = node->getName();
        node->on<NodeEvent::ParentChanged>([this, n](Node *, Node *) { events.push_back(n + ":ParentChanged"); });
        node->on<NodeEvent::ChildAdded>([this, n](Node *, Node *c) { events.push_back(n + ":ChildAdded " + c->getName()); });
        node->on<NodeEvent::ChildRemoved>([this, n](Node *, Node *c) { events.push_back(n + ":ChildRemoved " + c->getName()); });
        node->on<NodeEvent::SiblingOrderChanged>([this, n](Node *) { events.push_back(n + ":SiblingOrderChanged"); });
        node->on<NodeEvent::SiblingIndexChanged>(
            [this, n](Node *, int32_t i) { events.push_back(n + ":SiblingIndexChanged " + std::to_string(i)); });
        node->on<NodeEvent::Reattach>([this, n](Node *) { events.push_back(n + ":Reattach"); });
        node->on<NodeEvent::ActiveNode>([this, n](Node *, bool a) { events.push_back(n + ":ActiveNode " + std::to_string(a)); });
    }
};

TEST(NodeTest, NewNodeHasItsDefaults) {
    auto node = makeNode();
    EXPECT_EQ(node->getName(), "New Node");
    EXPECT_EQ(node->getUuid().rfind("Node.", 0), 0U);
    EXPECT_NE(makeNode()->getUuid(), node->getUuid());
    const NodeSharedBlock &b = node->sharedBlock();
    EXPECT_EQ(b.layer, 0x40000000U);
    EXPECT_EQ(b.transformFlags, 15U);
    EXPECT_EQ(b.stateBits, 0x0A);
    EXPECT_EQ(b.localOpacity, 1.0F);
    EXPECT_EQ(b.finalOpacity, 1.0F);
    EXPECT_TRUE(node->isActive());
    EXPECT_FALSE(node->isActiveInHierarchy());
    EXPECT_TRUE(node->getWorldMatrix().isIdentity());
    EXPECT_EQ(node->sharedBlock().transformFlags, 0U);
}

TEST(NodeTest, MovingAChildRaisesEventsInOrder) {
    auto a = makeNode("a");
    auto b = makeNode("b");
    auto c = makeNode("c");
    auto other = makeNode("other");
    a->addChild(other);
    a->addChild(c);
    a->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
    c->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
    EventRecorder rec;
    for (Node *n : {a.get(), b.get(), c.get()}) rec.watch(n);

    c->setParent(b);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"c:ParentChanged", "a:SiblingOrderChanged", "a:ChildRemoved c",
                                                    "b:ChildAdded c", "c:Reattach", "c:ActiveNode 0"}));
    EXPECT_EQ(c->getParent(), b.get());
    EXPECT_EQ(a->getChildren().size(), 1U);
    EXPECT_EQ(c->getSiblingIndex(), 0);
    rec.events.clear();
    c->setParent(b); // same parent: nothing
    EXPECT_TRUE(rec.events.empty());
}

TEST(NodeTest, SetParentRefusesCycles) {
    auto a = makeNode("a");
    auto b = makeNode("b");
    auto c = makeNode("c");
    a->addChild(b);
    b->addChild(c);
    for (Node *target : {a.get(), c.get()}) {
        auto lines = logLinesOf([&] { a->setParent(target); });
        EXPECT_TRUE(hasLine(lines, "cannot become a child")) << target->getName();
        EXPECT_EQ(a->getParent(), nullptr);
    }
    EXPECT_EQ(c->getParent(), b.get());
    EXPECT_TRUE(c->isChildOf(a));
    EXPECT_TRUE(c->isChildOf(c));
    EXPECT_FALSE(a->isChildOf(c));
}

// A node whose only owner is its parent survives the call that removes it from that parent.
TEST(NodeTest, NodeHeldOnlyByItsParentOutlivesItsOwnRemoval) {
    struct Tracked : Node {
        explicit Tracked(bool *gone) : _gone(gone) {}
        ~Tracked() override { *_gone = true; }
        bool *_gone;
    };
    auto parent = makeNode("p");
    bool gone = false;
    bool aliveAtReattach = false;
    auto *child = new Tracked(&gone);
    parent->addChild(child);
    child->on<NodeEvent::Reattach>([&](Node *) { aliveAtReattach = !gone; });
    child->removeFromParent();
    EXPECT_TRUE(aliveAtReattach);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(parent->getChildren().empty());
}

TEST(NodeTest, SetSiblingIndexMovesWithinTheParent) {
    struct Case {
        int32_t index;
        std::string order;
        int32_t reported;
    };
    const Case cases[] = {{-1, "bcda", 3}, {99, "bcda", 99}, {2, "bcad", 2}, {-10, "abcd", 0}, {0, "abcd", 0}};
    for (const Case &c : cases) {
        auto p = makeNode("p");
        std::vector<NodePtr> kids;
        for (const char *n : {"a", "b", "c", "d"}) {
            kids.push_back(makeNode(n));
            p->addChild(kids.back());
        }
        int32_t reported = -100;
        kids[0]->on<NodeEvent::SiblingIndexChanged>([&](Node *, int32_t i) { reported = i; });
        kids[0]->setSiblingIndex(c.index);
        std::string order;
        for (const auto &k : p->getChildren()) order += k->getName();
        EXPECT_EQ(order, c.order) << c.index;
        for (size_t i = 0; i < p->getChildren().size(); ++i) EXPECT_EQ(p->getChildren()[i]->getSiblingIndex(), int32_t(i));
        EXPECT_EQ(reported, c.order == "abcd" ? -100 : c.reported) << c.index;
    }
    auto p = makeNode("p");
    auto a = makeNode("a");
    auto b = makeNode("b");
    p->addChild(a);
    p->addChild(b);
    p->setObjFlags(p->getObjFlags() | Node::DEACTIVATING);
    auto lines = logLinesOf([&] { a->setSiblingIndex(1); });
    EXPECT_TRUE(hasLine(lines, "3821"));
    EXPECT_EQ(p->getChildren()[0], a.get());
}

TEST(NodeTest, LookupsByNameUuidAndPath) {
    auto root = makeNode("root");
    auto a = makeNode("a");
    auto b = makeNode("b");
    root->addChild(a);
    a->addChild(b);
    EXPECT_EQ(root->getChildByName("a"), a.get());
    EXPECT_EQ(root->getChildByName("b"), nullptr);
    EXPECT_EQ(root->getChildByUuid(a->getUuid()), a.get());
    EXPECT_EQ(root->getChildByPath("a/b"), b.get());
    EXPECT_EQ(root->getChildByPath("a//b"), b.get());
    EXPECT_EQ(root->getChildByPath("/a/b/"), b.get());
    EXPECT_EQ(root->getChildByPath(""), root.get());
    EXPECT_EQ(root->getChildByPath("a/x"), nullptr);
    EXPECT_EQ(b->getPathInHierarchy(), "a/b");
    EXPECT_EQ(root->getPathInHierarchy(), "root");
    Log::slogLevel = 3;
    EXPECT_TRUE(hasLine(logLinesOf([&] { root->getChildByName(""); }), "Invalid name"));
    EXPECT_TRUE(hasLine(logLinesOf([&] { root->getChildByUuid(""); }), "Invalid uuid"));
}

TEST(NodeTest, DeferredDestroyDetachesFromTheParentAndDropsListeners) {
    auto parent = makeNode("p");
    auto child = makeNode("c");
    auto grandchild = makeNode("g");
    parent->addChild(child);
    child->addChild(grandchild);
    EventRecorder rec;
    rec.watch(parent);
    EXPECT_TRUE(child->destroy());
    EXPECT_FALSE(child->isActive());
    OXObject::deferredDestroy();
    EXPECT_EQ(rec.events, (std::vector<std::string>{"p:SiblingOrderChanged", "p:ChildRemoved c"}));
    EXPECT_TRUE(parent->getChildren().empty());
    EXPECT_EQ(child->listenerCount<NodeEvent::ParentChanged>(), 0U);

    // A child whose parent is being destroyed leaves the parent's list alone.
    grandchild->onPreDestroyBase();
    EXPECT_EQ(child->getChildren().size(), 1U);
}

TEST(NodeTest, ListenersSeeRegistrationOrderOnceAndRemoval) {
    auto node = makeNode();
    std::vector<int> calls;
    node->on<NodeEvent::LayerChanged>([&](Node *, uint32_t) { calls.push_back(1); });
    const uint32_t second = node->on<NodeEvent::LayerChanged>([&](Node *, uint32_t) { calls.push_back(2); }, true);
    uint32_t third = 0;
    third = node->on<NodeEvent::LayerChanged>([&](Node *n, uint32_t) {
        calls.push_back(3);
        n->off<NodeEvent::LayerChanged>(third); // removes itself while running
    });
    EXPECT_EQ(second, 3U); // a node counts its listener ids from 2
    node->setLayer(5);
    node->setLayer(5); // unchanged: no event
    node->setLayer(6);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 1}));
}

TEST(NodeTest, DeepChainsNeedNoDeepCallStack) {
    // Deep enough that a call level per node would overflow the default stack.
    constexpr int DEPTH = 200000;
    // Built from the leaf up, so that every step is cheap.
    Node *leaf = new Node("leaf");
    NodePtr root = leaf;
    for (int i = 0; i < DEPTH; ++i) {
        NodePtr parent = makeNode("n");
        parent->addChild(root);
        root = parent;
    }
    root->setPosition(Vec3(1, 2, 3));
    EXPECT_EQ(leaf->getWorldPosition(), Vec3(1, 2, 3));
    root->setPosition(Vec3(0, 0, 1));
    EXPECT_EQ(leaf->sharedBlock().transformFlags, 1U);
    int visited = 0;
    root->walk([&](Node *) { ++visited; }, nullptr);
    EXPECT_EQ(visited, DEPTH + 1);
    root = nullptr; // frees the whole chain
}

TEST(NodeTest, FlagsAndStatics) {
    auto node = makeNode();
    int mobilityEvents = 0;
    node->on<NodeEvent::MobilityChanged>([&](Node *) { ++mobilityEvents; });
    node->setMobility(2);
    node->setMobility(2);
    EXPECT_EQ(mobilityEvents, 1);
    node->setStatic(true);
    node->_setColorDirty(true);
    EXPECT_EQ(node->sharedBlock().stateBits, 0x0A | 0x04 | 0x08);
    node->setChangedFlags(3);
    EXPECT_EQ(node->getChangedFlags(), 3U);
    Node::resetChangedFlags();
    EXPECT_EQ(node->getChangedFlags(), 0U);
    node->setPosition(Vec3(1, 0, 0));
    EXPECT_EQ(node->getChangedFlags(), 1U);

    const uint32_t round = Node::clearRound;
    Node::clearRound = 2;
    Node::clearFrame = 0;
    for (uint32_t expected : {1U, 2U, 0U}) {
        Node::clearNodeArray();
        EXPECT_EQ(Node::clearFrame, expected);
    }
    Node::clearRound = round;
}

} // namespace
} // namespace ox
