#include <gtest/gtest.h>

#include "3d/BakedSkinningModel.h"
#include "3d/MorphModel.h"
#include "3d/ModelsFixture.h"
#include "3d/SkinnedRig.h"
#include "3d/SkinningModel.h"

namespace ox::test {
namespace {

std::vector<std::string> names(const std::vector<scene::IMacroPatch> &patches) {
    std::vector<std::string> out;
    for (const auto &patch : patches) out.push_back(patch.name);
    return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> MORPH{"OX_USE_MORPH", "OX_MORPH_TARGET_COUNT", "OX_MORPH_TARGET_HAS_POSITION",
                                     "OX_MORPH_TARGET_USE_TEXTURE"};
const std::vector<std::string> SKINNING{"OX_USE_SKINNING", "OX_USE_REAL_TIME_JOINT_TEXTURE"};
const std::vector<std::string> BAKED{"OX_USE_SKINNING", "OX_USE_BAKED_ANIMATION"};

class MorphModelTest : public ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        mesh = morphMesh({4, 2});
        mesh->initialize();
        instance = mesh->getMorphRendering()->createInstance();
    }
    void TearDown() override {
        instance = nullptr;
        mesh = nullptr;
        ModelsTest::TearDown();
    }
    IntrusivePtr<Mesh> mesh;
    IntrusivePtr<MorphRenderingInstance> instance;
};

TEST_F(MorphModelTest, PatchListsPutEachKindsMacrosInItsPlace) {
    const std::vector<std::string> base = names(scene::Model().getMacroPatches(0));
    ASSERT_FALSE(base.empty());

    IntrusivePtr<MorphModel> morph = new MorphModel();
    EXPECT_EQ(names(morph->getMacroPatches(0)), base);
    morph->setMorphRendering(instance);
    EXPECT_EQ(names(morph->getMacroPatches(0)), MORPH + base);
    EXPECT_EQ(names(morph->getMacroPatches(1)), base) << "a sub-mesh without morph data";

    setJointCapacity(1); // two joints need the joint texture
    Rig rig = makeRig(2);
    IntrusivePtr<SkinningModel> skinning = new SkinningModel();
    skinning->bindSkeleton(rig.skeleton, rig.root, rig.mesh);
    const auto texturePatches = skinning->getMacroPatches(0);
    EXPECT_EQ(names(texturePatches), SKINNING + base);
    EXPECT_EQ(texturePatches[0].value, MacroValue(true));
    EXPECT_EQ(texturePatches[1].value, MacroValue(true));
    skinning->setMorphRendering(instance);
    EXPECT_EQ(names(skinning->getMacroPatches(0)), SKINNING + MORPH + base);

    IntrusivePtr<BakedSkinningModel> baked = new BakedSkinningModel();
    EXPECT_EQ(names(baked->getMacroPatches(0)), base + BAKED);
    baked->setMorphRendering(instance);
    EXPECT_EQ(names(baked->getMacroPatches(0)), MORPH + base + BAKED);
}

TEST_F(MorphModelTest, LocalDescriptorsGetTheInstancesBindingsUntilDestroyed) {
    IntrusivePtr<MorphModel> model = new MorphModel();
    gfx::DescriptorSet *plain = localSet();
    model->updateLocalDescriptors(0, plain);
    EXPECT_EQ(plain->getBuffer(4), nullptr);

    model->setMorphRendering(instance);
    gfx::DescriptorSet *set = localSet();
    model->updateLocalDescriptors(0, set);
    EXPECT_NE(set->getBuffer(4), nullptr);
    EXPECT_NE(set->getTexture(8), nullptr);

    model->destroy();
    EXPECT_EQ(model->getMorphRendering(), nullptr);
    gfx::DescriptorSet *after = localSet();
    model->updateLocalDescriptors(0, after);
    EXPECT_EQ(after->getBuffer(4), nullptr);
}

} // namespace
} // namespace ox::test
