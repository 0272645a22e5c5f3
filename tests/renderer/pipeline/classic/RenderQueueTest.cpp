#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ClassicFixture.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/RenderStage.h"
#include "gfx/support/RecordingObjects.h"

namespace ox::pipeline::test {
namespace {

constexpr float NAN_DEPTH = std::numeric_limits<float>::quiet_NaN();

RenderPass entry(uint32_t priority, uint32_t hash, float depth, uint32_t shaderID) {
    return {priority, hash, depth, shaderID, 0, nullptr};
}

TEST(RenderQueueOrder, CompareFunctionsRankHashDepthShaderAndPutNaNDepthsLast) {
    struct Case {
        const char *name;
        RenderPass a, b;
        bool opaque, transparent; // a before b
    };
    const Case cases[] = {
        {"hash first, priority ignored by opaque", entry(9, 1, 5, 0), entry(0, 2, 1, 0), true, false},
        {"equal hash: opaque near first, transparent far first", entry(0, 1, 1, 0), entry(0, 1, 2, 0), true, false},
        {"equal hash and depth: shader", entry(0, 1, 1, 3), entry(0, 1, 1, 4), true, true},
        {"transparent: lower priority first", entry(1, 1, 1, 0), entry(2, 1, 1, 0), false, true},
        {"a NaN depth goes after a number", entry(0, 1, NAN_DEPTH, 0), entry(0, 1, 7, 9), false, false},
        {"a number goes before a NaN depth", entry(0, 1, 7, 9), entry(0, 1, NAN_DEPTH, 0), true, true},
        {"two NaN depths tie and fall to the shader", entry(0, 1, NAN_DEPTH, 1), entry(0, 1, NAN_DEPTH, 2), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opaqueCompareFn(c.a, c.b), c.opaque);
        EXPECT_EQ(transparentCompareFn(c.a, c.b), c.transparent);
    }
}

TEST(RenderQueueOrder, SortingDepthsWithNaNsKeepsNumbersInOrderAndNaNsAtTheEnd) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> depth(-50.0F, 50.0F);
    RenderPassList entries;
    for (int i = 0; i < 200; ++i) entries.push_back(entry(0, 1, i % 5 == 0 ? NAN_DEPTH : depth(rng), 0));
    using Compare = bool (*)(const RenderPass &, const RenderPass &);
    for (auto [compare, nearFirst] : {std::pair<Compare, bool>{opaqueCompareFn, true}, std::pair<Compare, bool>{transparentCompareFn, false}}) {
        RenderPassList sorted = entries;
        std::sort(sorted.begin(), sorted.end(), compare);
        auto firstNaN = std::find_if(sorted.begin(), sorted.end(), [](const RenderPass &p) { return std::isnan(p.depth); });
        EXPECT_EQ(sorted.end() - firstNaN, 40);
        EXPECT_TRUE(std::all_of(firstNaN, sorted.end(), [](const RenderPass &p) { return std::isnan(p.depth); }));
        EXPECT_TRUE(std::is_sorted(sorted.begin(), firstNaN, [nearFirst](const RenderPass &a, const RenderPass &b) {
            return nearFirst ? a.depth < b.depth : a.depth > b.depth;
        }));
    }
}

// Entries told apart by their pass index, which neither order reads.
std::vector<uint32_t> placesOf(const RenderPassList &list) {
    std::vector<uint32_t> places;
    for (const RenderPass &p : list) places.push_back(p.passIndex);
    return places;
}

using Compare = bool (*)(const RenderPass &, const RenderPass &);

TEST(RenderQueueOrder, QueuesDrawInTheOrderOfTheirFunction) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    // priority, hash, depth, shader; the place is the row.
    const RenderPass rows[] = {
        {2, 5, 1.0F, 0, 0, nullptr},  {0, 5, NAN_DEPTH, 0, 1, nullptr}, {1, 5, -0.0F, 7, 2, nullptr},
        {1, 5, 0.0F, 3, 3, nullptr},  {0, 9, -INF, 0, 4, nullptr},      {0, 5, INF, 0, 5, nullptr},
        {0, 1, 3.0F, 0, 6, nullptr},  {0, 5, 1e-40F, 0, 7, nullptr},    {0, 5, -2.0F, 0, 8, nullptr},
    };
    const struct {
        Compare compare;
        std::vector<uint32_t> places;
    } cases[] = {
        // hash; near to far with -0 = +0 falling to the shader, denormals above zero; NaN last
        {opaqueCompareFn, {6, 8, 3, 2, 7, 0, 5, 1, 4}},
        // priority; hash; far to near; NaN last
        {transparentCompareFn, {6, 5, 7, 8, 1, 4, 3, 2, 0}},
    };
    for (const auto &c : cases) {
        RenderPassList queue(std::begin(rows), std::end(rows));
        RenderPassSortSpace space;
        sortRenderPasses(queue, c.compare, space);
        EXPECT_EQ(placesOf(queue), c.places);
    }
}

// Many entries equal in every field an order reads: the places of tied entries come out as
// std::sort by the function puts them, for lists sorted by insertion alone and by partitioning.
TEST(RenderQueueOrder, QueuesSortAsStdSortByTheirFunctionTiesIncluded) {
    const float depths[] = {-1.0F, -0.0F, 0.0F, 1.0F, 2.5F, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), NAN_DEPTH, -NAN_DEPTH, 1e-40F};
    std::mt19937 rng(11);
    RenderPassSortSpace space;
    for (const uint32_t size : {0U, 1U, 12U, 3000U}) {
        RenderPassList entries;
        for (uint32_t i = 0; i < size; ++i) {
            entries.push_back({static_cast<uint32_t>(rng() % 3), static_cast<uint32_t>(rng() % 4) * 0x10001U,
                               depths[rng() % std::size(depths)], static_cast<uint32_t>(rng() % 3) << 30U, i, nullptr});
        }
        for (const Compare compare : {opaqueCompareFn, transparentCompareFn}) {
            SCOPED_TRACE(size);
            RenderPassList expected = entries;
            std::sort(expected.begin(), expected.end(), compare);
            RenderPassList sorted = entries;
            sortRenderPasses(sorted, compare, space);
            EXPECT_EQ(placesOf(sorted), placesOf(expected));
        }
    }
}

// A queue keeps its last order between frames: whatever changes from one frame to the next (one
// entry moved, the camera moved, entries swapped places, one added or removed, nothing), each
// frame's order is still the one std::sort by the function gives, ties included.
TEST(RenderQueueOrder, QueuesSortAsStdSortFrameAfterFrame) {
    std::mt19937 rng(5);
    const auto frameOf = [&](bool ties) {
        RenderPassList entries;
        for (uint32_t i = 0; i < 500; ++i) {
            const float depth = ties ? static_cast<float>(rng() % 7) : static_cast<float>(i) * 0.5F;
            const auto bit = [&] { return static_cast<uint32_t>(rng() % 2); };
            entries.push_back({bit(), ties ? bit() * 0x10001U : 1U, depth, ties ? bit() : 0U, i, nullptr});
        }
        return entries;
    };
    const struct Change {
        const char *name;
        void (*apply)(RenderPassList &, std::mt19937 &);
    } changes[] = {
        {"nothing", [](RenderPassList &, std::mt19937 &) {}},
        {"one entry moved", [](RenderPassList &e, std::mt19937 &r) { e[r() % e.size()].depth += 3.25F; }},
        {"the camera moved", [](RenderPassList &e, std::mt19937 &) { for (RenderPass &p : e) p.depth -= 0.125F; }},
        {"the camera turned", [](RenderPassList &e, std::mt19937 &) { for (RenderPass &p : e) p.depth = -p.depth; }},
        {"two entries swapped places", [](RenderPassList &e, std::mt19937 &r) { std::swap(e[r() % e.size()], e[r() % e.size()]); }},
        {"one shader changed", [](RenderPassList &e, std::mt19937 &r) { e[r() % e.size()].shaderID ^= 1U; }},
        {"one entry removed", [](RenderPassList &e, std::mt19937 &r) { e.erase(e.begin() + static_cast<long>(r() % e.size())); }},
        {"one entry added", [](RenderPassList &e, std::mt19937 &) { e.push_back({0, 1, 1.0F, 0, 999, nullptr}); }},
    };
    for (const bool ties : {false, true}) {
        RenderPassList entries = frameOf(ties);
        RenderPassSortSpace space;
        for (int round = 0; round < 3; ++round) {
            for (const Change &change : changes) {
                SCOPED_TRACE(std::string(change.name) + (ties ? ", with ties" : ""));
                change.apply(entries, rng);
                for (const Compare compare : {opaqueCompareFn, transparentCompareFn}) {
                    RenderPassList expected = entries;
                    std::sort(expected.begin(), expected.end(), compare);
                    RenderPassList sorted = entries;
                    sortRenderPasses(sorted, compare, space);
                    ASSERT_EQ(placesOf(sorted), placesOf(expected));
                }
            }
        }
    }
}

using RenderQueues = ClassicFixture;

TEST_F(RenderQueues, AdmissionFollowsTransparencyPhaseAndIndices) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    model->priority = 3;
    addSubModel(*model, {standinPass(false), standinPass(true), standinPass(false, "shadow-caster")});
    const RenderObject object{4.5F, model};
    const uint32_t defaultPhase = getPhaseID("default");
    RenderQueue opaque(pipeline, {false, defaultPhase, opaqueCompareFn});
    RenderQueue transparent(pipeline, {true, defaultPhase | getPhaseID("shadow-caster"), transparentCompareFn});

    struct Case {
        const char *name;
        RenderQueue *queue;
        uint32_t subModel, pass;
        bool admitted;
    };
    const Case cases[] = {
        {"opaque pass, opaque queue", &opaque, 0, 0, true},
        {"blended pass refused by the opaque queue", &opaque, 0, 1, false},
        {"opaque pass refused by the transparent queue", &transparent, 0, 0, false},
        {"blended pass, transparent queue", &transparent, 0, 1, true},
        {"phase outside the mask", &opaque, 0, 2, false},
        {"pass index past the last", &opaque, 0, 3, false},
        {"pass index 0xFFFFFFFF", &opaque, 0, 0xFFFFFFFFU, false},
        {"sub-model index past the last", &opaque, 1, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = c.queue->getQueue().size();
        EXPECT_EQ(c.queue->insertRenderPass(object, c.subModel, c.pass), c.admitted);
        EXPECT_EQ(c.queue->getQueue().size(), before + (c.admitted ? 1 : 0));
    }
    EXPECT_FALSE(opaque.insertRenderPass({0.0F, nullptr}, 0, 0));

    const RenderPass &admitted = opaque.getQueue().at(0);
    EXPECT_EQ(admitted.priority, 3U);
    EXPECT_EQ(admitted.depth, 4.5F);
    EXPECT_EQ(admitted.subModel, model->subModels[0].get());
    EXPECT_EQ(admitted.shaderID, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(model->subModels[0]->getShader(0))));
}

TEST_F(RenderQueues, HashPacksPassIndexSubModelAndPassPriorities) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    scene::SubModel *sub = addSubModel(*model, {standinPass(false), standinPass(false, "default", 128)});
    sub->setPriority(128);
    RenderQueue queue(pipeline, {false, getPhaseID("default"), opaqueCompareFn});
    ASSERT_TRUE(queue.insertRenderPass({0.0F, model}, 0, 1));
    EXPECT_EQ(queue.getQueue()[0].hash, 8421377U);
}

TEST_F(RenderQueues, RecordingBindsStateSetsGeometryThenDraws) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    scene::SubModel *sub = addSubModel(*model, {standinPass(false)});
    RenderQueue queue(pipeline, {false, getPhaseID("default"), opaqueCompareFn});
    ASSERT_TRUE(queue.insertRenderPass({0.0F, model}, 0, 0));
    IntrusivePtr<gfx::RenderPass> renderPass = device->createRenderPass(gfx::RenderPassInfo{});
    gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
    device->log().clear();
    queue.recordCommandBuffer(device, nullptr, renderPass, cmdBuff);
    std::vector<std::string> calls;
    for (const auto &record : device->log().records()) {
        if (record.object == cmdBuff) calls.push_back(record.text());
    }
    const scene::Pass *pass = (*sub->getPasses())[0];
    ASSERT_EQ(calls.size(), 5U);
    EXPECT_EQ(calls[0].rfind("CommandBuffer.bindPipelineState", 0), 0U);
    EXPECT_EQ(calls[1], gfx::test::callText("CommandBuffer.bindDescriptorSet", {1, pass->getDescriptorSet(), 0, gfx::test::NO_LIST}));
    EXPECT_EQ(calls[2], gfx::test::callText("CommandBuffer.bindDescriptorSet", {2, sub->getDescriptorSet(), 0, gfx::test::NO_LIST}));
    EXPECT_EQ(calls[3], gfx::test::callText("CommandBuffer.bindInputAssembler", {sub->getInputAssembler()}));
    EXPECT_EQ(calls[4].rfind("CommandBuffer.draw", 0), 0U);
}

// Draws of one pass share its pipeline state and set: each goes to the command buffer once per
// run, while every sub-model's own set and geometry are bound for its draw. A new pipeline state
// binds the sets again.
TEST_F(RenderQueues, RecordingBindsOnlyWhatChangedSinceTheLastDraw) {
    IntrusivePtr<scene::Pass> plain = standinPass(false);
    IPassInfoFull culled = description(0);
    (*culled.blendState->targets)[0].blend = false;
    culled.rasterizerState.emplace().cullMode = gfx::CullMode::FRONT;
    IntrusivePtr<scene::Pass> other = makePass(culled);
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    std::vector<scene::SubModel *> subs;
    for (const auto &pass : {plain, plain, other, plain}) subs.push_back(addSubModel(*model, {pass}));
    // A sub-model drawn twice in a row with the same pass binds nothing the second time.
    const std::vector<size_t> order{0, 1, 1, 2, 3};
    RenderQueue queue(pipeline, {false, getPhaseID("default"), nullptr});
    for (size_t index : order) ASSERT_TRUE(queue.insertRenderPass({0.0F, model}, static_cast<uint32_t>(index), 0));
    IntrusivePtr<gfx::RenderPass> renderPass = device->createRenderPass(gfx::RenderPassInfo{});
    gfx::PipelineState *plainState =
        PipelineStateManager::getOrCreatePipelineState(plain, subs[0]->getShader(0), subs[0]->getInputAssembler(), renderPass);
    gfx::PipelineState *otherState =
        PipelineStateManager::getOrCreatePipelineState(other, subs[2]->getShader(0), subs[2]->getInputAssembler(), renderPass);
    ASSERT_NE(plainState, otherState);

    gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
    device->log().clear();
    queue.recordCommandBuffer(device, nullptr, renderPass, cmdBuff);
    std::vector<std::string> calls;
    // Every draw of these sub-models draws the same counts.
    for (const auto &record : device->log().records()) {
        if (record.object == cmdBuff) calls.push_back(record.name == "CommandBuffer.draw" ? record.name : record.text());
    }
    using gfx::test::callText;
    const auto state = [&](gfx::PipelineState *pso) { return callText("CommandBuffer.bindPipelineState", {pso}); };
    const auto set = [&](uint32_t index, gfx::DescriptorSet *ds) {
        return callText("CommandBuffer.bindDescriptorSet", {index, ds, 0, gfx::test::NO_LIST});
    };
    const auto geometry = [&](const scene::SubModel *sub) {
        return callText("CommandBuffer.bindInputAssembler", {sub->getInputAssembler()});
    };
    const std::string draw = "CommandBuffer.draw";
    const std::vector<std::string> expected{
        state(plainState), set(1, plain->getDescriptorSet()), set(2, subs[0]->getDescriptorSet()), geometry(subs[0]), draw,
        set(2, subs[1]->getDescriptorSet()), geometry(subs[1]), draw,
        draw,
        state(otherState), set(1, other->getDescriptorSet()), set(2, subs[2]->getDescriptorSet()), geometry(subs[2]), draw,
        state(plainState), set(1, plain->getDescriptorSet()), set(2, subs[3]->getDescriptorSet()), geometry(subs[3]), draw,
    };
    EXPECT_EQ(calls, expected);
}

class DescribedStage final : public RenderStage {
public:
    void build(RenderPipeline *pipeline, const RenderQueueDescList &descs) {
        _renderQueueDescriptors = descs;
        activate(pipeline, nullptr);
        createRenderQueues(true);
    }
};

IntrusivePtr<RenderQueueDesc> desc(bool transparent, uint32_t sortMode, std::vector<std::string> phases) {
    IntrusivePtr<RenderQueueDesc> d(new RenderQueueDesc());
    d->isTransparent = transparent;
    d->sortMode = sortMode;
    d->stages = std::move(phases);
    return d;
}

TEST_F(RenderQueues, DescriptionsBecomeQueuesInPlaceWithUnknownSortModesOpaque) {
    IntrusivePtr<DescribedStage> stage(new DescribedStage());
    stage->build(pipeline, {desc(false, 7, {"default", "forward-add"}), nullptr, desc(true, 1, {"default"})});
    const auto &queues = stage->getRenderQueues();
    ASSERT_EQ(queues.size(), 3U);
    EXPECT_EQ(queues[0]->getCreateInfo().phases, getPhaseID("default") | getPhaseID("forward-add"));
    EXPECT_EQ(*queues[0]->getCreateInfo().sortFunc.target<bool (*)(const RenderPass &, const RenderPass &)>(),
              &opaqueCompareFn);
    EXPECT_TRUE(queues[0]->isOcclusionQueryEnabled());
    EXPECT_EQ(queues[1]->getCreateInfo().phases, 0U); // an empty slot admits nothing but keeps its index
    EXPECT_TRUE(queues[2]->getCreateInfo().isTransparent);
    EXPECT_EQ(*queues[2]->getCreateInfo().sortFunc.target<bool (*)(const RenderPass &, const RenderPass &)>(),
              &transparentCompareFn);
    // Names are taken as written: "planarShadow" is a phase of its own, not the pass phase
    // "planar-shadow", so the transparent forward queue admits no planar-shadow pass.
    IntrusivePtr<DescribedStage> forward(new DescribedStage());
    forward->build(pipeline, {desc(true, 1, {"default", "planarShadow"})});
    EXPECT_EQ(forward->getRenderQueues()[0]->getCreateInfo().phases & getPhaseID("planar-shadow"), 0U);
    EXPECT_NE(getPhaseID("planarShadow"), getPhaseID("planar-shadow"));
    forward->destroy();

    stage->destroy();
    EXPECT_TRUE(stage->getRenderQueues().empty());
    EXPECT_TRUE(stage->getRenderQueueDescs().empty());
}

TEST_F(RenderQueues, AnOrderFromOutsideThatContradictsItselfStillSortsInBounds) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    addSubModel(*model, {standinPass(false)});
    std::mt19937 rng(3);
    RenderQueue queue(pipeline, {false, getPhaseID("default"), [&rng](const RenderPass &, const RenderPass &) {
                                     return static_cast<int>(rng() & 1U);
                                 }});
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(queue.insertRenderPass({static_cast<float>(i), model}, 0, 0));
    queue.sort();
    ASSERT_EQ(queue.getQueue().size(), 3000U);
    std::vector<float> depths;
    for (const RenderPass &p : queue.getQueue()) depths.push_back(p.depth);
    std::sort(depths.begin(), depths.end());
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(depths[i], static_cast<float>(i)); // a permutation, nothing lost
}

TEST_F(RenderQueues, InstancedQueueKeepsBuffersOnceOrdersOpaqueFirstAndBindsEmptyBuffersMaterial) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -5});
    IntrusivePtr<scene::Pass> opaquePass = standinPass(false, "default", 128, true);
    IntrusivePtr<scene::Pass> blendedPass = standinPass(true, "default", 128, true);
    scene::SubModel *sub = addSubModel(*model, {opaquePass});
    gfx::Attribute instanced;
    instanced.name = "a_matWorld0";
    instanced.format = gfx::Format::RGBA32F;
    instanced.isInstanced = true;
    sub->updateInstancedAttributes({instanced});

    // Addresses decide the order before sorting; make the blended buffer come first by address.
    IntrusivePtr<InstancedBuffer> one(new InstancedBuffer(opaquePass));
    IntrusivePtr<InstancedBuffer> two(new InstancedBuffer(blendedPass));
    InstancedBuffer *low = std::min(one.get(), two.get());
    InstancedBuffer *high = std::max(one.get(), two.get());
    low->setPass(blendedPass);
    high->setPass(opaquePass);
    low->merge(sub, 0);
    high->merge(sub, 0);

    IntrusivePtr<RenderInstancedQueue> queue(new RenderInstancedQueue());
    queue->add(high);
    queue->add(low);
    queue->add(high);
    ASSERT_EQ(queue->getQueue().size(), 2U);
    gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
    IntrusivePtr<gfx::RenderPass> renderPass = device->createRenderPass(gfx::RenderPassInfo{});
    auto materialSets = [&] {
        device->log().clear();
        queue->recordCommandBuffer(device, renderPass, cmdBuff);
        std::vector<const void *> sets;
        for (const auto &record : device->log().records()) {
            if (record.name == "CommandBuffer.bindDescriptorSet" && record.args[0] == gfx::test::Arg(1)) {
                sets.push_back(record.args[1] == gfx::test::Arg(blendedPass->getDescriptorSet()) ? blendedPass.get()
                                                                                                   : opaquePass.get());
            }
        }
        return sets;
    };
    queue->uploadBuffers(cmdBuff);
    EXPECT_EQ(materialSets(), (std::vector<const void *>{blendedPass.get(), opaquePass.get()})); // address order
    queue->sort();
    EXPECT_EQ(materialSets(), (std::vector<const void *>{opaquePass.get(), blendedPass.get()}));

    // An item whose count was cleared draws nothing, but its buffer's material set is still bound.
    const_cast<InstancedItem &>(high->getInstances()[0]).drawInfo.instanceCount = 0;
    device->log().clear();
    queue->recordCommandBuffer(device, renderPass, cmdBuff);
    EXPECT_EQ(device->log().count("CommandBuffer.draw"), 1U);
    EXPECT_EQ(materialSets().size(), 2U);

    queue->clear();
    EXPECT_TRUE(queue->empty());
    EXPECT_FALSE(high->hasPendingModels());
}

} // namespace
} // namespace ox::pipeline::test
