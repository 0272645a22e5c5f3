#include <cstdlib>

#include "ConversionTestSupport.h"
#include "base/DeferredReleasePool.h"

namespace se::test {
namespace {

TEST_F(ConversionTest, NewArrayBufferSharesTheWholeScriptBuffer) {
    ox::ArrayBuffer *buffer = nullptr;
    ASSERT_TRUE(sevalue_to_native(eval("var u16 = new Uint16Array(new ArrayBuffer(16), 4, 2); u16"), &buffer));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->byteLength(), 16U);
    buffer->getData()[4] = 7;
    EXPECT_EQ(eval("u16[0]").toInt32(), 7);
    EXPECT_TRUE(ox::DeferredReleasePool::contains(buffer));

    Value back;
    ASSERT_TRUE(nativevalue_to_se(buffer, &back, nullptr));
    engine->getGlobalObject()->setProperty("back", back);
    EXPECT_TRUE(eval("back === u16.buffer").toBoolean());

    // A receiver that keeps the buffer takes its own reference; the frame's list drops the other.
    ox::ArrayBuffer::Ptr kept(buffer);
    ox::DeferredReleasePool::clear();
    EXPECT_EQ(buffer->getRefCount(), 1U);

    ox::ArrayBuffer *none = nullptr;
    EXPECT_FALSE(sevalue_to_native(eval("[1, 2]"), &none));
    EXPECT_EQ(none, nullptr);

    ox::ArrayBuffer existing;
    ASSERT_TRUE(sevalue_to_native(eval("new ArrayBuffer(3)"), &existing));
    EXPECT_EQ(existing.byteLength(), 3U);
    auto lines = logLines([&] { EXPECT_FALSE(sevalue_to_native(eval("new Uint8Array(3)"), &existing)); });
    EXPECT_TRUE(hasLine(lines, "Convert parameter to ArrayBuffer failed!"));
    EXPECT_EQ(existing.byteLength(), 3U);
}

TEST_F(ConversionTest, TypedArrayVariantTakesTheScriptElementType) {
    ox::TypedArray array;
    ASSERT_TRUE(sevalue_to_native(eval("new Uint8ClampedArray(4)"), &array));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(array));
    ASSERT_TRUE(sevalue_to_native(eval("({})"), &array));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(array));

    ASSERT_TRUE(sevalue_to_native(eval("var f32 = new Float32Array(8).subarray(2, 5); f32"), &array));
    ASSERT_TRUE(std::holds_alternative<ox::Float32Array>(array));
    auto &floats = std::get<ox::Float32Array>(array);
    EXPECT_EQ(floats.byteOffset(), 8U);
    EXPECT_EQ(floats.length(), 3U);
    EXPECT_EQ(floats.bufferByteLength(), 32U);
    floats.data()[1] = 2.5F;
    EXPECT_EQ(eval("f32[1]").toDouble(), 2.5);

    // A variant that holds a type keeps it, whatever the script array's type.
    ox::TypedArray shorts{std::in_place_type<ox::Int16Array>};
    ASSERT_TRUE(sevalue_to_native(eval("new Float32Array([1])"), &shorts));
    ASSERT_TRUE(std::holds_alternative<ox::Int16Array>(shorts));
    EXPECT_EQ(std::get<ox::Int16Array>(shorts).length(), 2U);

    ox::IBArray indices;
    ASSERT_TRUE(sevalue_to_native(eval("new Uint16Array(3)"), &indices));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(indices));
    indices.emplace<ox::Uint16Array>();
    ASSERT_TRUE(sevalue_to_native(eval("new Uint16Array([4, 5, 6])"), &indices));
    EXPECT_EQ(std::get<ox::Uint16Array>(indices).data()[2], 6);
}

TEST_F(ConversionTest, TypedArrayHolderRebindsAndUnbinds) {
    Value first = eval("new Uint8Array([1, 2])");
    Value second = eval("new Uint8Array([3, 4, 5])");
    // Counted against the roots the script values themselves hold.
    const uint32_t base1 = first.toObject()->getRootCount();
    const uint32_t base2 = second.toObject()->getRootCount();
    ox::Uint8Array holder;
    holder.setScriptObject(first.toObject());
    EXPECT_EQ(first.toObject()->getRootCount(), base1 + 1);
    holder.setScriptObject(first.toObject());
    EXPECT_EQ(first.toObject()->getRootCount(), base1 + 1);
    holder.setScriptObject(second.toObject());
    EXPECT_EQ(first.toObject()->getRootCount(), base1);
    EXPECT_EQ(second.toObject()->getRootCount(), base2 + 1);
    EXPECT_EQ(holder.length(), 3U);
    EXPECT_EQ(holder.data()[0], 3);

    holder.setScriptObject(nullptr);
    EXPECT_EQ(second.toObject()->getRootCount(), base2);
    EXPECT_EQ(holder.buffer(), nullptr);
    EXPECT_EQ(holder.byteLength(), 0U);
    EXPECT_EQ(holder.data(), nullptr);

    // Plain objects posing as views are refused, even with a real buffer.
    for (const char *posing : {"({buffer: 3, byteLength: 8})", "({buffer: new ArrayBuffer(8), byteOffset: 4, byteLength: 64})"}) {
        Value fake = eval(posing);
        const uint32_t base3 = fake.toObject()->getRootCount();
        auto lines = logLines([&] { holder.setScriptObject(fake.toObject()); });
        EXPECT_TRUE(hasLine(lines, "the object is no typed array over an ArrayBuffer")) << posing;
        EXPECT_EQ(holder.getScriptObject(), nullptr) << posing;
        EXPECT_EQ(holder.data(), nullptr) << posing;
        EXPECT_EQ(fake.toObject()->getRootCount(), base3) << posing;
    }
}

TEST_F(ConversionTest, TypedArrayHolderReadsTheViewNotItsScriptProperties) {
    // Script redefines the view's properties on the instance; the holder keeps the view's own.
    Value view = eval(R"(var big = new Uint8Array(new ArrayBuffer(16), 4, 8);
        Object.defineProperty(big, 'byteOffset', {value: 1e9});
        Object.defineProperty(big, 'byteLength', {value: 4294967295});
        Object.defineProperty(big, 'buffer', {value: new ArrayBuffer(1 << 20)});
        big)");
    ox::Uint8Array holder;
    holder.setScriptObject(view.toObject());
    ASSERT_NE(holder.getScriptObject(), nullptr);
    EXPECT_EQ(holder.byteOffset(), 4U);
    EXPECT_EQ(holder.byteLength(), 8U);
    EXPECT_EQ(holder.bufferByteLength(), 16U);
    holder.data()[7] = 9;
    EXPECT_EQ(eval("big[7]").toDouble(), 9.0);

    ox::ArrayBuffer *buffer = nullptr;
    ASSERT_TRUE(sevalue_to_native(view, &buffer));
    EXPECT_EQ(buffer->byteLength(), 16U);
    ox::DeferredReleasePool::clear(); // the frame's end would release the converted buffer
}

int gFreed = 0;
void freeNative(void *contents, size_t /*length*/, void * /*user*/) {
    ++gFreed;
    std::free(contents);
}

TEST_F(ConversionTest, TypedArrayOverNativeMemoryIsFreedOnce) {
    gFreed = 0;
    auto *memory = static_cast<float *>(std::calloc(8, sizeof(float)));
    {
        Object *buffer = Object::createExternalArrayBufferObject(memory, 8 * sizeof(float), freeNative);
        ASSERT_NE(buffer, nullptr);
        engine->getGlobalObject()->setProperty("nb", Value(buffer));
        buffer->decRef();

        ox::TypedArray array;
        ASSERT_TRUE(sevalue_to_native(eval("var view = new Float32Array(nb, 8, 4); view"), &array));
        auto &floats = std::get<ox::Float32Array>(array);
        EXPECT_EQ(floats.data(), memory + 2);
        floats.data()[0] = 6;
        EXPECT_EQ(eval("view[0]").toDouble(), 6.0);
        eval("nb = undefined; view = undefined; 1");
        collectGarbage();
        EXPECT_EQ(gFreed, 0); // the holder keeps the memory alive
    }
    collectGarbage();
    engine.reset();
    EXPECT_EQ(gFreed, 1);
}

} // namespace
} // namespace se::test
