#include <gtest/gtest.h>

#include <any>
#include <vector>

#include "AssetFixture.h"
#include "core/assets/Asset.h"
#include "core/assets/SimpleAssets.h"
#include "core/scene-graph/Scene.h"

namespace ox::test {

TEST(AssetTest, NativeUrlFromRawAssetAndScript) {
    Asset asset;
    asset.setRawAsset("res/a.png", false);
    EXPECT_EQ(asset._native, "/res/a.png");
    EXPECT_EQ(asset.getNativeUrl(), "res/a.png");
    EXPECT_TRUE(asset._nativeUrl.empty());
    EXPECT_EQ(asset.toString(), "");

    asset._native = ".png";
    EXPECT_EQ(asset.getNativeUrl(), "");
    asset._native = "a.png";
    EXPECT_EQ(asset.getNativeUrl(), "");

    asset._nativeUrl = "http://x/y.png";
    EXPECT_EQ(asset.getNativeUrl(), "http://x/y.png");
    EXPECT_EQ(asset.toString(), "http://x/y.png");
    asset.destruct();
    EXPECT_TRUE(asset._native.empty());
    EXPECT_TRUE(asset._nativeUrl.empty());
}

TEST(AssetTest, NativeDepRefCountAndDefault) {
    Asset asset;
    EXPECT_FALSE(asset.getNativeDep().isValid());
    asset._uuid = "u1";
    asset.setRawAsset(".bin", true);
    const NativeDep dep = asset.getNativeDep();
    EXPECT_TRUE(dep.isValid());
    EXPECT_TRUE(dep.isNative);
    EXPECT_EQ(dep.uuid, "u1");
    EXPECT_EQ(dep.ext, ".bin");

    asset.addAssetRef();
    asset.addAssetRef();
    for (int i = 0; i < 3; ++i) asset.decAssetRef(true);
    EXPECT_EQ(asset.getAssetRefCount(), 0U);

    asset.initDefault();
    EXPECT_EQ(asset._uuid, "u1");
    EXPECT_TRUE(asset.isDefault);
    asset.initDefault(std::string("u2"));
    EXPECT_EQ(asset._uuid, "u2");

    asset.setNativeAsset(std::any(42));
    EXPECT_EQ(std::any_cast<int>(asset.getNativeAsset()), 42);
}

TEST_F(ScriptAssetTest, BufferAssetTakesOnlyArrayBuffers) {
    IntrusivePtr<BufferAsset> asset(new BufferAsset());
    EXPECT_FALSE(asset->validate());
    IntrusivePtr<ArrayBuffer> bytes(new ArrayBuffer(8));
    asset->setNativeAsset(bytes.get());
    EXPECT_EQ(asset->buffer(), bytes.get());
    EXPECT_EQ(bytes->getRefCount(), 2U);
    auto shared = std::any_cast<IntrusivePtr<ArrayBuffer>>(asset->getNativeAsset());
    EXPECT_EQ(shared.get(), bytes.get());

    // Wrong content: no throw, buffer kept.
    asset->setNativeAsset(std::any(5));
    asset->setNativeAsset(std::any());
    EXPECT_EQ(asset->buffer(), bytes.get());
    EXPECT_TRUE(asset->validate());
}

TEST(AssetTest, TextAndSceneAssets) {
    TextAsset text;
    text.text = "hello";
    EXPECT_EQ(text.toString(), "hello");

    IntrusivePtr<SceneAsset> scene(new SceneAsset());
    EXPECT_FALSE(scene->validate());
    scene->initDefault();
    ASSERT_NE(scene->getScene(), nullptr);
    EXPECT_EQ(scene->getScene()->getName(), "New Scene");
    EXPECT_TRUE(scene->validate());
    scene->setScene(nullptr);
    EXPECT_FALSE(scene->validate());
}

// Records its pre-destroy hook and may queue further objects from it.
class HookObject : public OXObject {
public:
    HookObject(std::vector<std::string> *log, std::string tag) : _log(log), _tag(std::move(tag)) {}
    void onPreDestroy() override {
        _log->push_back(_tag);
        for (auto &next : queueOnDestroy) next->destroy();
    }
    std::vector<IntrusivePtr<HookObject>> queueOnDestroy;

private:
    std::vector<std::string> *_log;
    std::string _tag;
};

TEST(DeferredDestroyTest, HooksThatQueueMoreWaitForTheNextRun) {
    std::vector<std::string> log;
    IntrusivePtr<HookObject> a(new HookObject(&log, "a"));
    IntrusivePtr<HookObject> b(new HookObject(&log, "b"));
    IntrusivePtr<HookObject> c(new HookObject(&log, "c"));
    IntrusivePtr<HookObject> d(new HookObject(&log, "d"));
    // Enough queued from hooks to move the list storage while it is walked.
    for (int i = 0; i < 64; ++i) a->queueOnDestroy.push_back(new HookObject(&log, "x"));
    a->queueOnDestroy.push_back(c);
    b->queueOnDestroy.push_back(d);
    a->destroy();
    b->destroy();
    OXObject::deferredDestroy();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(a->getObjFlags() & OXObject::DESTROYED);
    EXPECT_FALSE(c->getObjFlags() & OXObject::DESTROYED);
    EXPECT_EQ(a->getRefCount(), 1U);
    OXObject::deferredDestroy();
    EXPECT_EQ(log.size(), 68U);
    EXPECT_EQ(log[66], "c");
    EXPECT_EQ(log.back(), "d");
    EXPECT_TRUE(d->getObjFlags() & OXObject::DESTROYED);
    EXPECT_EQ(c->getRefCount(), 2U); // a's list and this test
    OXObject::deferredDestroy();
    EXPECT_EQ(log.size(), 68U);
}

TEST(DeferredDestroyTest, DestroyImmediateBeforeTheRunSkipsTheHook) {
    std::vector<std::string> log;
    IntrusivePtr<HookObject> a(new HookObject(&log, "a"));
    a->destroy();
    EXPECT_EQ(a->getRefCount(), 2U);
    a->destroyImmediate();
    a->destroyImmediate(); // already destroyed: error line, no second call
    OXObject::deferredDestroy();
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    EXPECT_EQ(a->getRefCount(), 1U);
}

} // namespace ox::test
