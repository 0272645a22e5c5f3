#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../script/jswrapper/v8/SeTestSupport.h"
#include "2d/UIMeshBuffer.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/TypedArrayPool.h"
#include "platform/EngineEvents.h"
#include "gfx/base/GFXDevice.h"

namespace ox::middleware {
namespace {

using Type = se::Object::TypedArrayType;

size_t scriptLength(se::Object *array) {
    uint8_t *data = nullptr;
    size_t length = 0;
    return array && array->getTypedArrayData(&data, &length) ? length : 0;
}

class MiddlewareBuffersTest : public se::test::EngineTest {
protected:
    void TearDown() override {
        TypedArrayPool::getInstance()->clearPool();
        EngineTest::TearDown();
    }
};

TEST_F(MiddlewareBuffersTest, PoolRoundsSizesUpToWholeKibibytesAndHandsBackWhatWasPushed) {
    auto *pool = TypedArrayPool::getInstance();
    se::Object *array = pool->pop(Type::FLOAT32, 1500);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(scriptLength(array), 2048U);
    EXPECT_EQ(array->getTypedArrayType(), Type::FLOAT32);
    EXPECT_TRUE(array->isRooted());
    pool->push(Type::FLOAT32, 2048, array);
    pool->push(Type::FLOAT32, 2048, array);
    EXPECT_EQ(pool->getObjPool(Type::FLOAT32, 2048).size(), 1U);
    EXPECT_EQ(pool->pop(Type::FLOAT32, 1500), array);
    // An exact multiple keeps its size; another type has lists of its own.
    se::Object *exact = pool->pop(Type::FLOAT32, 2048);
    EXPECT_NE(exact, array);
    EXPECT_EQ(scriptLength(exact), 2048U);
    pool->push(Type::FLOAT32, 2048, exact);
    se::Object *indices = pool->pop(Type::UINT16, 2048);
    EXPECT_NE(indices, exact);
    releaseRootedArray(indices);
    releaseRootedArray(array);
}

TEST_F(MiddlewareBuffersTest, AFullPoolListReleasesTheNextArrayAndCloseEmptiesThePool) {
    auto *pool = TypedArrayPool::getInstance();
    for (size_t i = 0; i < TypedArrayPool::MAX_POOL_SIZE; ++i) pool->push(Type::UINT32, 1024, newRootedArray(Type::UINT32, 1024));
    se::Object *extra = newRootedArray(Type::UINT32, 1024);
    extra->incRef();
    pool->push(Type::UINT32, 1024, extra);
    EXPECT_EQ(pool->getObjPool(Type::UINT32, 1024).size(), TypedArrayPool::MAX_POOL_SIZE);
    EXPECT_FALSE(extra->isRooted());
    EXPECT_EQ(extra->getRefCount(), 1U);
    extra->decRef();

    se::Object *kept = pool->getObjPool(Type::UINT32, 1024).front();
    kept->incRef();
    event::broadcast<events::Close>();
    EXPECT_TRUE(pool->getObjPool(Type::UINT32, 1024).empty());
    EXPECT_FALSE(kept->isRooted());
    EXPECT_EQ(kept->getRefCount(), 1U);
    kept->decRef();
}

TEST_F(MiddlewareBuffersTest, ATypedArrayGrowsIntoANewScriptArrayKeepingItsBytes) {
    for (bool usePool : {false, true}) {
        SCOPED_TRACE(usePool);
        IOTypedArray buffer(Type::FLOAT32, 1024, usePool);
        se::Object *first = buffer.getTypeArray();
        ASSERT_NE(first, nullptr);
        first->incRef();
        buffer.writeFloat32(2.5F);
        EXPECT_FALSE(buffer.reserve(2000));
        EXPECT_EQ(buffer.getCapacity(), usePool ? 3072U : 2504U);
        EXPECT_NE(buffer.getTypeArray(), first);
        EXPECT_EQ(scriptLength(buffer.getTypeArray()), buffer.getCapacity());
        float v = 0;
        std::memcpy(&v, buffer.getBuffer(), 4);
        EXPECT_EQ(v, 2.5F);
        // The old array went back to the pool, or was let go.
        EXPECT_EQ(first->isRooted(), usePool);
        if (usePool) {
            EXPECT_EQ(TypedArrayPool::getInstance()->pop(Type::FLOAT32, 1024), first);
        }
        releaseRootedArray(usePool ? first : nullptr);
        first->decRef();
    }
}

TEST_F(MiddlewareBuffersTest, WritesLandInLiveMemoryAfterScriptCutsTheArrayOff) {
    IOTypedArray buffer(Type::UINT8, 64);
    se::Value arrayBuffer;
    uint32_t offset = 0;
    uint32_t length = 0;
    ASSERT_TRUE(buffer.getTypeArray()->getTypedArrayView(&arrayBuffer, &offset, &length));
    ASSERT_TRUE(arrayBuffer.toObject()->detachArrayBuffer());
    collectGarbage();
    for (uint32_t i = 0; i < 16; ++i) buffer.writeUint32(i);
    EXPECT_FALSE(buffer.isOutRange());
    EXPECT_EQ(buffer.bytes().get<uint32_t>(15), 15U);
}

struct SplitCase {
    int format;
    size_t vertexBytes;
};

TEST_F(MiddlewareBuffersTest, AVertexReserveOverTheLimitMovesThePairAndStartsTheNext) {
    for (SplitCase c : {SplitCase{VF_XYZUVC, 24}, SplitCase{VF_XYZUVCC, 28}}) {
        SCOPED_TRACE(c.format);
        MeshBuffer mb(c.format);
        IOBuffer &vb = mb.getVB();
        IOBuffer &ib = mb.getIB();
        EXPECT_EQ(vb.getCapacity(), 65535 * c.vertexBytes);
        EXPECT_EQ(mb.getUIMeshBuffer()->getVertexFormatBytes(), c.vertexBytes);

        EXPECT_FALSE(vb.reserve(65534 * c.vertexBytes));
        vb.move(65534 * c.vertexBytes - 4);
        vb.writeUint32(0xC0FFEE);
        ib.writeUint16(65533);
        EXPECT_FALSE(vb.reserve(c.vertexBytes));
        EXPECT_TRUE(vb.reserve(2 * c.vertexBytes));

        EXPECT_EQ(mb.getBufferPos(), 1U);
        EXPECT_EQ(vb.getCurPos(), 0U);
        EXPECT_EQ(ib.getCurPos(), 0U);
        ASSERT_EQ(mb.uiMeshBuffers().size(), 2U);
        UIMeshBuffer *first = mb.uiMeshBuffers()[0];
        EXPECT_EQ(first->getByteOffset(), 65534 * c.vertexBytes);
        EXPECT_EQ(first->getVData().get<uint32_t>(65534 * c.vertexBytes / 4 - 1), 0xC0FFEEU);
        EXPECT_EQ(first->getIData().get<uint16_t>(0), 65533);
        EXPECT_EQ(first->getVData().data, mb.vertexArray(0)->getBuffer());
        EXPECT_EQ(mb.getUIMeshBuffer(), mb.uiMeshBuffers()[1]);

        // Next frame starts over on the pairs it already has.
        mb.reset();
        EXPECT_EQ(mb.getBufferPos(), 0U);
        mb.next();
        EXPECT_EQ(mb.uiMeshBuffers().size(), 2U);
    }
}

TEST_F(MiddlewareBuffersTest, UploadsSendOnlyWhatWasStaged) {
    MeshBuffer mb(VF_XYZUVC);
    UIMeshBuffer *ui = mb.getUIMeshBuffer();
    mb.uploadVB();
    mb.uploadIB();
    EXPECT_TRUE(ui->getVData().empty());
    EXPECT_EQ(ui->getByteOffset(), 0U);

    mb.getVB().writeFloat32(1.0F);
    mb.uploadVB();
    EXPECT_EQ(ui->getByteOffset(), 4U);
    const uint8_t *data = ui->getVData().data;
    mb.reset();
    mb.uploadVB();
    EXPECT_EQ(ui->getByteOffset(), 4U);
    EXPECT_EQ(ui->getVData().data, data);

    // Indices past the index array's size grow it instead of writing past it.
    const size_t many = MeshBuffer::DEFAULT_INDEX_BYTES + 1000;
    mb.getIB().reserve(many);
    ASSERT_TRUE(mb.getIB().move(many));
    mb.uploadIB();
    EXPECT_GE(mb.indexArray(0)->getCapacity(), many);
    EXPECT_EQ(mb.indexArray(0)->getCurPos(), many);
    EXPECT_GE(ui->getIData().byteLength, many);
}

} // namespace
} // namespace ox::middleware
