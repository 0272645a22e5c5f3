#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gfx/base/DeviceTestFixture.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx::test {
namespace {

class UsedObjectsTest : public DeviceTest {
protected:
    size_t destroys(const void *object) const {
        size_t n = 0;
        for (const std::string &name : device->log().namesFor(object)) n += name.ends_with(".doDestroy");
        return n;
    }
    // With one reference, the creator's.
    Buffer *vertexBuffer() {
        Buffer *buffer = device->createBuffer(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 48, 12});
        retain(buffer);
        return buffer;
    }
};

// Whatever a command names, and what that object names in turn, is destroyed only when the last
// record naming it lets go, once.
TEST_F(UsedObjectsTest, DestroyOfARecordedObjectWaitsForItsLastUse) {
    RenderPassInfo passInfo;
    passInfo.colorAttachments.resize(1);
    auto *rp = device->createRenderPass(passInfo);
    auto *texture = device->createTexture(TextureInfo{TextureType::TEX2D, TextureUsageBit::COLOR_ATTACHMENT, Format::RGBA8, 4, 4});
    auto *fb = device->createFramebuffer(FramebufferInfo{rp, {texture}, nullptr, nullptr});
    auto *vb = vertexBuffer();
    InputAssemblerInfo iaInfo;
    iaInfo.vertexBuffers = {vb};
    auto *ia = device->createInputAssembler(iaInfo);
    DescriptorSetLayoutBinding binding;
    binding.binding = 0;
    binding.descriptorType = DescriptorType::UNIFORM_BUFFER;
    binding.count = 1;
    binding.stageFlags = ShaderStageFlagBit::VERTEX;
    auto *layout = device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding}});
    auto *ds = device->createDescriptorSet(DescriptorSetInfo{layout});
    auto *ub = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 64});
    ds->bindBuffer(0, ub, 0);
    auto *pso = device->createPipelineState(PipelineStateInfo{});
    std::vector<RefCounted *> all{rp, texture, fb, ia, layout, ds, ub, pso};
    for (RefCounted *object : all) retain(object);
    all.push_back(vb); // retained by vertexBuffer()

    UsedObjects first;
    UsedObjects second;
    first.use(fb);
    first.use(ia);
    first.use(ds);
    first.use(pso);
    second.use(vb);

    struct Destroyed {
        const char *name;
        const void *object;
        std::function<void()> destroy;
    };
    const std::vector<Destroyed> cases{
        {"render pass", rp, [rp] { rp->destroy(); }},
        {"framebuffer's texture", texture, [texture] { texture->destroy(); }},
        {"framebuffer", fb, [fb] { fb->destroy(); }},
        {"input assembler's buffer", vb, [vb] { vb->destroy(); }},
        {"input assembler", ia, [ia] { ia->destroy(); }},
        {"descriptor set's buffer", ub, [ub] { ub->destroy(); }},
        {"descriptor set", ds, [ds] { ds->destroy(); }},
        {"pipeline state", pso, [pso] { pso->destroy(); }},
    };
    for (const Destroyed &c : cases) {
        c.destroy();
        c.destroy(); // twice: still one destroy once it runs
        EXPECT_EQ(destroys(c.object), 0U) << c.name;
    }
    EXPECT_EQ(ia->getVertexBuffers().size(), 1U); // what the commands read is still there
    first.release();
    for (const Destroyed &c : cases) EXPECT_EQ(destroys(c.object), c.object == vb ? 0U : 1U) << c.name;
    second.release();
    EXPECT_EQ(destroys(vb), 1U);
    EXPECT_TRUE(ia->getVertexBuffers().empty());

    // Not used any more: destroy runs at once.
    vb->destroy();
    EXPECT_EQ(destroys(vb), 2U);
    // The layout was never named by a command, only by the set: nothing of it waited.
    EXPECT_EQ(destroys(layout), 0U);
    for (RefCounted *object : all) release(object);
}

TEST_F(UsedObjectsTest, ARecordKeepsWhatItUsesAfterEveryOtherReferenceWent) {
    auto *buffer = vertexBuffer();
    UsedObjects used;
    used.use(buffer);
    release(buffer); // the creator's reference
    EXPECT_TRUE(GFXObject::isLive(buffer, ObjectType::BUFFER));
    EXPECT_EQ(device->log().count("Buffer.delete"), 0U);
    used.release();
    EXPECT_EQ(device->log().count("Buffer.delete"), 1U);
}

// Initialised again while its destroy waits, the object takes the new state for good: the waiting
// destroy does not come later and undo it.
TEST_F(UsedObjectsTest, InitialisingAgainDropsTheWaitingDestroy) {
    auto *buffer = vertexBuffer();
    UsedObjects used;
    used.use(buffer);
    buffer->destroy();
    buffer->initialize(BufferInfo{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 96, 12});
    used.release();
    EXPECT_EQ(destroys(buffer), 0U);
    EXPECT_EQ(buffer->getSize(), 96U);
    release(buffer);
}

// One use per object per record, however many commands name it; the object goes on being held
// exactly as long as some record that took it has not let go, whatever happened in between.
TEST_F(UsedObjectsTest, ARecordTakesEachObjectOnceAndEveryRecordThatNamesItHoldsIt) {
    DescriptorSetLayoutBinding binding;
    binding.binding = 0;
    binding.descriptorType = DescriptorType::UNIFORM_BUFFER;
    binding.count = 1;
    binding.stageFlags = ShaderStageFlagBit::VERTEX;
    auto layout = hold(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding}}));
    struct Case {
        const char *name;
        // Takes uses of `buffer` (and of `set`, which names `first` and may be bound anew) into
        // `used` (and the spare record `other`); ends with `used` and `other` released.
        void (*run)(UsedObjects &used, UsedObjects &other, DescriptorSet *set, Buffer *buffer, Buffer *second,
                    const std::function<void(size_t destroys)> &expectDestroys);
    };
    const Case cases[] = {
        {"named by many commands of one recording",
         [](UsedObjects &used, UsedObjects &, DescriptorSet *, Buffer *buffer, Buffer *, const auto &expect) {
             for (int i = 0; i < 5; ++i) used.use(buffer);
             EXPECT_EQ(used.size(), 1U);
             buffer->destroy();
             used.release();
             expect(1);
         }},
        {"recorded again after a release",
         [](UsedObjects &used, UsedObjects &, DescriptorSet *, Buffer *buffer, Buffer *, const auto &expect) {
             used.use(buffer);
             used.release();
             used.use(buffer); // the next recording of the same command buffer
             buffer->destroy();
             expect(0);
             used.release();
             expect(1);
         }},
        {"another record in between",
         [](UsedObjects &used, UsedObjects &other, DescriptorSet *, Buffer *buffer, Buffer *, const auto &expect) {
             used.use(buffer);
             other.use(buffer);
             used.use(buffer);
             buffer->destroy();
             used.release();
             expect(0);
             other.release();
             expect(1);
         }},
        {"the record filed and its emptied self recording anew",
         [](UsedObjects &used, UsedObjects &, DescriptorSet *, Buffer *buffer, Buffer *, const auto &expect) {
             used.use(buffer);
             UsedObjects filed(std::move(used));
             used.use(buffer);
             buffer->destroy();
             filed.release();
             expect(0);
             used.release();
             expect(1);
         }},
        {"a set bound anew between two commands",
         [](UsedObjects &used, UsedObjects &, DescriptorSet *set, Buffer *first, Buffer *second, const auto &expect) {
             used.use(set);
             set->bindBuffer(0, second, 0);
             set->update();
             used.use(set); // names `second` now
             EXPECT_EQ(used.size(), 3U);
             first->destroy();
             second->destroy();
             expect(0);
             used.release();
             expect(1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *buffer = vertexBuffer();
        auto *second = device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM, MemoryUsageBit::DEVICE, 64});
        retain(second);
        auto *set = device->createDescriptorSet(DescriptorSetInfo{layout.get()});
        retain(set);
        set->bindBuffer(0, buffer, 0);
        set->update();
        UsedObjects used;
        UsedObjects other;
        // Objects of earlier cases may have had these addresses.
        const size_t bufferBefore = destroys(buffer);
        const size_t secondBefore = destroys(second);
        c.run(used, other, set, buffer, second, [&](size_t expected) {
            EXPECT_EQ(destroys(buffer) - bufferBefore, expected);
            if (set->getBuffer(0) == second) {
                EXPECT_EQ(destroys(second) - secondBefore, expected);
            }
        });
        used.release();
        other.release();
        for (RefCounted *object : std::initializer_list<RefCounted *>{set, second, buffer}) release(object);
    }
}

// The front's record lets go once the layer behind has ended the signal it was handed, kept in a
// record of that layer's (released by its submission's serial), or dropped because nothing runs.
TEST_F(UsedObjectsTest, AFrontRecordLetsGoOnceTheLayerBehindHasRunItsCommands) {
    RecordsAwaitingRun awaiting;
    auto *kept = vertexBuffer();
    auto *dropped = vertexBuffer();
    UsedObjects front;
    front.use(kept);
    UsedObjects behind; // the backend's record of the submission that runs the commands
    behind.keep(awaiting.file(front));
    EXPECT_TRUE(front.empty());
    front.use(dropped);
    RunSignal neverRun = awaiting.file(front);
    for (Buffer *buffer : {kept, dropped}) buffer->destroy();

    awaiting.releaseRun();
    EXPECT_EQ(destroys(kept), 0U);
    EXPECT_EQ(destroys(dropped), 0U);
    neverRun = RunSignal{}; // a replay message dropped unrun
    awaiting.releaseRun();
    EXPECT_EQ(destroys(dropped), 1U);
    EXPECT_EQ(destroys(kept), 0U);
    EXPECT_EQ(awaiting.pendingCount(), 1U);
    behind.release(); // its submission completed
    EXPECT_EQ(destroys(kept), 0U) << "let go on the front's thread, when it looks";
    awaiting.releaseRun();
    EXPECT_EQ(destroys(kept), 1U);
    EXPECT_EQ(awaiting.pendingCount(), 0U);
    for (Buffer *buffer : {kept, dropped}) release(buffer);
}

TEST(SerialReleaseQueueTest, ReleasesRunInFilingOrderOnceTheirSerialCompleted) {
    SerialReleaseQueue queue;
    std::vector<std::string> ran;
    queue.collect(2, [&] { ran.emplace_back("2a"); });
    queue.collect(1, [&] {
        ran.emplace_back("1");
        // Filed while releases run: waits for a later call even though its serial has completed.
        queue.collect(1, [&] { ran.emplace_back("late"); });
    });
    queue.collect(3, [&] { ran.emplace_back("3"); });
    queue.collect(2, [&] { ran.emplace_back("2b"); });

    queue.releaseUpTo(0);
    EXPECT_TRUE(ran.empty());
    queue.releaseUpTo(2);
    EXPECT_EQ(ran, (std::vector<std::string>{"2a", "1", "2b"}));
    EXPECT_EQ(queue.pendingCount(), 2U);
    queue.releaseAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"2a", "1", "2b", "3", "late"}));
    EXPECT_EQ(queue.pendingCount(), 0U);
}

TEST_F(UsedObjectsTest, AFiledRecordEndsItsUsesWhenItsSerialCompletes) {
    auto *buffer = vertexBuffer();
    SerialReleaseQueue queue;
    UsedObjects used;
    used.use(buffer);
    queue.collect(5, used);
    EXPECT_TRUE(used.empty()); // the recording starts afresh
    buffer->destroy();
    queue.releaseUpTo(4);
    EXPECT_EQ(destroys(buffer), 0U);
    queue.releaseUpTo(5);
    EXPECT_EQ(destroys(buffer), 1U);
    release(buffer);
}

} // namespace
} // namespace ox::gfx::test
