#include "MetalFixture.h"

#include "kernels/FillTexture.h"
#include "kernels/ThreadIds.h"

namespace {

template <size_t N>
mtl::CompileOptions optionsFor(const uint32_t (&spirv)[N], std::vector<mtl::ResourceBinding> table) {
    mtl::CompileOptions options;
    options.spirv.assign(spirv, spirv + N);
    options.resourceBindings = std::move(table);
    return options;
}

class MetalComputeTest : public MetalTest {
protected:
    void SetUp() override {
        MetalTest::SetUp();
        if (HasFatalFailure()) return;
        // The backend's translation put the output at buffer 3 and the parameters at buffer 5.
        mtl::Error error;
        library = device->newLibraryWithSource("kernel void main0() {}", optionsFor(kThreadIdsSpirv, {{0, 0, 3, 0, 0}, {0, 1, 5, 0, 0}}),
                                               &error);
        ASSERT_TRUE(library) << error.localizedDescription;
        mtl::Ref<mtl::Function> function = library->newFunctionWithName("main0");
        ASSERT_TRUE(function);
        pipeline = device->newComputePipelineStateWithFunction(function.get(), &error);
        ASSERT_TRUE(pipeline) << error.localizedDescription;
    }
    void TearDown() override {
        pipeline = nullptr;
        library = nullptr;
        mtl::testing::forcePooledDescriptors(false);
        mtl::testing::setCommandLogEnabled(false);
        MetalTest::TearDown();
    }

    // Dispatches the thread-id kernel over a 12 × 4 grid into `out` with `base` added.
    void encodeIds(mtl::ComputeCommandEncoder *encoder, mtl::Buffer *out, uint32_t base,
                   mtl::Size threads = {4, 2, 1}) {
        uint32_t params[2] = {12, base};
        encoder->setComputePipelineState(pipeline.get());
        encoder->setBuffer(out, 0, 3);
        encoder->setBytes(params, sizeof(params), 5);
        encoder->dispatchThreadgroups({3, 2, 1}, threads);
    }
    static std::vector<uint32_t> expectedIds(uint32_t base) {
        std::vector<uint32_t> ids;
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 12; ++x) ids.push_back(base + (x | (y << 16)));
        }
        return ids;
    }
    static std::vector<uint32_t> idsIn(mtl::Buffer *buffer) {
        std::vector<uint8_t> bytes = mtl::testing::readBuffer(buffer);
        std::vector<uint32_t> ids(bytes.size() / 4);
        std::memcpy(ids.data(), bytes.data(), ids.size() * 4);
        return ids;
    }
    mtl::Ref<mtl::Buffer> zeroBuffer() { return sharedBuffer(std::vector<uint8_t>(48 * 4, 0)); }

    mtl::Ref<mtl::Library> library;
    mtl::Ref<mtl::ComputePipelineState> pipeline;
};

TEST_F(MetalComputeTest, KernelWritesItsThreadIdsAndRedispatchesAfterRebinding) {
    for (bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pooled descriptor sets" : "push descriptors");
        mtl::testing::forcePooledDescriptors(pooled);
        mtl::Error error;
        mtl::Ref<mtl::ComputePipelineState> state =
            device->newComputePipelineStateWithFunction(library->newFunctionWithName("main0").get(), &error);
        std::swap(state, pipeline);
        mtl::Ref<mtl::Buffer> first = zeroBuffer(), second = device->newBuffer(48 * 4, mtl::ResourceStorageModePrivate);
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        mtl::Ref<mtl::ComputeCommandEncoder> encoder = cb->computeCommandEncoder();
        encodeIds(encoder.get(), first.get(), 100);
        encodeIds(encoder.get(), second.get(), 7000);
        encoder->endEncoding();
        run(cb.get());
        EXPECT_EQ(idsIn(first.get()), expectedIds(100));
        EXPECT_EQ(idsIn(second.get()), expectedIds(7000));
        std::swap(state, pipeline);
    }
}

TEST_F(MetalComputeTest, CommandLogRecordsWhatTheEncoderWasAsked) {
    mtl::testing::setCommandLogEnabled(true);
    mtl::Ref<mtl::Buffer> out = zeroBuffer();
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::ComputeCommandEncoder> encoder = cb->computeCommandEncoder();
    encodeIds(encoder.get(), out.get(), 0);
    encoder->endEncoding();
    run(cb.get());
    std::vector<mtl::testing::LoggedCommand> log = mtl::testing::commandLog(cb.get());
    ASSERT_EQ(log.size(), 5u);
    const std::pair<const char *, std::vector<uint64_t>> expected[] = {
        {"setComputePipelineState", {}}, {"setBuffer", {3, 0}},  {"setBytes", {5, 8}},
        {"dispatchThreadgroups", {3, 2, 1, 4, 2, 1}}, {"endEncoding", {}}};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].encoder, "compute");
        EXPECT_EQ(log[i].call, expected[i].first);
        EXPECT_EQ(log[i].args, expected[i].second);
    }
}

TEST_F(MetalComputeTest, DispatchesThatCannotRunAreDropped) {
    mtl::Ref<mtl::Buffer> wrongSize = zeroBuffer(), other = zeroBuffer();
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::ComputeCommandEncoder> encoder = cb->computeCommandEncoder();
    encodeIds(encoder.get(), wrongSize.get(), 1, {8, 8, 1}); // the shader's threadgroup is 4 × 2
    encoder->setBuffer(nullptr, 0, 3);                      // output unbound
    encoder->dispatchThreadgroups({3, 2, 1}, {4, 2, 1});
    encoder->setBuffer(other.get(), 0, 31);                 // beyond the argument table
    encoder->setBytes(nullptr, 8, 5);
    encoder->setBuffer(other.get(), 4096, 3);               // offset past the buffer
    encoder->dispatchThreadgroups({3, 2, 1}, {4, 2, 1});    // the output is still unbound
    encoder->endEncoding();
    run(cb.get());
    EXPECT_EQ(idsIn(wrongSize.get()), std::vector<uint32_t>(48, 0));
    EXPECT_EQ(idsIn(other.get()), std::vector<uint32_t>(48, 0));
}

TEST_F(MetalComputeTest, IndirectDispatchReadsItsGroupCountsFromABuffer) {
    uint32_t groups[4] = {0, 3, 2, 1};
    std::vector<uint8_t> bytes(16);
    std::memcpy(bytes.data(), groups, 16);
    mtl::Ref<mtl::Buffer> arguments = sharedBuffer(bytes), out = zeroBuffer();
    uint32_t params[2] = {12, 5};
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::ComputeCommandEncoder> encoder = cb->computeCommandEncoder();
    encoder->setComputePipelineState(pipeline.get());
    encoder->setBuffer(out.get(), 0, 3);
    encoder->setBytes(params, sizeof(params), 5);
    encoder->dispatchThreadgroupsWithIndirectBuffer(arguments.get(), 4, {4, 2, 1});
    encoder->dispatchThreadgroupsWithIndirectBuffer(arguments.get(), 8, {4, 2, 1}); // runs past the buffer
    encoder->endEncoding();
    run(cb.get());
    EXPECT_EQ(idsIn(out.get()), expectedIds(5));
}

TEST_F(MetalComputeTest, StorageTextureWritesLandInTheTexture) {
    mtl::Error error;
    // The shader's (set 1, binding 4) image is Metal texture 2.
    mtl::Ref<mtl::Library> fill =
        device->newLibraryWithSource("", optionsFor(kFillTextureSpirv, {{1, 4, 0, 2, 0}}), &error);
    ASSERT_TRUE(fill) << error.localizedDescription;
    mtl::Ref<mtl::ComputePipelineState> state =
        device->newComputePipelineStateWithFunction(fill->newFunctionWithName("main0").get(), &error);
    ASSERT_TRUE(state);
    mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, 11, 9, false);
    d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageShaderWrite;
    d.storageMode = mtl::StorageMode::Private;
    mtl::Ref<mtl::Texture> texture = device->newTexture(d);
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::ComputeCommandEncoder> encoder = cb->computeCommandEncoder();
    encoder->setComputePipelineState(state.get());
    encoder->setTexture(texture.get(), 2);
    encoder->dispatchThreadgroups({2, 2, 1}, {8, 8, 1});
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(texture.get());
    std::vector<uint8_t> expected;
    for (uint8_t y = 0; y < 9; ++y) {
        for (uint8_t x = 0; x < 11; ++x) expected.insert(expected.end(), {x, y, 0, 255});
    }
    EXPECT_EQ(pixels, expected);
}

TEST_F(MetalComputeTest, LibrariesAndPipelinesReportTheirFailures) {
    EXPECT_EQ(library->functionNames(), std::vector<std::string>{"main0"});
    EXPECT_EQ(library->source(), "kernel void main0() {}");
    EXPECT_FALSE(library->newFunctionWithName("main"));

    struct Case {
        const char *name;
        std::vector<uint32_t> spirv;
    };
    std::vector<uint32_t> noEntry(kThreadIdsSpirv, kThreadIdsSpirv + 5);
    std::vector<uint32_t> truncated(kThreadIdsSpirv, kThreadIdsSpirv + std::size(kThreadIdsSpirv) - 3);
    const Case cases[] = {{"empty", {}}, {"not SPIR-V", {1, 2, 3, 4, 5, 6}}, {"no entry point", noEntry},
                          {"truncated", truncated}};
    for (const Case &c : cases) {
        mtl::CompileOptions options;
        options.spirv = c.spirv;
        mtl::Error error;
        EXPECT_FALSE(device->newLibraryWithSource("", options, &error)) << c.name;
        EXPECT_EQ(error.code, static_cast<int64_t>(mtl::LibraryError::CompileFailure)) << c.name;
    }
    // Two resources at one Metal index, and an index beyond the buffer table.
    mtl::Error error;
    EXPECT_FALSE(device->newLibraryWithSource("", optionsFor(kThreadIdsSpirv, {{0, 0, 2, 0, 0}, {0, 1, 2, 0, 0}}), &error));
    EXPECT_FALSE(device->newLibraryWithSource("", optionsFor(kThreadIdsSpirv, {{0, 0, 31, 0, 0}}), &error));

    mtl::testing::setFailure(mtl::testing::FailurePoint::LibraryCreation, true);
    EXPECT_FALSE(device->newLibraryWithSource("", optionsFor(kThreadIdsSpirv, {}), &error));
    mtl::testing::setFailure(mtl::testing::FailurePoint::LibraryCreation, false);
    mtl::testing::setFailure(mtl::testing::FailurePoint::PipelineCreation, true);
    EXPECT_FALSE(device->newComputePipelineStateWithFunction(library->newFunctionWithName("main0").get(), &error));
    EXPECT_FALSE(error.localizedDescription.empty());
    mtl::testing::setFailure(mtl::testing::FailurePoint::PipelineCreation, false);
    EXPECT_FALSE(device->newComputePipelineStateWithFunction(nullptr, &error));
}

} // namespace
