// Listeners that free or move the node whose event they handle, while the tree is being changed
// or walked: the node lives until the operation ends and the tree stays consistent.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/scene-graph/Scene.h"
#include "core/scene-graph/ServiceDoubles.h"

namespace ox {
namespace {

using NodePtr = IntrusivePtr<Node>;

// A node that tells when it is freed; the tests hold it only through its parent.
struct Tracked : Node {
    Tracked(const std::string &name, bool *gone) : Node(name), _gone(gone) {}
    ~Tracked() override { *_gone = true; }
    bool *_gone;
};

// Every node of the trees under the roots is listed once by the parent its pointer names, at
// its sibling index; every root the test holds names no parent that does not list it.
::testing::AssertionResult consistent(const std::vector<Node *> &roots) {
    for (Node *root : roots) {
        if (Node *p = root->getParent()) {
            if (Node::getIdxOfChild(p->getChildren(), root) < 0) {
                return ::testing::AssertionFailure() << root->getName() << " names " << p->getName() << ", which does not list it";
            }
        }
        std::vector<Node *> stack{root};
        while (!stack.empty()) {
            Node *n = stack.back();
            stack.pop_back();
            const auto &children = n->getChildren();
            for (size_t i = 0; i < children.size(); ++i) {
                Node *c = children[i];
                if (c->getParent() != n) {
                    return ::testing::AssertionFailure() << n->getName() << " lists " << c->getName() << ", whose parent is "
                                                         << (c->getParent() ? c->getParent()->getName() : "none");
                }
                if (c->getSiblingIndex() != static_cast<int32_t>(i)) {
                    return ::testing::AssertionFailure() << c->getName() << " has sibling index " << c->getSiblingIndex();
                }
                for (size_t j = i + 1; j < children.size(); ++j) {
                    if (children[j].get() == c) return ::testing::AssertionFailure() << n->getName() << " lists " << c->getName() << " twice";
                }
                stack.push_back(c);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class NodeReentryTest : public testing::Test {
protected:
    test::Journal journal;
    test::InstalledServices services{journal};
};

// A listener re-parents the node N while N moves from O to P1; N must end under the listener's
// choice, listed there once and nowhere else.
TEST_F(NodeReentryTest, ReparentingFromAListenerEndsInAConsistentTree) {
    struct Case {
        const char *name;
        // Registers the listener on the nodes (n, o, p1, p2) and returns where N should end.
        std::function<Node *(Node *, Node *, Node *, Node *)> arm;
    };
    const std::vector<Case> cases = {
        {"ParentChanged moves it on", [](Node *n, Node *, Node *, Node *p2) {
             n->on<NodeEvent::ParentChanged>([p2](Node *self, Node *) { self->setParent(p2); }, true);
             return p2;
         }},
        {"ParentChanged moves it back", [](Node *n, Node *o, Node *, Node *) {
             n->on<NodeEvent::ParentChanged>([o](Node *self, Node *) { self->setParent(o); }, true);
             return o;
         }},
        {"ParentChanged detaches it", [](Node *n, Node *, Node *, Node *) {
             Node *none = nullptr;
             n->on<NodeEvent::ParentChanged>([none](Node *self, Node *) { self->setParent(none); }, true);
             return static_cast<Node *>(nullptr);
         }},
        {"ChildRemoved moves it on", [](Node *, Node *o, Node *, Node *p2) {
             o->on<NodeEvent::ChildRemoved>([p2](Node *, Node *child) { child->setParent(p2); }, true);
             return p2;
         }},
        {"ChildAdded moves it on", [](Node *, Node *, Node *p1, Node *p2) {
             p1->on<NodeEvent::ChildAdded>([p2](Node *, Node *child) { child->setParent(p2); }, true);
             return p2;
         }},
        {"SceneUpdated moves it on", [](Node *n, Node *, Node *, Node *p2) {
             n->on<NodeEvent::SceneUpdated>([p2](Node *self, Scene *) { self->setParent(p2); }, true);
             return p2;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<Scene> scene(new Scene("scene"));
        scene->_load();
        NodePtr o(new Node("O"));
        NodePtr p1(new Node("P1"));
        NodePtr p2(new Node("P2"));
        NodePtr n(new Node("N"));
        NodePtr sibling(new Node("sibling"));
        scene->addChild(p1);
        o->addChild(sibling);
        o->addChild(n);
        Node *expected = c.arm(n, o, p1, p2);
        n->setParent(p1);
        EXPECT_EQ(n->getParent(), expected);
        EXPECT_TRUE(consistent({scene, o, p2, n}));
        for (Node *p : {o.get(), p1.get(), p2.get()}) {
            EXPECT_EQ(Node::getIdxOfChild(p->getChildren(), n) >= 0, p == expected) << p->getName();
        }
    }
}

// A node held only by its parent that a listener removes while its own event runs (the tree
// being walked, or a setter raising several events) lives until that operation ends.
TEST_F(NodeReentryTest, ANodeRemovedInsideItsOwnEventLivesUntilTheOperationEnds) {
    struct Case {
        const char *name;
        // Registers listeners on the victim v (all of which call `seen`) and runs the operation.
        std::function<void(Node *v, Node *root, Scene *scene, const std::function<void(Node *)> &seen)> run;
    };
    const std::vector<Case> cases = {
        {"SceneUpdated while its subtree joins a scene",
         [](Node *v, Node *root, Scene *scene, const auto &seen) {
             v->on<NodeEvent::SceneUpdated>([seen](Node *self, Scene *) { seen(self); });
             root->setParent(scene);
         }},
        {"LayerChanged", [](Node *v, Node *, Scene *, const auto &seen) {
             v->on<NodeEvent::LayerChanged>([seen](Node *self, uint32_t) { seen(self); });
             v->setLayer(3);
         }},
        {"MobilityChanged", [](Node *v, Node *, Scene *, const auto &seen) {
             v->on<NodeEvent::MobilityChanged>([seen](Node *self) { seen(self); });
             v->setMobility(2);
         }},
        {"TransformChanged then LocalPositionUpdated", [](Node *v, Node *, Scene *, const auto &seen) {
             v->sharedBlock().eventMask = 1;
             v->on<NodeEvent::TransformChanged>([seen](Node *self, TransformBit) { seen(self); });
             v->on<NodeEvent::LocalPositionUpdated>([seen](Node *self, float, float, float) { seen(self); });
             v->setPosition(Vec3(1, 2, 3));
         }},
        {"TransformChanged then LocalRotationUpdated", [](Node *v, Node *, Scene *, const auto &seen) {
             v->sharedBlock().eventMask = 1;
             v->on<NodeEvent::TransformChanged>([seen](Node *self, TransformBit) { seen(self); });
             v->on<NodeEvent::LocalRotationUpdated>([seen](Node *self, float, float, float, float) { seen(self); });
             v->setAngle(30);
         }},
        {"LocalRTSUpdated then TransformChanged", [](Node *v, Node *, Scene *, const auto &seen) {
             v->sharedBlock().eventMask = 1;
             v->on<NodeEvent::LocalRTSUpdated>(
                 [seen](Node *self, float, float, float, float, float, float, float, float, float, float) { seen(self); });
             v->on<NodeEvent::TransformChanged>([seen](Node *self, TransformBit) { seen(self); });
             const Vec3 p(1, 0, 0);
             v->setRTSInternal(nullptr, &p, nullptr, false);
         }},
        {"LocalScaleUpdated then TransformChanged of a world setter", [](Node *v, Node *, Scene *, const auto &seen) {
             v->sharedBlock().eventMask = 1;
             v->on<NodeEvent::LocalScaleUpdated>([seen](Node *self, float, float, float) { seen(self); });
             v->on<NodeEvent::TransformChanged>([seen](Node *self, TransformBit) { seen(self); });
             v->setWorldScale(2, 2, 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IntrusivePtr<Scene> scene(new Scene("scene"));
        scene->_load();
        NodePtr holder(new Node("holder"));
        NodePtr root(new Node("root"));
        holder->addChild(root);
        bool gone = false;
        auto *victim = new Tracked("victim", &gone);
        root->addChild(victim);
        victim->addChild(new Node("leaf"));
        int calls = 0;
        int callsAfterFree = 0;
        auto seen = [&](Node *self) {
            ++calls;
            if (gone) ++callsAfterFree;
            self->removeFromParent();
            if (gone) ++callsAfterFree;
        };
        c.run(victim, root, scene, seen);
        EXPECT_GT(calls, 0);
        EXPECT_EQ(callsAfterFree, 0);
        EXPECT_TRUE(gone) << "the node outlived the operation";
        EXPECT_TRUE(root->getChildren().empty());
        EXPECT_TRUE(consistent({scene, holder, root}));
    }
}

// Appending at the leaf of a chain costs the same at every depth: a quadratic cycle check takes
// seconds at this depth.
TEST(NodeChainTest, AppendingAtTheLeafOfALongChainIsLinear) {
    constexpr int DEPTH = 80000;
    const auto start = std::chrono::steady_clock::now();
    NodePtr root(new Node("root"));
    Node *leaf = root;
    for (int i = 0; i < DEPTH; ++i) {
        auto *next = new Node("n");
        next->setParent(leaf);
        leaf = next;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.5);
    EXPECT_TRUE(root->isChildOf(root));
    EXPECT_TRUE(leaf->isChildOf(root));
    // The leaf's ancestors are still refused as its children.
    root->setParent(leaf);
    EXPECT_EQ(root->getParent(), nullptr);
    leaf->setParent(leaf);
    EXPECT_NE(leaf->getParent(), leaf);
}

} // namespace
} // namespace ox
