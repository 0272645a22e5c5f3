#include "MeshFixture.h"
#include "core/assets/MeshGeometry.h"
#include "core/assets/Primitives.h"
#include "core/assets/Skeleton.h"
#include "math/Mat4.h"

namespace ox::test {
namespace {

using MeshMergeTest = DeviceAssetTest;

std::vector<float> positionsOf(Mesh &mesh) {
    const TypedArray read = mesh.readAttribute(0, "a_position");
    const auto *floats = std::get_if<Float32Array>(&read);
    return floats ? std::vector<float>(floats->data(), floats->data() + floats->length()) : std::vector<float>{};
}

std::vector<uint32_t> indicesOf(Mesh &mesh) {
    TypedArray out = Mesh::createTypedArrayWithGFXFormat(gfx::Format::R32UI, mesh.getStruct().primitives[0].indexView->count);
    mesh.copyIndices(0, out);
    const auto &u32 = std::get<Uint32Array>(out);
    return {u32.data(), u32.data() + u32.length()};
}

IntrusivePtr<Mesh> initialised(IGeometry geometry) {
    IntrusivePtr<Mesh> mesh = MeshUtils::createMesh(geometry, nullptr, ICreateMeshOptions{true});
    mesh->initialize();
    return mesh;
}

// The merge against a plain concatenation of the two meshes' vertices and shifted indices.
TEST_F(MeshMergeTest, MergeAppendsVerticesAndShiftedIndices) {
    const IGeometry first = box();
    const IGeometry second = box(IBoxOptions{{}, 2.0F, 2.0F, 2.0F, {}, {}, {}});
    auto mesh = initialised(first);
    auto other = initialised(second);
    ASSERT_TRUE(mesh->merge(other.get(), nullptr, true));
    std::vector<float> positions = first.positions;
    positions.insert(positions.end(), second.positions.begin(), second.positions.end());
    EXPECT_EQ(positionsOf(*mesh), positions);
    std::vector<uint32_t> indices = *first.indices;
    for (uint32_t index : *second.indices) indices.push_back(index + 24);
    EXPECT_EQ(indicesOf(*mesh), indices);
    EXPECT_EQ(mesh->getStruct().primitives[0].indexView->stride, 2U) << "72 indices below 65,536: 2 bytes";
    EXPECT_EQ(*mesh->getMaxPosition(), Vec3(1, 1, 1));
    EXPECT_EQ(mesh->getSubMeshCount(), 1U);
}

// Mend: the index width follows the largest index, so far vertices are not truncated.
TEST_F(MeshMergeTest, IndexWidthFollowsTheLargestIndex) {
    IGeometry many;
    many.positions.assign(3 * 70000, 0.0F);
    many.indices = std::vector<uint32_t>{0, 1, 2};
    IGeometry few;
    few.positions.assign(9, 1.0F);
    few.indices = std::vector<uint32_t>{0, 1, 2};
    auto mesh = initialised(many);
    auto other = initialised(few);
    ASSERT_TRUE(mesh->merge(other.get()));
    EXPECT_EQ(mesh->getStruct().primitives[0].indexView->stride, 4U);
    EXPECT_EQ(indicesOf(*mesh), (std::vector<uint32_t>{0, 1, 2, 70000, 70001, 70002}));
}

TEST_F(MeshMergeTest, MatrixMovesOnlyTheAppendedVertices) {
    Mat4 move;
    Mat4::createTranslation(10, 0, 0, &move);
    const IGeometry shape = quad();
    auto mesh = initialised(shape);
    auto other = initialised(shape);
    ASSERT_TRUE(mesh->merge(other.get(), &move));
    const auto positions = positionsOf(*mesh);
    ASSERT_EQ(positions.size(), 24U);
    EXPECT_EQ(positions[0], -0.5F) << "own vertices stay";
    EXPECT_EQ(positions[12], 9.5F);
    const TypedArray normals = mesh->readAttribute(0, "a_normal");
    EXPECT_EQ(std::get<Float32Array>(normals).data()[14], 1.0F) << "normals are rotated, not moved";
}

TEST_F(MeshMergeTest, MergeIntoAFreshMeshCopiesTheOther) {
    Mat4 move;
    Mat4::createTranslation(0, 5, 0, &move);
    auto other = initialised(quad());
    IntrusivePtr<Mesh> mesh = new Mesh();
    ASSERT_TRUE(mesh->merge(other.get(), &move));
    EXPECT_EQ(positionsOf(*mesh)[1], 4.5F);
    EXPECT_EQ(positionsOf(*other)[1], -0.5F) << "the other mesh is unchanged";
    EXPECT_EQ(mesh->getMinPosition()->y, 4.5F);
}

// Mend: merges that cannot be made change nothing and say so.
TEST_F(MeshMergeTest, ImpossibleMergesChangeNothing) {
    auto mesh = initialised(box());
    auto twoPrimitives = initialised(box());
    MeshCreateInfo info;
    info.structInfo = twoPrimitives->getStruct();
    info.structInfo.primitives.push_back(info.structInfo.primitives[0]);
    info.data = bytesArray(std::vector<uint8_t>(twoPrimitives->getData().data(),
                                                twoPrimitives->getData().data() + twoPrimitives->getData().byteLength()));
    twoPrimitives->reset(std::move(info));
    auto released = initialised(box());
    released->setAllowDataAccess(false);
    IGeometry halves;
    halves.positions = {0, 0, 0};
    halves.attributes = std::vector<gfx::Attribute>{attribute("a_position", gfx::Format::RGB16F)};
    auto halfMesh = initialised(halves);
    Mat4 identity;
    const uint32_t hash = mesh->getHash();
    EXPECT_FALSE(mesh->merge(twoPrimitives.get()));
    EXPECT_FALSE(mesh->merge(released.get()));
    EXPECT_FALSE(mesh->merge(halfMesh.get(), &identity));
    EXPECT_FALSE(mesh->merge(twoPrimitives.get(), nullptr, true));
    EXPECT_EQ(mesh->getHash(), hash);
    EXPECT_EQ(positionsOf(*mesh).size(), 72U);
}

// Mend: an empty bundle whose stride is smaller than its vertex would let the appended vertices
// run past the merged buffer.
TEST_F(MeshMergeTest, EmptyBundleWithAShortStrideIsRefused) {
    MeshCreateInfo info;
    info.structInfo.vertexBundles = {bundle({0, 0, 0, 4}, {attribute("a_position", gfx::Format::RGB32F)})};
    info.structInfo.primitives = {primitive({0})};
    info.data = bytesArray({0, 0, 0, 0});
    IntrusivePtr<Mesh> mesh = new Mesh();
    mesh->reset(std::move(info));
    mesh->initialize();
    ASSERT_TRUE(mesh->isInitialized());
    IGeometry three;
    three.positions.assign(9, 1.0F);
    auto other = initialised(three);
    const std::string log = logOf([&] { EXPECT_FALSE(mesh->merge(other.get())); });
    EXPECT_NE(log.find("larger than its stride"), std::string::npos);
}

TEST_F(MeshMergeTest, ValidationComparesFormatsNotNames) {
    auto mesh = initialised(quad());
    IGeometry renamed = quad();
    renamed.attributes = std::vector<gfx::Attribute>{attribute("a_normal", gfx::Format::RGB32F)};
    auto same = initialised(renamed);
    EXPECT_TRUE(mesh->validateMergingMesh(same.get()));
    IGeometry other = quad();
    other.attributes = std::vector<gfx::Attribute>{attribute("a_texCoord", gfx::Format::RG16F)};
    auto differs = initialised(other);
    EXPECT_FALSE(mesh->validateMergingMesh(differs.get()));
}

// Bone-space bounds against every vertex moved by its joints' bind poses.
TEST_F(MeshMergeTest, BoneSpaceBoundsCoverEveryInfluencedVertex) {
    IGeometry skinned;
    skinned.positions = {1, 0, 0, 0, 2, 0, 0, 0, 3, 5, 5, 5};
    skinned.customAttributes = std::vector<CustomAttribute>{
        {attribute("a_joints", gfx::Format::RGBA8UI), {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 255, 0, 0}},
        {attribute("a_weights", gfx::Format::RGBA32F), {0.5F, 0.5F, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1e-8F, 0, 0, 0}},
    };
    auto mesh = initialised(skinned);
    Mat4 up;
    Mat4::createTranslation(0, 10, 0, &up);
    IntrusivePtr<Skeleton> skeleton = new Skeleton();
    skeleton->setBindposes({Mat4{}, up, Mat4{}});
    const auto bounds = mesh->getBoneSpaceBounds(skeleton.get());
    ASSERT_EQ(bounds.size(), 3U);
    ASSERT_NE(bounds[0], nullptr);
    Vec3 lo;
    Vec3 hi;
    bounds[0]->getBoundary(&lo, &hi);
    EXPECT_EQ(lo, Vec3(0, 0, 0));
    EXPECT_EQ(hi, Vec3(1, 0, 3));
    bounds[1]->getBoundary(&lo, &hi);
    EXPECT_EQ(lo, Vec3(0, 10, 0)) << "vertex 0 at (1, 10, 0) and vertex 1 at (0, 12, 0)";
    EXPECT_EQ(hi, Vec3(1, 12, 0));
    EXPECT_EQ(bounds[2], nullptr) << "a weight of 1e-8 does not count; joint 255 is past the poses";
    EXPECT_EQ(mesh->getBoneSpaceBounds(skeleton.get())[0].get(), bounds[0].get()) << "cached";
    // Mend: new content drops the cache; stale boxes would mis-cull.
    mesh->reset(MeshUtils::createMeshInfo(quad()));
    EXPECT_EQ(mesh->getBoneSpaceBounds(skeleton.get())[0], nullptr);
}

} // namespace
} // namespace ox::test
