// The node's state block seen from script through a real V8 engine.
#include <gtest/gtest.h>

#include "script/jswrapper/v8/SeTestSupport.h"
#include "core/scene-graph/Node.h"

namespace ox {
namespace {

class NodeScriptTest : public se::test::EngineTest {
protected:
    double eval(const std::string &source) {
        auto r = se::test::runScript(source);
        EXPECT_TRUE(r.ok) << source << ": " << r.error;
        return r.value.toDouble();
    }
};

TEST_F(NodeScriptTest, ScriptSharesTheBlockUntilTheNodeIsDestroyed) {
    IntrusivePtr<Node> parent(new Node("p"));
    IntrusivePtr<Node> node(new Node("n"));
    parent->addChild(node);
    se::Object *block = node->getSharedBufferForJS();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(node->getSharedBufferForJS(), block); // made once
    engine->getGlobalObject()->setProperty("block", se::Value(block));
    eval("var words = new Uint32Array(block); var floats = new Float32Array(block); 0");
    EXPECT_EQ(eval("block.byteLength"), 36.0);
    EXPECT_EQ(eval("words[1]"), double(1U << 30));
    EXPECT_EQ(eval("words[2]"), 15.0); // transformFlags
    node->getWorldMatrix();
    EXPECT_EQ(eval("words[2]"), 0.0);

    // Script asks for TransformChanged; native raises it from then on.
    int changes = 0;
    node->on<NodeEvent::TransformChanged>([&](Node *, TransformBit) { ++changes; });
    node->setPosition(Vec3(1, 0, 0));
    EXPECT_EQ(changes, 0);
    eval("words[0] = 1; 0");
    node->setPosition(Vec3(2, 0, 0));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(eval("words[2]"), 1.0);
    eval("floats[7] = 0.5; 0");
    EXPECT_EQ(node->_getLocalOpacity(), 0.5F);

    // A destroyed node still shares its block; a freed one no longer does: script keeps its
    // views, but they reach nothing.
    EXPECT_TRUE(node->destroy());
    OXObject::deferredDestroy();
    EXPECT_EQ(eval("block.byteLength"), 36.0);
    struct Watch : Node::UserData {
        explicit Watch(bool *gone) : gone(gone) {}
        ~Watch() override { *gone = true; }
        bool *gone;
    };
    bool freed = false;
    node->setUserData(new Watch(&freed));
    node = nullptr;
    ASSERT_TRUE(freed);
    EXPECT_EQ(eval("block.byteLength"), 0.0);
    EXPECT_EQ(eval("words.length"), 0.0);
    eval("words[1] = 7; floats[8] = 3; 0"); // no effect, no crash
}

} // namespace
} // namespace ox
