#include <sstream>

#include "ClassicFixture.h"
#include "core/assets/EffectAsset.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/ShadowMapBatchedQueue.h"
#include "renderer/pipeline/classic/UIPhase.h"
#include "gfx/support/RecordingObjects.h"
#include "scene/DrawBatch2D.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/PunctualLights.h"
#include "scene/Shadows.h"

namespace ox::pipeline::test {
namespace {

// The material sets bound at set 1, in order.
std::vector<std::string> materialSetsBound(gfx::test::RecordingDevice &device) {
    std::vector<std::string> sets;
    for (const auto &record : device.log().records()) {
        if (record.name == "CommandBuffer.bindDescriptorSet" && record.args[0] == gfx::test::Arg(1)) {
            std::ostringstream text;
            text << record.args[1];
            sets.push_back(text.str());
        }
    }
    return sets;
}

std::string addressOf(const void *object) {
    std::ostringstream text;
    text << gfx::test::Arg(object);
    return text.str();
}

class ShadowMapQueue : public ClassicFixture {
protected:
    void SetUp() override {
        ClassicFixture::SetUp();
        queue = std::make_unique<ShadowMapBatchedQueue>(pipeline);
        scene::Shadows *shadows = data->getShadows();
        shadows->enabled = true;
        shadows->type = scene::ShadowType::SHADOW_MAP;
        renderPass = device->createRenderPass(gfx::RenderPassInfo{});
        cmdBuff = device->getCommandBuffer();
    }
    void TearDown() override {
        queue->destroy();
        queue.reset();
        renderPass = nullptr;
        ClassicFixture::TearDown();
    }
    // A caster whose first shadow-caster pass is its second pass, after a default one.
    IntrusivePtr<scene::Model> caster(const Vec3 &at) {
        IntrusivePtr<scene::Model> model = boxModel(at);
        model->castShadow = true;
        addSubModel(*model, {standinPass(false), standinPass(false, "shadow-caster"), standinPass(false, "shadow-caster")});
        renderScene->addModel(model);
        return model;
    }
    std::vector<const scene::SubModel *> gathered(const scene::Camera *camera, const scene::Light *light,
                                                  uint32_t level = 0) {
        queue->gatherLightPasses(camera, light, cmdBuff, level);
        return queue->getSubModels();
    }

    std::unique_ptr<ShadowMapBatchedQueue> queue;
    IntrusivePtr<gfx::RenderPass> renderPass;
    gfx::CommandBuffer *cmdBuff{nullptr};
};

TEST_F(ShadowMapQueue, OnlyTheFirstShadowCasterPassOfASubModelIsDrawn) {
    IntrusivePtr<scene::Model> model = caster({0, 0, -10});
    scene::SubModel *plain = addSubModel(*model, {standinPass(false)});
    EXPECT_EQ(queue->getShadowPassIndex(model->subModels[0]), 1U);
    EXPECT_EQ(queue->getShadowPassIndex(plain), 0xFFFFFFFFU);
    EXPECT_EQ(queue->getShadowPassIndex(nullptr), 0xFFFFFFFFU);

    queue->add(model);
    ASSERT_EQ(queue->getSubModels().size(), 1U);
    device->log().clear();
    queue->recordCommandBuffer(device, renderPass, cmdBuff);
    const scene::Pass *second = (*model->subModels[0]->getPasses())[1];
    EXPECT_EQ(materialSetsBound(*device), (std::vector<std::string>{addressOf(second->getDescriptorSet())}));
    EXPECT_EQ(device->log().count("CommandBuffer.draw"), 1U);
}

// The shadow pass a sub-model draws is looked up once and kept: every way its passes change
// between frames (a new list, a pass's phase, a material rebuilding or dropping its passes in
// place) must show in the next frame's draw. What each row needs is made before the frame ahead
// of it, so that making it changes nothing the frame sees.
TEST_F(ShadowMapQueue, ACasterDrawsTheShadowPassItsPassesNameNow) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -10});
    model->castShadow = true;
    IntrusivePtr<scene::Pass> first = standinPass(false, "shadow-caster");
    IntrusivePtr<scene::Pass> second = standinPass(false, "shadow-caster");
    IntrusivePtr<scene::Pass> third = standinPass(false, "shadow-caster");
    auto newList = std::make_shared<std::vector<IntrusivePtr<scene::Pass>>>(
        std::vector<IntrusivePtr<scene::Pass>>{second, standinPass(false), third});
    scene::SubModel *sub = addSubModel(*model, {standinPass(false), first});
    auto drawnSets = [&] {
        queue->clear();
        queue->add(model);
        device->log().clear();
        queue->recordCommandBuffer(device, renderPass, cmdBuff);
        return materialSetsBound(*device);
    };
    auto setsOf = [](std::initializer_list<const scene::Pass *> passes) {
        std::vector<std::string> sets;
        for (const scene::Pass *pass : passes) sets.push_back(addressOf(pass->getDescriptorSet()));
        return sets;
    };
    EXPECT_EQ(drawnSets(), setsOf({first}));

    sub->setPasses(newList);
    EXPECT_EQ(drawnSets(), setsOf({second})) << "a new pass list";

    IPassInfoFull toDefault;
    toDefault.phase = "default";
    scene::Pass::fillPipelineInfo(second, toDefault);
    EXPECT_EQ(drawnSets(), setsOf({third})) << "the first shadow pass changed phase";

    // A material rebuilds its passes in the list its sub-models share.
    IntrusivePtr<EffectAsset> effect = new EffectAsset();
    effect->setName("test/caster-last");
    effect->shaders = {scene::test::standinShader()};
    ITechniqueInfo casterLast;
    for (const char *phase : {"default", "default", "shadow-caster"}) {
        IPassInfoFull pass = description(0);
        pass.phase = phase;
        casterLast.passes.push_back(pass);
    }
    ITechniqueInfo noCaster;
    noCaster.passes = {casterLast.passes[0]};
    effect->techniques = {casterLast, noCaster};
    EffectAsset::registerAsset(effect);
    IntrusivePtr<Material> material = new Material();
    IMaterialInfo info;
    info.effectName = "test/caster-last";
    material->initialize(info);
    sub->setPasses(material->getPasses());
    EXPECT_EQ(queue->getShadowPassIndex(sub), 2U);
    IMaterialInfo other;
    other.technique = 1;
    material->copy(material, other);
    ASSERT_EQ(material->getPasses()->size(), 1U);
    EXPECT_EQ(queue->getShadowPassIndex(sub), ShadowMapBatchedQueue::NO_PASS) << "the material's passes rebuilt in place";
    EXPECT_TRUE(drawnSets().empty());
    other.technique = 0;
    material->copy(material, other);
    EXPECT_EQ(queue->getShadowPassIndex(sub), 2U);
    material->destroy();
    EXPECT_EQ(queue->getShadowPassIndex(sub), ShadowMapBatchedQueue::NO_PASS) << "the material's passes dropped";
    EXPECT_TRUE(drawnSets().empty());
    EffectAsset::remove(effect);
}

TEST_F(ShadowMapQueue, SpotLightsTakeVisibleCastersInTheirFrustumOnlyWithShadowsOn) {
    IntrusivePtr<scene::Model> inside = caster({0, 0, -10});
    IntrusivePtr<scene::Model> outside = caster({0, 0, 40});
    IntrusivePtr<scene::Model> foreignLayer = caster({0, 0, -12});
    foreignLayer->node->setLayer(1U << 5);
    IntrusivePtr<scene::Camera> camera = newCamera({0, 0, 50}); // sees all three
    sceneCulling(pipeline, camera);
    ASSERT_EQ(layers().getCastShadowObjects().size(), 3U);

    IntrusivePtr<scene::SpotLight> spot(new scene::SpotLight());
    geometry::Frustum reach;
    geometry::Frustum::createPerspective(&reach, 1.0F, 1.0F, 1.0F, 30.0F, Mat4());
    spot->setFrustum(reach);
    spot->visibility = ~(1U << 5);
    EXPECT_TRUE(gathered(camera, spot).empty()) << "shadows off on the light";
    spot->shadowEnabled = true;
    EXPECT_EQ(gathered(camera, spot), (std::vector<const scene::SubModel *>{inside->subModels[0]}));

    data->getShadows()->type = scene::ShadowType::PLANAR;
    EXPECT_TRUE(gathered(camera, spot).empty()) << "not the shadow-map kind";
    data->getShadows()->type = scene::ShadowType::SHADOW_MAP;
    IntrusivePtr<scene::PointLight> point(new scene::PointLight());
    IntrusivePtr<scene::SphereLight> sphere(new scene::SphereLight());
    EXPECT_TRUE(gathered(camera, point).empty());
    EXPECT_TRUE(gathered(camera, sphere).empty());
    EXPECT_TRUE(gathered(camera, nullptr).empty());
}

TEST_F(ShadowMapQueue, DirectionalLightsDrawTheirLayerAndFixedAreaTheSpecialOne) {
    IntrusivePtr<scene::Model> near = caster({0, 0, -10});
    IntrusivePtr<scene::Model> far = caster({0, 0, -60});
    IntrusivePtr<scene::DirectionalLight> light(new scene::DirectionalLight());
    light->shadowEnabled = true;
    renderScene->setMainLight(light);
    Mat4 origin;
    layers().getLayer(2)->getValidFrustum().createOrtho(20, 20, 0, 30, origin); // holds `near` only
    layers().getSpecialLayer()->getValidFrustum().createOrtho(20, 20, 0, 100, origin);
    IntrusivePtr<scene::Camera> camera = newCamera();
    sceneCulling(pipeline, camera);

    EXPECT_EQ(gathered(camera, light, 2), (std::vector<const scene::SubModel *>{near->subModels[0]}));
    EXPECT_TRUE(gathered(camera, light, 7).empty()) << "no cascade of that level";

    // Without culling the layer is drawn as the last culling left it.
    camera->cullingEnabled = false;
    near->castShadow = false;
    EXPECT_EQ(gathered(camera, light, 2), (std::vector<const scene::SubModel *>{near->subModels[0]}));
    camera->cullingEnabled = true;
    near->castShadow = true;

    light->shadowFixedArea = true;
    sceneCulling(pipeline, camera);
    EXPECT_EQ(gathered(camera, light, 2), (std::vector<const scene::SubModel *>{near->subModels[0], far->subModels[0]}));
}

// One queue draws the sun's cascade and then the spot light each frame, keeping each one's lists
// while the scene and the light stand as they did. Each row changes one input after a frame that
// changed nothing.
TEST_F(ShadowMapQueue, KeptListsFollowEachChangeBetweenFrames) {
    IntrusivePtr<scene::Model> a = caster({0, 0, -10});
    IntrusivePtr<scene::Model> b = caster({0, 0, -12});
    IntrusivePtr<scene::Model> c = caster({0, 0, -14});
    c->node->setLayer(1U << 5); // seen by its layer alone
    c->visFlags = 0;
    IntrusivePtr<scene::Camera> camera = newCamera({0, 0, 50});
    camera->visibility = ~0U;
    IntrusivePtr<scene::DirectionalLight> sun(new scene::DirectionalLight());
    sun->shadowEnabled = true;
    renderScene->setMainLight(sun);
    layers().getLayer(0)->getValidFrustum().createOrtho(20, 20, 0, 30, Mat4());
    IntrusivePtr<scene::SpotLight> spot(new scene::SpotLight());
    spot->shadowEnabled = true;
    geometry::Frustum reach;
    geometry::Frustum::createPerspective(&reach, 1.0F, 1.0F, 1.0F, 30.0F, Mat4());
    spot->setFrustum(reach);

    using Subs = std::vector<const scene::SubModel *>;
    struct Frame {
        Subs sun, spot;
        std::vector<std::string> spotSets;
        size_t spotDraws{0};
        bool operator==(const Frame &) const = default;
    };
    auto frame = [&] {
        sceneCulling(pipeline, camera);
        Frame f;
        f.sun = gathered(camera, sun, 0);
        f.spot = gathered(camera, spot);
        device->log().clear();
        queue->recordCommandBuffer(device, renderPass, cmdBuff);
        f.spotSets = materialSetsBound(*device);
        f.spotDraws = device->log().count("CommandBuffer.draw");
        return f;
    };
    auto twoFrames = [&] {
        const Frame changed = frame();
        EXPECT_EQ(frame(), changed) << "a frame that changed nothing";
        return changed;
    };
    auto sub = [](const IntrusivePtr<scene::Model> &m) { return m->subModels[0].get(); };
    auto shadowSet = [](const IntrusivePtr<scene::Model> &m, size_t pass) {
        return addressOf((*m->subModels[0]->getPasses())[pass]->getDescriptorSet());
    };

    Frame f = twoFrames();
    EXPECT_EQ(f.sun, (Subs{sub(a), sub(b), sub(c)}));
    EXPECT_EQ(f.spot, (Subs{sub(a), sub(b), sub(c)}));

    b->worldBounds->center.z = 40;
    f = twoFrames();
    EXPECT_EQ(f.sun, (Subs{sub(a), sub(c)})) << "a caster moved out";
    EXPECT_EQ(f.spot, (Subs{sub(a), sub(c)})) << "a caster moved out";

    layers().getLayer(0)->getValidFrustum().createOrtho(20, 20, 0, 12, Mat4());
    f = twoFrames();
    EXPECT_EQ(f.sun, (Subs{sub(a)})) << "the cascade moved";
    EXPECT_EQ(f.spot, (Subs{sub(a), sub(c)}));

    geometry::Frustum::createPerspective(&reach, 1.0F, 1.0F, 13.0F, 30.0F, Mat4());
    spot->setFrustum(reach);
    EXPECT_EQ(twoFrames().spot, (Subs{sub(c)})) << "the spot light moved";
    geometry::Frustum::createPerspective(&reach, 1.0F, 1.0F, 1.0F, 30.0F, Mat4());
    spot->setFrustum(reach);
    EXPECT_EQ(twoFrames().spot, (Subs{sub(a), sub(c)}));

    spot->visibility = ~(1U << 5);
    EXPECT_EQ(twoFrames().spot, (Subs{sub(a)})) << "the spot light's layers changed";
    spot->visibility = ~0U;

    IPassInfoFull toDefault;
    toDefault.phase = "default";
    EXPECT_EQ(twoFrames().spotSets, (std::vector<std::string>{shadowSet(a, 1), shadowSet(c, 1)}));
    // A frame that does not cull the scene vouches for nothing: the lists are gathered anew.
    const std::vector<IntrusivePtr<gfx::Shader>> shadersOfA = a->subModels[0]->getShaders();
    a->subModels[0]->setShaders({});
    queue->gatherLightPasses(camera, spot, cmdBuff);
    device->log().clear();
    queue->recordCommandBuffer(device, renderPass, cmdBuff);
    EXPECT_EQ(device->log().count("CommandBuffer.draw"), 1U) << "a frame not culled";
    a->subModels[0]->setShaders(shadersOfA);
    scene::Pass::fillPipelineInfo((*c->subModels[0]->getPasses())[1], toDefault);
    EXPECT_EQ(twoFrames().spotSets, (std::vector<std::string>{shadowSet(a, 1), shadowSet(c, 2)}))
        << "a caster's shadow pass changed";

    // The scene's record holds what drawing reads only of the casters the camera sees.
    camera->visibility = ~(1U << 5);
    EXPECT_EQ(twoFrames().spotDraws, 2U);
    c->subModels[0]->setShaders({});
    EXPECT_EQ(twoFrames().spotDraws, 1U) << "an unseen caster lost its shaders";
    camera->visibility = ~0U;

    renderScene->removeModel(a);
    EXPECT_EQ(twoFrames().spot, (Subs{sub(c)})) << "a caster removed";
}

TEST_F(ShadowMapQueue, InstancedCastersGoThroughTheInstancedQueue) {
    InstancedBuffer::installFactory();
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -10});
    scene::SubModel *sub = addSubModel(*model, {standinPass(false, "shadow-caster", 128, true)});
    gfx::Attribute instanced;
    instanced.name = "a_matWorld0";
    instanced.format = gfx::Format::RGBA32F;
    instanced.isInstanced = true;
    sub->updateInstancedAttributes({instanced});
    queue->add(model);
    EXPECT_TRUE(queue->getSubModels().empty());
    ASSERT_EQ(queue->getInstancedQueue()->getQueue().size(), 1U);
    queue->getInstancedQueue()->uploadBuffers(cmdBuff);
    device->log().clear();
    queue->recordCommandBuffer(device, renderPass, cmdBuff);
    EXPECT_EQ(device->log().count("CommandBuffer.draw"), 1U);
    queue->clear();
    EXPECT_TRUE(queue->getInstancedQueue()->empty());
    scene::setPassInstancedBufferFactory(nullptr);
}

// A 2D batch over a material of three passes: shadow caster, default, forward add.
class UIPhaseTest : public ClassicFixture {
protected:
    void SetUp() override {
        ClassicFixture::SetUp();
        effect = new EffectAsset();
        effect->setName("test/ui-three-passes");
        effect->shaders = {scene::test::standinShader()};
        ITechniqueInfo technique;
        for (const char *phase : {"shadow-caster", "default", "forward-add"}) {
            IPassInfoFull pass = description(0);
            pass.phase = phase;
            technique.passes.push_back(pass);
        }
        effect->techniques = {technique};
        EffectAsset::registerAsset(effect);
        material = new Material();
        IMaterialInfo info;
        info.effectName = "test/ui-three-passes";
        material->initialize(info);
        batch = new scene::DrawBatch2D();
        batch->fillPass(material, nullptr, 0);
        batch->setInputAssembler(addSubModel(*boxModel({}), {standinPass(false)})->getInputAssembler());
        renderScene->addBatch(batch);
        pipeline->setCommandBuffer(device->getCommandBuffer());
        phase.activate(pipeline);
    }
    void TearDown() override {
        renderScene->removeBatches();
        batch = nullptr;
        material = nullptr;
        EffectAsset::remove(effect);
        effect = nullptr;
        ClassicFixture::TearDown();
    }

    IntrusivePtr<EffectAsset> effect;
    IntrusivePtr<Material> material;
    IntrusivePtr<scene::DrawBatch2D> batch;
    UIPhase phase;
};

TEST_F(UIPhaseTest, DrawsOnlyTheDefaultPassOfBatchesTheCameraSees) {
    ASSERT_EQ(batch->getPasses().size(), 3U);
    IntrusivePtr<scene::Camera> camera = newCamera();
    IntrusivePtr<gfx::RenderPass> renderPass = device->createRenderPass(gfx::RenderPassInfo{});
    batch->setVisFlags(1U << 4);
    camera->visibility = 1U << 4;
    device->log().clear();
    phase.render(camera, renderPass);
    EXPECT_EQ(device->log().count("CommandBuffer.draw"), 1U);
    EXPECT_EQ(materialSetsBound(*device), (std::vector<std::string>{addressOf(batch->getPasses()[1]->getDescriptorSet())}));

    camera->visibility = 1U << 5;
    device->log().clear();
    phase.render(camera, renderPass);
    EXPECT_EQ(device->log().count("CommandBuffer.draw"), 0U);
}

} // namespace
} // namespace ox::pipeline::test
