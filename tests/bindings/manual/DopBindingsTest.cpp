#include <gtest/gtest.h>

#include <algorithm>

#include "../../script/jswrapper/v8/SeTestSupport.h"
#include "script/dop/BufferPool.h"
#include "bindings/auto/jsb_dop_auto.h"
#include "script/jswrapper/v8/JSBClassType.h"

namespace {

using se::test::logLines;
using se::test::runScript;

class DopTest : public se::test::EngineTest {
protected:
    se::ScriptEngine::RegisterCallback registrar() override { return register_all_dop_bindings; }
    void TearDown() override {
        JSBClassType::jsbClassTypeMap.clear();
        EngineTest::TearDown();
    }
};

bool contains(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

TEST_F(DopTest, ClassesAreRegisteredUnderJsbAndInTheTypeMap) {
    EXPECT_EQ(JSBClassType::jsbClassTypeMap.at(typeid(se::BufferAllocator)), __jsb_se_BufferAllocator_class);
    EXPECT_EQ(JSBClassType::jsbClassTypeMap.at(typeid(se::BufferPool)), __jsb_se_BufferPool_class);
    auto r = runScript("typeof jsb.NativeBufferAllocator + typeof jsb.NativeBufferPool");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.toString(), "functionfunction");
    // The classes' members come from their declarations: native code defines no other.
    auto lines = logLines([] {
        se::AutoHandleScope scope;
        const auto none = [](const v8::FunctionCallbackInfo<v8::Value> &) {};
        se::Value jsb;
        se::Value ctor;
        ASSERT_TRUE(se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("jsb", &jsb));
        ASSERT_TRUE(jsb.toObject()->getProperty("NativeBufferPool", &ctor));
        EXPECT_FALSE(ctor.toObject()->defineFunction("extra", none));
        EXPECT_FALSE(__jsb_se_BufferPool_proto->defineFunction("extra", none));
        EXPECT_FALSE(__jsb_se_BufferAllocator_proto->setProperty("extra", se::Value(1)));
    });
    EXPECT_TRUE(contains(lines, "Member 'extra' is not defined"));
}

TEST_F(DopTest, AllocatorReplacesAndFreesBuffers) {
    auto r = runScript(R"(
        const a = new jsb.NativeBufferAllocator(7);
        const b1 = a.alloc(3, 16), b2 = a.alloc(3, 16);
        a.free(99);
        [b1 !== b2, b1 instanceof ArrayBuffer, b2.byteLength, new Uint8Array(b2).every(v => v === 0)].join())");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.toString(), "true,true,16,true");
}

TEST_F(DopTest, PoolLayoutAndChunks) {
    se::BufferPool pool(5, 8, 32);
    EXPECT_EQ(pool.getEntriesPerChunk(), 256U);
    EXPECT_EQ(pool.getEntryMask(), 255U);
    EXPECT_EQ(pool.getChunkMask(), 0xBFFFFF00U);
    EXPECT_EQ(pool.getBytesPerChunk(), 8192U);

    auto r = runScript(R"(
        const p = new jsb.NativeBufferPool(5, 8, 32);
        const c0 = p.allocateNewChunk(), c1 = p.allocateNewChunk(1, 2, 3);
        [c0.byteLength, c1.byteLength, c0 !== c1, new Uint8Array(c0).every(v => v === 0)].join())");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.toString(), "8192,8192,true,true");
}

TEST_F(DopTest, PoolChunksAreTheBuffersScriptSees) {
    ASSERT_TRUE(runScript("var p = new jsb.NativeBufferPool(0, 2, 4); p").ok);
    auto r = runScript("const c = p.allocateNewChunk(); new Uint8Array(c)[5] = 42; 1");
    ASSERT_TRUE(r.ok) << r.error;
    se::Value pv;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("p", &pv));
    auto *pool = static_cast<se::BufferPool *>(pv.toObject()->getPrivateData());
    ASSERT_EQ(pool->getChunks().size(), 1U);
    EXPECT_EQ(pool->getChunks()[0][5], 42);
}

TEST_F(DopTest, WrongArgumentCountsAndMissingNativeObject) {
    struct Case {
        const char *script;
        const char *line;
        const char *binding;
    } cases[] = {
        {"new jsb.NativeBufferPool(1, 8)", "jsb_BufferPool_constructor: wrong number of arguments: 2",
         "jsb_BufferPool_constructor"},
        {"new jsb.NativeBufferAllocator()", "wrong number of arguments: 0", "jsb_BufferAllocator_constructor"},
        {"new jsb.NativeBufferAllocator(1).alloc(1)", "wrong number of arguments: 1", "jsb_BufferAllocator_alloc"},
        {"new jsb.NativeBufferAllocator(1).free()", "wrong number of arguments: 0", "jsb_BufferAllocator_free"},
        {"new jsb.NativeBufferPool(1, 8).allocateNewChunk()", "Invalid Native Object",
         "jsb_BufferPool_allocateNewChunk"},
    };
    for (const Case &c : cases) {
        auto lines = logLines([&] { runScript(c.script); });
        EXPECT_TRUE(contains(lines, c.line)) << c.script;
        EXPECT_TRUE(contains(lines, std::string("Failed to invoke ") + c.binding)) << c.script;
    }
    auto lines = logLines([] { runScript("new jsb.NativeBufferPool(1, 8).allocateNewChunk()"); });
    EXPECT_TRUE(contains(lines, "jsb: ERROR: File "));
    EXPECT_TRUE(contains(lines, "Function: jsb_BufferPool_allocateNewChunk"));
}

TEST_F(DopTest, PoolMethodOnAnAllocatorFailsInsteadOfCrashing) {
    auto lines = logLines([&] {
        auto r = runScript("jsb.NativeBufferPool.prototype.allocateNewChunk.call(new jsb.NativeBufferAllocator(1))");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.value.isUndefined());
    });
    // The binding is refused the allocator (no native this), rather than reading it as a pool.
    EXPECT_TRUE(contains(lines, "Invalid Native Object"));
    EXPECT_TRUE(contains(lines, "Failed to invoke jsb_BufferPool_allocateNewChunk"));
}

TEST_F(DopTest, PoolLayoutsThatOverflowAreRefused) {
    EXPECT_TRUE(se::BufferPool::isValidLayout(30, 1));
    EXPECT_TRUE(se::BufferPool::isValidLayout(0, UINT32_MAX));
    EXPECT_FALSE(se::BufferPool::isValidLayout(31, 1));
    EXPECT_FALSE(se::BufferPool::isValidLayout(4294967295U, 1));
    EXPECT_FALSE(se::BufferPool::isValidLayout(8, 1U << 24));

    se::BufferPool bad(0, 40, 8);
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.allocateNewChunk(), nullptr);

    for (const char *script : {"new jsb.NativeBufferPool(0, 32, 4)", "new jsb.NativeBufferPool(0, 20, 4096)",
                               "new jsb.NativeBufferPool(0, -1, 4)"}) {
        auto lines = logLines([&] { runScript(std::string("{ const p = ") + script + "; p.allocateNewChunk() }"); });
        EXPECT_TRUE(contains(lines, "do not fit a chunk")) << script;
        EXPECT_TRUE(contains(lines, "Invalid Native Object")) << script;
    }
}

} // namespace
