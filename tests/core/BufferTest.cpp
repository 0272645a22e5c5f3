#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "../script/jswrapper/v8/SeTestSupport.h"
#include "core/ArrayBuffer.h"
#include "core/DataView.h"
#include "core/NativeMemorySharedToScriptActor.h"
#include "core/TypedArray.h"

namespace {

using se::test::logLines;

bool hasLine(const std::vector<std::string> &lines, const std::string &text) {
    for (const auto &l : lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

class BufferTest : public se::test::EngineTest {
protected:
    // A buffer with one reference held by the returned pointer.
    static ox::ArrayBuffer::Ptr bytes(std::vector<uint8_t> b) {
        return ox::ArrayBuffer::Ptr(new ox::ArrayBuffer(b.data(), static_cast<uint32_t>(b.size())));
    }
    double eval(const std::string &source) {
        auto r = se::test::runScript(source);
        EXPECT_TRUE(r.ok) << source << ": " << r.error;
        return r.value.toDouble();
    }
};

TEST_F(BufferTest, NewBufferIsZeroFilledAndCopiesAreIndependent) {
    ox::ArrayBuffer::Ptr zeros(new ox::ArrayBuffer(8U));
    ASSERT_EQ(zeros->byteLength(), 8U);
    EXPECT_EQ(std::vector<uint8_t>(zeros->getData(), zeros->getData() + 8), std::vector<uint8_t>(8, 0));

    std::vector<uint8_t> source{1, 2, 3, 4};
    auto copy = bytes(source);
    source[0] = 9;
    EXPECT_EQ(copy->getData()[0], 1);
    copy->reset(source.data(), 2);
    EXPECT_EQ(copy->byteLength(), 2U);
    EXPECT_EQ(copy->getData()[0], 9);
}

TEST_F(BufferTest, SliceCopiesItsRangeAndRefusesRangesOutsideTheBuffer) {
    auto buffer = bytes({10, 11, 12, 13, 14});
    ox::ArrayBuffer::Ptr middle(buffer->slice(1, 4));
    middle->release(); // slice hands over a reference; the holder took its own
    ASSERT_EQ(middle->byteLength(), 3U);
    EXPECT_EQ(middle->getData()[0], 11);
    EXPECT_EQ(middle->getData()[2], 13);

    ox::ArrayBuffer::Ptr empty(buffer->slice(2, 2));
    empty->release();
    EXPECT_EQ(empty->byteLength(), 0U);

    struct Case {
        uint32_t begin, end;
    };
    for (Case c : {Case{3, 2}, Case{0, 6}, Case{UINT32_MAX, UINT32_MAX}}) {
        ox::ArrayBuffer *out = reinterpret_cast<ox::ArrayBuffer *>(1);
        auto lines = logLines([&] { out = buffer->slice(c.begin, c.end); });
        EXPECT_EQ(out, nullptr) << c.begin << ".." << c.end;
        EXPECT_TRUE(hasLine(lines, "slice")) << c.begin << ".." << c.end;
    }
}

TEST_F(BufferTest, DataViewReadsLittleEndianValuesOfEachKind) {
    auto buffer = bytes({0xFF, 0x7F, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x80});
    ox::DataView view(buffer);
    EXPECT_EQ(view.getInt16(0), 32767);
    EXPECT_EQ(view.getUint16(2), 65535);
    EXPECT_EQ(view.getInt16(2), -1);
    EXPECT_EQ(view.getUint32(4), 0x80000080U);
    EXPECT_EQ(view.getInt32(4), static_cast<int32_t>(0x80000080U));

    const auto &readers = ox::DataView::intReaderMap;
    EXPECT_EQ(view.readInt(readers.at("getInt8"), 4), -128);
    EXPECT_EQ(view.readInt(readers.at("getUint8"), 4), 128);
    EXPECT_EQ(view.readInt(readers.at("getUint16"), 2), 65535);
    EXPECT_EQ(view.readInt(nullptr, 0), 0);

    // An offset view, unaligned float round trip, and the writer table.
    ox::DataView shifted(buffer, 1, 6);
    shifted.setFloat32(1, 1.5F);
    EXPECT_EQ(shifted.getFloat32(1), 1.5F);
    ox::DataView::intWritterMap.at("setInt16")(shifted, 0, -2);
    EXPECT_EQ(view.getUint16(1), 0xFFFE);
}

TEST_F(BufferTest, DataViewOutOfRangeReadsZeroAndWritesNothing) {
    auto buffer = bytes({1, 2, 3, 4, 5, 6, 7, 8});
    struct Case {
        const char *name;
        ox::DataView view;
        uint32_t index;
    };
    const Case cases[] = {
        {"past the end", ox::DataView(buffer), 6},                      // 4 bytes at 6 of 8
        {"past the view", ox::DataView(buffer, 0, 4), 2},              // inside the buffer, not the view
        {"index wraps 32 bits", ox::DataView(buffer, 4), UINT32_MAX - 2},
        {"view past its buffer", ox::DataView(buffer, 6, 100), 0},
        {"no buffer", ox::DataView(nullptr, 0), 0},
    };
    for (const Case &c : cases) {
        ox::DataView view = c.view;
        uint32_t read = 7;
        auto lines = logLines([&] {
            read = view.getUint32(c.index);
            view.setUint32(c.index, 0xAABBCCDDU);
        });
        EXPECT_EQ(read, 0U) << c.name;
        EXPECT_TRUE(hasLine(lines, "DataView")) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(buffer->getData(), buffer->getData() + 8),
                  (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}))
            << c.name;
    }
}

TEST_F(BufferTest, TypedArrayValuesConvertToTheElementKind) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        ox::TypedArrayElementType value;
        int64_t expectInt8;
        int64_t expectUint8;
        int64_t expectUint32;
    };
    const Case cases[] = {
        {"negative int keeps low bits", int32_t{-1}, -1, 255, 0xFFFFFFFF},
        {"wide int keeps low bits", int32_t{300}, 44, 44, 300},
        {"float truncates", -1.7, -1, 255, 0xFFFFFFFF},
        {"NaN gives 0", std::nan(""), 0, 0, 0},
        {"infinity gives 0", inf, 0, 0, 0},
        {"minus infinity gives 0", -inf, 0, 0, 0},
        {"huge float keeps low bits", 4294967296.0 + 5.0, 5, 5, 5},
        {"beyond 64 bits", 1e300, 0, 0, 0}, // 1e300 is a multiple of 2^32
    };
    for (const Case &c : cases) {
        auto buffer = bytes(std::vector<uint8_t>(8, 0));
        ox::TypedArray i8 = ox::Int8Array(buffer, 0, 1);
        ox::TypedArray u8 = ox::Uint8Array(buffer, 1, 1);
        ox::TypedArray u32 = ox::Uint32Array(buffer, 4, 4);
        ox::setTypedArrayValue(i8, 0, c.value);
        ox::setTypedArrayValue(u8, 0, c.value);
        ox::setTypedArrayValue(u32, 0, c.value);
        EXPECT_EQ(std::get<ox::Int8Array>(i8).data()[0], c.expectInt8) << c.name;
        EXPECT_EQ(std::get<ox::Uint8Array>(u8).data()[0], c.expectUint8) << c.name;
        EXPECT_EQ(std::get<ox::Uint32Array>(u32).data()[0], c.expectUint32) << c.name;
    }
    auto buffer = bytes(std::vector<uint8_t>(8, 0));
    ox::TypedArray f64 = ox::Float64Array(buffer, 0, 8);
    ox::setTypedArrayValue(f64, 0, int32_t{-3});
    EXPECT_EQ(std::get<ox::Float64Array>(f64).data()[0], -3.0);
    EXPECT_EQ(ox::getTypedArrayLength(f64), 1U);
    EXPECT_EQ(ox::getTypedArrayBytesPerElement(f64), 8U);
    EXPECT_EQ(ox::getTypedArrayLength(ox::TypedArray{}), 0U);
}

TEST_F(BufferTest, TypedArrayWritesOutsideTheViewOrBufferDoNothing) {
    auto buffer = bytes(std::vector<uint8_t>(8, 0));
    ox::TypedArray inView = ox::Uint16Array(buffer, 4, 4);        // two elements
    ox::TypedArray pastBuffer = ox::Uint16Array(buffer, 6, 4);    // claims bytes 6..9 of 8
    for (auto *array : {&inView, &pastBuffer}) {
        auto lines = logLines([&] {
            ox::setTypedArrayValue(*array, array == &inView ? 2U : 0U, int32_t{7});
            ox::setTypedArrayValue(*array, UINT32_MAX, int32_t{7});
        });
        EXPECT_TRUE(hasLine(lines, "setTypedArrayValue"));
    }
    EXPECT_EQ(std::vector<uint8_t>(buffer->getData(), buffer->getData() + 8), std::vector<uint8_t>(8, 0));
}

TEST_F(BufferTest, CopyTypedArrayConvertsOrCopiesBlocksAndRefusesWhatDoesNotFit) {
    auto src = bytes({1, 2, 3});
    auto dst = bytes(std::vector<uint8_t>(16, 0));
    ox::TypedArray from = ox::Uint8Array(src, 0, 3);
    ox::TypedArray to = ox::Float32Array(dst, 0, 16);
    ox::copyTypedArray(to, 1, from);
    const float *f = std::get<ox::Float32Array>(to).data();
    EXPECT_EQ(f[0], 0.0F);
    EXPECT_EQ(f[1], 1.0F);
    EXPECT_EQ(f[2], 2.0F);
    EXPECT_EQ(f[3], 3.0F);

    // float32 to float32 is a block copy.
    auto dst2 = bytes(std::vector<uint8_t>(16, 0));
    ox::TypedArray to2 = ox::Float32Array(dst2, 0, 16);
    ox::copyTypedArray(to2, 0, to);
    EXPECT_EQ(std::get<ox::Float32Array>(to2).data()[3], 3.0F);

    for (uint32_t index : {2U, UINT32_MAX}) {
        auto lines = logLines([&] { ox::copyTypedArray(to2, index, to); });
        EXPECT_TRUE(hasLine(lines, "copyTypedArray")) << index;
    }
    EXPECT_EQ(std::get<ox::Float32Array>(to2).data()[2], 2.0F); // unchanged
}

TEST_F(BufferTest, SharedMemoryActorShowsNativeBytesAndDetachesOnDestroy) {
    uint32_t memory[2] = {5, 0};
    ox::bindings::NativeMemorySharedToScriptActor actor;
    ASSERT_TRUE(actor.initialize(memory, sizeof(memory)));
    engine->getGlobalObject()->setProperty("shared", se::Value(actor.getSharedArrayBufferObject()));
    EXPECT_EQ(eval("new Uint32Array(shared)[0]"), 5.0);
    eval("var view = new Uint32Array(shared); view[1] = 42; 0");
    EXPECT_EQ(memory[1], 42U);

    actor.destroy();
    EXPECT_EQ(actor.getSharedArrayBufferObject(), nullptr);
    // Script still holds the buffer and a view, but they no longer reach the memory.
    EXPECT_EQ(eval("shared.byteLength"), 0.0);
    eval("view[1] = 7; 0");
    EXPECT_EQ(memory[1], 42U);
}

} // namespace
