#include "MetalFixture.h"

#include "layers/metal/MetalRender.h"
#include "support/CaptureStdout.h"

#include "kernels/ColoredVert.h"
#include "kernels/GBufferFrag.h"
#include "kernels/ReadGBufferFrag.h"
#include "kernels/TintedFrag.h"

#include <cmath>
#include <functional>
#include <thread>

namespace {

constexpr uint32_t kSize = 16;

struct Vertex {
    float x, y;
    float r, g, b, a;
};

template <size_t N>
mtl::Ref<mtl::Function> functionFrom(mtl::Device *device, const uint32_t (&spirv)[N],
                                     std::vector<mtl::ResourceBinding> table) {
    mtl::CompileOptions options;
    options.spirv.assign(spirv, spirv + N);
    options.resourceBindings = std::move(table);
    mtl::Error error;
    mtl::Ref<mtl::Library> library = device->newLibraryWithSource("", options, &error);
    return library ? library->newFunctionWithName("main0") : nullptr;
}

// Draws through the Colored/Tinted shaders: vertices at Metal buffer 30, the vertex parameters
// at buffer 1 and the fragment tint at buffer 0, as the backend's translation places them.
class MetalRenderTest : public MetalTest {
protected:
    void SetUp() override {
        MetalTest::SetUp();
        if (HasFatalFailure()) return;
        vertexFunction = functionFrom(device.get(), kColoredVertSpirv, {{0, 0, 1, 0, 0}});
        fragmentFunction = functionFrom(device.get(), kTintedFragSpirv, {{0, 0, 0, 0, 0}});
        ASSERT_TRUE(vertexFunction && fragmentFunction);
    }
    void TearDown() override {
        vertexFunction = fragmentFunction = nullptr;
        MetalTest::TearDown();
    }

    mtl::RenderPipelineDescriptor pipelineDescriptor(mtl::PixelFormat color = mtl::PixelFormat::RGBA8Unorm) {
        mtl::RenderPipelineDescriptor d;
        d.vertexFunction = vertexFunction;
        d.fragmentFunction = fragmentFunction;
        d.vertexDescriptor.attributes[0] = {mtl::VertexFormat::Float2, 0, 30};
        d.vertexDescriptor.attributes[1] = {mtl::VertexFormat::Float4, 8, 30};
        d.vertexDescriptor.layouts[30] = {sizeof(Vertex), mtl::VertexStepFunction::PerVertex, 1};
        d.colorAttachments[0].pixelFormat = color;
        return d;
    }
    mtl::Ref<mtl::RenderPipelineState> pipeline(const mtl::RenderPipelineDescriptor &d) {
        mtl::Error error;
        mtl::Ref<mtl::RenderPipelineState> state = device->newRenderPipelineStateWithDescriptor(d, &error);
        EXPECT_TRUE(state) << error.localizedDescription;
        return state;
    }
    mtl::Ref<mtl::Texture> target(mtl::PixelFormat format = mtl::PixelFormat::RGBA8Unorm, mtl::NSUInteger samples = 1) {
        mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(format, kSize, kSize, false);
        d.usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
        d.storageMode = mtl::StorageMode::Private;
        if (samples > 1) {
            d.textureType = mtl::TextureType::Type2DMultisample;
            d.sampleCount = samples;
        }
        return device->newTexture(d);
    }
    static mtl::RenderPassDescriptor clearPass(mtl::Texture *color, mtl::ClearColor clear = {0, 0, 0, 1}) {
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = color;
        pass.colorAttachments[0].loadAction = mtl::LoadAction::Clear;
        pass.colorAttachments[0].storeAction = mtl::StoreAction::Store;
        pass.colorAttachments[0].clearColor = clear;
        return pass;
    }
    // Depth32Float cleared to 1 beside a cleared colour target; pipeline and state for it.
    static mtl::RenderPassDescriptor depthPass(mtl::Texture *color, mtl::Texture *depth) {
        mtl::RenderPassDescriptor pass = clearPass(color);
        pass.depthAttachment.texture = depth;
        pass.depthAttachment.loadAction = mtl::LoadAction::Clear;
        pass.depthAttachment.storeAction = mtl::StoreAction::Store;
        pass.depthAttachment.clearDepth = 1.0;
        return pass;
    }
    mtl::Ref<mtl::RenderPipelineState> depthPipeline() {
        mtl::RenderPipelineDescriptor d = pipelineDescriptor();
        d.depthAttachmentPixelFormat = mtl::PixelFormat::Depth32Float;
        return pipeline(d);
    }
    mtl::Ref<mtl::DepthStencilState> lessDepthState() {
        mtl::DepthStencilDescriptor less;
        less.depthCompareFunction = mtl::CompareFunction::Less;
        less.depthWriteEnabled = true;
        return device->newDepthStencilStateWithDescriptor(less);
    }
    // Two triangles covering the clip-space box, in one colour.
    static std::vector<Vertex> quad(float x0, float y0, float x1, float y1, float r, float g, float b, float a = 1) {
        return {{x0, y0, r, g, b, a}, {x1, y0, r, g, b, a}, {x0, y1, r, g, b, a},
                {x0, y1, r, g, b, a}, {x1, y0, r, g, b, a}, {x1, y1, r, g, b, a}};
    }
    static void draw(mtl::RenderCommandEncoder *encoder, const std::vector<Vertex> &vertices, float depth = 0.5f,
                     const float tint[4] = nullptr) {
        float params[4] = {0, 0, depth, 0};
        static const float kWhite[4] = {1, 1, 1, 1};
        encoder->setVertexBytes(vertices.data(), vertices.size() * sizeof(Vertex), 30);
        encoder->setVertexBytes(params, sizeof(params), 1);
        encoder->setFragmentBytes(tint ? tint : kWhite, 16, 0);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
    }
    static std::array<uint8_t, 4> pixel(const std::vector<uint8_t> &image, uint32_t x, uint32_t y) {
        const uint8_t *p = &image[(y * kSize + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    mtl::Ref<mtl::Function> vertexFunction, fragmentFunction;
};

TEST_F(MetalRenderTest, ClearFillsEveryAttachment) {
    mtl::Ref<mtl::Texture> first = target(), second = target(mtl::PixelFormat::RGBA16Float);
    mtl::RenderPassDescriptor pass = clearPass(first.get(), {1, 0.5, 0, 1});
    pass.colorAttachments[2].texture = second;
    pass.colorAttachments[2].loadAction = mtl::LoadAction::Clear;
    pass.colorAttachments[2].storeAction = mtl::StoreAction::Store;
    pass.colorAttachments[2].clearColor = {0.25, 0.5, 0.75, 1};
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(pass);
    ASSERT_TRUE(encoder);
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(first.get());
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
        ASSERT_EQ(pixel(pixels, i % kSize, i / kSize), (std::array<uint8_t, 4>{255, 128, 0, 255})) << i;
    }
    std::vector<uint8_t> halves = mtl::testing::readTexture(second.get());
    const uint16_t expected[4] = {0x3400, 0x3800, 0x3A00, 0x3C00}; // 0.25, 0.5, 0.75, 1 as half floats
    EXPECT_EQ(std::memcmp(halves.data(), expected, 8), 0);

    // Attachments of different sizes make no encoder.
    mtl::RenderPassDescriptor bad = clearPass(first.get());
    bad.colorAttachments[1].texture = device->newTexture(
        mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, 8, 8, false));
    mtl::Ref<mtl::CommandBuffer> other = queue->commandBuffer();
    EXPECT_FALSE(other->renderCommandEncoderWithDescriptor(bad));
    EXPECT_FALSE(other->renderCommandEncoderWithDescriptor(mtl::RenderPassDescriptor{}));
}

// A triangle with red, green and blue corners: coverage and interpolated colours against the
// values computed here, pixels next to the edge left out.
TEST_F(MetalRenderTest, TriangleCoverageAndInterpolationMatchTheCpu) {
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(pipelineDescriptor());
    mtl::Ref<mtl::Texture> color = target();
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
    encoder->setRenderPipelineState(state.get());
    draw(encoder.get(), {{-1, -1, 1, 0, 0, 1}, {1, -1, 0, 1, 0, 1}, {-1, 1, 0, 0, 1, 1}});
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(color.get());
    int inside = 0;
    for (uint32_t py = 0; py < kSize; ++py) {
        for (uint32_t px = 0; px < kSize; ++px) {
            // Clip space has y up: row 0 is the top.
            double x = (px + 0.5) / kSize * 2 - 1, y = 1 - (py + 0.5) / kSize * 2;
            double edge = x + y; // the hypotenuse from (1, -1) to (-1, 1)
            if (std::fabs(edge) < 3.0 / kSize) continue;
            std::array<uint8_t, 4> got = pixel(pixels, px, py);
            if (edge > 0) {
                EXPECT_EQ(got, (std::array<uint8_t, 4>{0, 0, 0, 255})) << px << "," << py;
                continue;
            }
            ++inside;
            double green = (x + 1) / 2, blue = (y + 1) / 2, red = 1 - green - blue;
            EXPECT_NEAR(got[0], red * 255, 2.0) << px << "," << py;
            EXPECT_NEAR(got[1], green * 255, 2.0) << px << "," << py;
            EXPECT_NEAR(got[2], blue * 255, 2.0) << px << "," << py;
        }
    }
    EXPECT_GT(inside, 80);
}

TEST_F(MetalRenderTest, DepthTestKeepsTheNearestSurface) {
    mtl::Ref<mtl::RenderPipelineState> state = depthPipeline();
    mtl::Ref<mtl::DepthStencilState> depthState = lessDepthState();
    mtl::Ref<mtl::Texture> color = target(), depth = target(mtl::PixelFormat::Depth32Float);
    mtl::RenderPassDescriptor pass = depthPass(color.get(), depth.get());
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(pass);
    encoder->setRenderPipelineState(state.get());
    encoder->setDepthStencilState(depthState.get());
    draw(encoder.get(), quad(-1, -1, 1, 1, 1, 0, 0), 0.75f);  // red, far
    draw(encoder.get(), quad(-1, -1, 0, 1, 0, 1, 0), 0.25f);  // green, near, left half
    draw(encoder.get(), quad(-1, -1, 1, 1, 0, 0, 1), 0.5f);   // blue, between
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(color.get());
    std::vector<uint8_t> depths = mtl::testing::readTexture(depth.get());
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            bool left = x < kSize / 2;
            EXPECT_EQ(pixel(pixels, x, y), left ? (std::array<uint8_t, 4>{0, 255, 0, 255})
                                                : (std::array<uint8_t, 4>{0, 0, 255, 255}))
                << x << "," << y;
            float value;
            std::memcpy(&value, &depths[(y * kSize + x) * 4], 4);
            EXPECT_FLOAT_EQ(value, left ? 0.25f : 0.5f);
        }
    }
}

TEST_F(MetalRenderTest, BlendingScissorAndCullingShapeTheResult) {
    mtl::RenderPipelineDescriptor d = pipelineDescriptor();
    d.colorAttachments[0].blendingEnabled = true;
    d.colorAttachments[0].sourceRGBBlendFactor = mtl::BlendFactor::SourceAlpha;
    d.colorAttachments[0].destinationRGBBlendFactor = mtl::BlendFactor::OneMinusSourceAlpha;
    d.colorAttachments[0].writeMask = mtl::ColorWriteMaskRed | mtl::ColorWriteMaskGreen | mtl::ColorWriteMaskBlue;
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(d);
    mtl::Ref<mtl::Texture> color = target();
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder =
        cb->renderCommandEncoderWithDescriptor(clearPass(color.get(), {0, 0, 1, 1}));
    encoder->setRenderPipelineState(state.get());
    encoder->setScissorRect({2, 3, 4, 5});
    draw(encoder.get(), quad(-1, -1, 1, 1, 1, 0, 0, 0.5f));
    // The quads run counter-clockwise in clip space (y up), Metal's measure of winding: back
    // faces while front faces are clockwise, front faces once they are counter-clockwise.
    encoder->setScissorRect({0, 0, kSize, kSize});
    encoder->setCullMode(mtl::CullMode::Back);
    draw(encoder.get(), quad(-1, -1, 1, 1, 0, 1, 0, 1));
    encoder->setFrontFacingWinding(mtl::Winding::CounterClockwise);
    encoder->setScissorRect({10, 10, 2, 2});
    draw(encoder.get(), quad(-1, -1, 1, 1, 0, 1, 0, 1));
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(color.get());
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            bool inScissor = x >= 2 && x < 6 && y >= 3 && y < 8;
            bool front = x >= 10 && x < 12 && y >= 10 && y < 12;
            std::array<uint8_t, 4> got = pixel(pixels, x, y);
            EXPECT_NEAR(got[0], inScissor ? 128 : 0, 1) << x << "," << y;
            EXPECT_EQ(got[1], front ? 255 : 0) << x << "," << y;
            EXPECT_NEAR(got[2], inScissor ? 127 : front ? 0 : 255, 1) << x << "," << y;
            EXPECT_EQ(got[3], 255) << "alpha is not written";
        }
    }
}

TEST_F(MetalRenderTest, IndexedInstancedDrawsUseBaseVertexAndBaseInstance) {
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(pipelineDescriptor());
    mtl::Ref<mtl::Texture> color = target();
    // Two unit-wide quads' corners; the draw picks the second (base vertex 4).
    std::vector<Vertex> vertices = {{-1, -1, 1, 0, 0, 1}, {-0.75f, -1, 1, 0, 0, 1}, {-1, 1, 1, 0, 0, 1},
                                    {-0.75f, 1, 1, 0, 0, 1}, {-1, -1, 0, 1, 0, 1}, {-0.75f, -1, 0, 1, 0, 1},
                                    {-1, 1, 0, 1, 0, 1},     {-0.75f, 1, 0, 1, 0, 1}};
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    std::vector<uint8_t> indexBytes(indices.size() * 2 + 2);
    std::memcpy(indexBytes.data() + 2, indices.data(), indices.size() * 2);
    mtl::Ref<mtl::Buffer> vertexBuffer = sharedBuffer(std::vector<uint8_t>(
        reinterpret_cast<uint8_t *>(vertices.data()), reinterpret_cast<uint8_t *>(vertices.data() + vertices.size())));
    mtl::Ref<mtl::Buffer> indexBuffer = sharedBuffer(indexBytes);
    // Each instance moves a quarter of the target to the right: instances 2 and 3 of the draw.
    float params[4] = {0, 0, 0.5f, 0.5f};
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
    encoder->setRenderPipelineState(state.get());
    encoder->setVertexBuffer(vertexBuffer.get(), 0, 30);
    encoder->setVertexBytes(params, sizeof(params), 1);
    float white[4] = {1, 1, 1, 1};
    encoder->setFragmentBytes(white, 16, 0);
    encoder->drawIndexedPrimitives(mtl::PrimitiveType::Triangle, 6, mtl::IndexType::UInt16, indexBuffer.get(), 2, 2, 4,
                                   2);
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(color.get());
    // Quad 2 spans x in [0, 0.25) of clip space → columns 8-9; instance 3 → columns 12-13.
    for (uint32_t x = 0; x < kSize; ++x) {
        bool covered = x == 8 || x == 9 || x == 12 || x == 13;
        EXPECT_EQ(pixel(pixels, x, 7), covered ? (std::array<uint8_t, 4>{0, 255, 0, 255})
                                               : (std::array<uint8_t, 4>{0, 0, 0, 255}))
            << "column " << x;
    }
}

TEST_F(MetalRenderTest, MultisampleResolveAveragesEdges) {
    if (!device->supportsTextureSampleCount(4)) GTEST_SKIP() << "no 4x multisampling";
    mtl::RenderPipelineDescriptor d = pipelineDescriptor();
    d.sampleCount = 4;
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(d);
    mtl::Ref<mtl::Texture> samples = target(mtl::PixelFormat::RGBA8Unorm, 4), resolved = target();
    mtl::RenderPassDescriptor pass = clearPass(samples.get());
    pass.colorAttachments[0].storeAction = mtl::StoreAction::MultisampleResolve;
    pass.colorAttachments[0].resolveTexture = resolved;
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(pass);
    encoder->setRenderPipelineState(state.get());
    draw(encoder.get(), {{-1, -1, 1, 1, 1, 1}, {1, -1, 1, 1, 1, 1}, {-1, 1, 1, 1, 1, 1}});
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(resolved.get());
    // The hypotenuse runs from the top-left to the bottom-right corner, through pixels (i, i).
    EXPECT_EQ(pixel(pixels, 1, kSize - 2)[0], 255); // inside
    EXPECT_EQ(pixel(pixels, kSize - 2, 1)[0], 0);   // outside
    int partial = 0;
    for (uint32_t i = 0; i < kSize; ++i) {
        uint8_t v = pixel(pixels, i, i)[0];
        partial += v > 0 && v < 255;
    }
    EXPECT_GT(partial, kSize / 2);
}

// A resolve target is checked like an attachment: its level and slices exist, its size at that
// level is the pass's, and its format is the attachment's. What does not fit makes no encoder.
TEST_F(MetalRenderTest, ResolveTargetsThatDoNotFitMakeNoEncoder) {
    if (!device->supportsTextureSampleCount(4)) GTEST_SKIP() << "no 4x multisampling";
    mtl::Ref<mtl::Texture> samples = target(mtl::PixelFormat::RGBA8Unorm, 4);
    const auto texture = [&](mtl::PixelFormat format, mtl::NSUInteger size, bool mipmapped) {
        mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(format, size, size, mipmapped);
        d.usage = mtl::TextureUsageRenderTarget;
        d.storageMode = mtl::StorageMode::Private;
        return device->newTexture(d);
    };
    struct Case {
        const char *name;
        mtl::Ref<mtl::Texture> resolve;
        mtl::NSUInteger level, slice;
        bool accepted;
    };
    const Case cases[] = {
        {"same size and format", texture(mtl::PixelFormat::RGBA8Unorm, kSize, false), 0, 0, true},
        {"level 1 of twice the size", texture(mtl::PixelFormat::RGBA8Unorm, kSize * 2, true), 1, 0, true},
        {"level beyond the texture", texture(mtl::PixelFormat::RGBA8Unorm, kSize, false), 1, 0, false},
        {"slice beyond the texture", texture(mtl::PixelFormat::RGBA8Unorm, kSize, false), 0, 1, false},
        {"another format", texture(mtl::PixelFormat::BGRA8Unorm, kSize, false), 0, 0, false},
        {"smaller", texture(mtl::PixelFormat::RGBA8Unorm, kSize / 2, false), 0, 0, false},
        {"larger level 0", texture(mtl::PixelFormat::RGBA8Unorm, kSize * 2, true), 0, 0, false},
    };
    for (const Case &c : cases) {
        mtl::RenderPassDescriptor pass = clearPass(samples.get());
        pass.colorAttachments[0].storeAction = mtl::StoreAction::MultisampleResolve;
        pass.colorAttachments[0].resolveTexture = c.resolve;
        pass.colorAttachments[0].resolveLevel = c.level;
        pass.colorAttachments[0].resolveSlice = c.slice;
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        mtl::Ref<mtl::RenderCommandEncoder> encoder;
        const std::string out = ox::test::captureStdout([&] { encoder = cb->renderCommandEncoderWithDescriptor(pass); });
        EXPECT_EQ(static_cast<bool>(encoder), c.accepted) << c.name;
        EXPECT_EQ(out.find("a resolve target differs") != std::string::npos, !c.accepted) << c.name << out;
        if (encoder) encoder->endEncoding();
        run(cb.get());
    }
}

TEST_F(MetalRenderTest, StencilAndDepthBiasDecideWhatIsWritten) {
    mtl::RenderPipelineDescriptor d = pipelineDescriptor();
    d.depthAttachmentPixelFormat = d.stencilAttachmentPixelFormat = mtl::PixelFormat::Depth32Float_Stencil8;
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(d);
    mtl::DepthStencilDescriptor mark; // writes 1 into the stencil wherever it draws
    mark.hasFrontFaceStencil = mark.hasBackFaceStencil = true;
    mark.frontFaceStencil.depthStencilPassOperation = mtl::StencilOperation::Replace;
    mark.backFaceStencil = mark.frontFaceStencil;
    mtl::DepthStencilDescriptor marked; // draws only where the stencil holds the reference
    marked.hasFrontFaceStencil = marked.hasBackFaceStencil = true;
    marked.frontFaceStencil.stencilCompareFunction = mtl::CompareFunction::Equal;
    marked.backFaceStencil = marked.frontFaceStencil;
    mtl::DepthStencilDescriptor less;
    less.depthCompareFunction = mtl::CompareFunction::Less;
    less.depthWriteEnabled = true;
    auto markState = device->newDepthStencilStateWithDescriptor(mark);
    auto markedState = device->newDepthStencilStateWithDescriptor(marked);
    auto lessState = device->newDepthStencilStateWithDescriptor(less);

    mtl::Ref<mtl::Texture> color = target(), depthStencil = target(mtl::PixelFormat::Depth32Float_Stencil8);
    mtl::RenderPassDescriptor pass = clearPass(color.get());
    for (mtl::RenderPassAttachmentDescriptor *a : {static_cast<mtl::RenderPassAttachmentDescriptor *>(&pass.depthAttachment),
                                                   static_cast<mtl::RenderPassAttachmentDescriptor *>(&pass.stencilAttachment)}) {
        a->texture = depthStencil;
        a->loadAction = mtl::LoadAction::Clear;
        a->storeAction = mtl::StoreAction::Store;
    }
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(pass);
    encoder->setRenderPipelineState(state.get());
    // Stencil: mark the top half, then draw blue where marked.
    encoder->setDepthStencilState(markState.get());
    encoder->setStencilReferenceValue(1);
    draw(encoder.get(), quad(-1, 0, 1, 1, 0, 0, 0), 1.0f);
    encoder->setDepthStencilState(markedState.get());
    draw(encoder.get(), quad(-1, -1, 1, 1, 0, 0, 1), 1.0f);
    // Depth bias on the left half: a surface at the same depth passes when pulled nearer and
    // fails when pushed away.
    encoder->setDepthStencilState(lessState.get());
    draw(encoder.get(), quad(-1, -1, 0, 1, 1, 0, 0), 0.5f);
    encoder->setDepthBias(-1000.0f, 0.0f, 0.0f);
    draw(encoder.get(), quad(-1, -1, 0, 1, 0, 1, 0), 0.5f);
    encoder->setDepthBias(1000.0f, 0.0f, 0.0f);
    draw(encoder.get(), quad(-1, -1, 0, 1, 1, 1, 1), 0.5f);
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(color.get());
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            std::array<uint8_t, 4> expected = x < kSize / 2   ? std::array<uint8_t, 4>{0, 255, 0, 255}
                                              : y < kSize / 2 ? std::array<uint8_t, 4>{0, 0, 255, 255}
                                                              : std::array<uint8_t, 4>{0, 0, 0, 255};
            EXPECT_EQ(pixel(pixels, x, y), expected) << x << "," << y;
        }
    }
    std::vector<uint8_t> depths = mtl::testing::readTexture(depthStencil.get());
    float nearer;
    std::memcpy(&nearer, &depths[(8 * kSize + 2) * 4], 4);
    EXPECT_LT(nearer, 0.5f);
    EXPECT_GT(nearer, 0.49f);
}

// Subpass inputs take the form of a split pass here: the second pass samples what the first
// wrote, at the fragment's own position.
TEST_F(MetalRenderTest, ALaterPassReadsTwoOutputsOfAnEarlierOne) {
    mtl::RenderPipelineDescriptor write = pipelineDescriptor();
    write.fragmentFunction = functionFrom(device.get(), kGBufferFragSpirv, {});
    write.colorAttachments[1].pixelFormat = mtl::PixelFormat::RGBA8Unorm;
    mtl::RenderPipelineDescriptor read = pipelineDescriptor();
    read.fragmentFunction = functionFrom(device.get(), kReadGBufferFragSpirv, {{0, 0, 0, 0, 0}, {0, 1, 0, 1, 1}});
    mtl::Ref<mtl::RenderPipelineState> writeState = pipeline(write), readState = pipeline(read);
    ASSERT_TRUE(writeState && readState);
    mtl::Ref<mtl::SamplerState> nearest = device->newSamplerState({});
    mtl::Ref<mtl::Texture> albedo = target(), inverse = target(), result = target();

    mtl::RenderPassDescriptor gbuffer = clearPass(albedo.get());
    gbuffer.colorAttachments[1] = gbuffer.colorAttachments[0];
    gbuffer.colorAttachments[1].texture = inverse;
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> first = cb->renderCommandEncoderWithDescriptor(gbuffer);
    first->setRenderPipelineState(writeState.get());
    draw(first.get(), quad(-1, -1, 1, 1, 0.2f, 0.4f, 0.6f));
    first->endEncoding();
    mtl::Ref<mtl::RenderCommandEncoder> second = cb->renderCommandEncoderWithDescriptor(clearPass(result.get()));
    second->setRenderPipelineState(readState.get());
    second->setFragmentTexture(albedo.get(), 0);
    second->setFragmentTexture(inverse.get(), 1);
    second->setFragmentSamplerState(nearest.get(), 0);
    second->setFragmentSamplerState(nearest.get(), 1);
    draw(second.get(), quad(-1, -1, 1, 1, 0, 0, 0));
    second->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(result.get());
    for (uint32_t i = 0; i < kSize * kSize; ++i) {
        std::array<uint8_t, 4> got = pixel(pixels, i % kSize, i / kSize);
        EXPECT_NEAR(got[0], 51, 1) << i;  // albedo red 0.2
        EXPECT_NEAR(got[1], 204, 1) << i; // inverse red 0.8
        EXPECT_NEAR(got[2], 153, 1) << i; // albedo blue 0.6
    }
}

// Sub-encoders record on their own threads, the later-made one first; the pass replays them in
// the order they were made, so the second one's draw lands on top.
TEST_F(MetalRenderTest, ParallelEncoderReplaysSubEncodersInCreationOrder) {
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(pipelineDescriptor());
    mtl::Ref<mtl::Texture> color = target();
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::ParallelRenderCommandEncoder> parallel =
        cb->parallelRenderCommandEncoderWithDescriptor(clearPass(color.get()));
    ASSERT_TRUE(parallel);
    mtl::Ref<mtl::RenderCommandEncoder> first = parallel->renderCommandEncoder();
    mtl::Ref<mtl::RenderCommandEncoder> second = parallel->renderCommandEncoder();
    ASSERT_TRUE(first && second);
    auto record = [&](mtl::RenderCommandEncoder *encoder, std::vector<Vertex> vertices) {
        encoder->setRenderPipelineState(state.get());
        draw(encoder, vertices);
        encoder->endEncoding();
    };
    std::thread secondThread(record, second.get(), quad(-1, -1, 0, 1, 0, 1, 0));
    secondThread.join();
    std::thread firstThread(record, first.get(), quad(-1, -1, 1, 1, 1, 0, 0));
    firstThread.join();
    mtl::Ref<mtl::RenderCommandEncoder> unfinished = parallel->renderCommandEncoder(); // left out, with a log line
    parallel->endEncoding();
    run(cb.get());
    std::vector<uint8_t> pixels = mtl::testing::readTexture(color.get());
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            EXPECT_EQ(pixel(pixels, x, y), x < kSize / 2 ? (std::array<uint8_t, 4>{0, 255, 0, 255})
                                                         : (std::array<uint8_t, 4>{255, 0, 0, 255}))
                << x << "," << y;
        }
    }
}

TEST_F(MetalRenderTest, BlendModesCombineSourceAndDestination) {
    using F = mtl::BlendFactor;
    using O = mtl::BlendOperation;
    const double dst[4] = {0.25, 0.5, 0.75, 1.0};
    const float src[4] = {0.5f, 0.25f, 1.0f, 0.5f};
    const float constant[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    struct Case {
        const char *name;
        F source, destination;
        O operation;
        double (*rgb)(double s, double d, double sa);
    };
    const Case cases[] = {
        {"add", F::One, F::One, O::Add, [](double s, double d, double) { return std::min(s + d, 1.0); }},
        {"subtract", F::One, F::One, O::Subtract, [](double s, double d, double) { return std::max(s - d, 0.0); }},
        {"reverse subtract", F::One, F::One, O::ReverseSubtract,
         [](double s, double d, double) { return std::max(d - s, 0.0); }},
        {"min", F::One, F::One, O::Min, [](double s, double d, double) { return std::min(s, d); }},
        {"max", F::One, F::One, O::Max, [](double s, double d, double) { return std::max(s, d); }},
        {"alpha", F::SourceAlpha, F::OneMinusSourceAlpha, O::Add,
         [](double s, double d, double a) { return s * a + d * (1 - a); }},
        {"blend colour", F::BlendColor, F::Zero, O::Add, [](double s, double, double) { return s * 0.5; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mtl::RenderPipelineDescriptor d = pipelineDescriptor();
        auto &a = d.colorAttachments[0];
        a.blendingEnabled = true;
        a.sourceRGBBlendFactor = c.source;
        a.destinationRGBBlendFactor = c.destination;
        a.rgbBlendOperation = c.operation;
        mtl::Ref<mtl::RenderPipelineState> state = pipeline(d);
        mtl::Ref<mtl::Texture> color = target();
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        mtl::Ref<mtl::RenderCommandEncoder> encoder =
            cb->renderCommandEncoderWithDescriptor(clearPass(color.get(), {dst[0], dst[1], dst[2], dst[3]}));
        encoder->setRenderPipelineState(state.get());
        encoder->setBlendColor(constant[0], constant[1], constant[2], constant[3]);
        draw(encoder.get(), quad(-1, -1, 1, 1, src[0], src[1], src[2], src[3]));
        encoder->endEncoding();
        run(cb.get());
        std::array<uint8_t, 4> got = pixel(mtl::testing::readTexture(color.get()), 5, 5);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], c.rgb(src[ch], dst[ch], src[3]) * 255, 1.5) << ch;
    }
}

TEST_F(MetalRenderTest, CommandLogHoldsWhatTheCallerAsked) {
    mtl::testing::setCommandLogEnabled(true);
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(pipelineDescriptor());
    mtl::Ref<mtl::Texture> color = target();
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
    encoder->setRenderPipelineState(state.get());
    encoder->setScissorRect({1, 2, 3, 4});
    draw(encoder.get(), quad(-1, -1, 1, 1, 1, 1, 1));
    encoder->endEncoding();
    run(cb.get());
    mtl::testing::setCommandLogEnabled(false);
    std::vector<std::string> calls;
    for (const auto &entry : mtl::testing::commandLog(cb.get())) calls.push_back(entry.call);
    EXPECT_EQ(calls, (std::vector<std::string>{"renderCommandEncoderWithDescriptor", "setRenderPipelineState",
                                               "setScissorRect", "setVertexBytes", "setVertexBytes", "setFragmentBytes",
                                               "drawPrimitives", "endEncoding"}));
    EXPECT_EQ(mtl::testing::commandLog(cb.get())[2].args, (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST_F(MetalRenderTest, PipelinesAndDrawsRefuseWhatCannotRun) {
    mtl::RenderPipelineDescriptor d = pipelineDescriptor();
    mtl::Error error;
    d.vertexFunction = fragmentFunction; // a fragment function in the vertex slot
    EXPECT_FALSE(device->newRenderPipelineStateWithDescriptor(d, &error));
    d = pipelineDescriptor();
    d.vertexDescriptor.layouts[30].stepRate = 3;
    EXPECT_FALSE(device->newRenderPipelineStateWithDescriptor(d, &error));
    d = pipelineDescriptor();
    d.sampleCount = 3;
    EXPECT_FALSE(device->newRenderPipelineStateWithDescriptor(d, &error));
    mtl::testing::setFailure(mtl::testing::FailurePoint::PipelineCreation, true);
    EXPECT_FALSE(device->newRenderPipelineStateWithDescriptor(pipelineDescriptor(), &error));
    mtl::testing::setFailure(mtl::testing::FailurePoint::PipelineCreation, false);

    mtl::Ref<mtl::RenderPipelineState> state = pipeline(pipelineDescriptor());
    mtl::Ref<mtl::Texture> color = target();
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
    encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3); // no pipeline
    encoder->setRenderPipelineState(state.get());
    encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3); // no vertex buffer at 30
    encoder->setViewport({0, 0, std::nan(""), 4, 0, 1});
    encoder->setDepthBias(INFINITY, 0, 0);
    mtl::Ref<mtl::Buffer> indices = sharedBuffer(std::vector<uint8_t>(6, 0));
    encoder->drawIndexedPrimitives(mtl::PrimitiveType::Triangle, 6, mtl::IndexType::UInt16, indices.get(), 0);
    encoder->endEncoding();
    run(cb.get());
    std::vector<uint8_t> black(kSize * kSize * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    EXPECT_EQ(mtl::testing::readTexture(color.get()), black);
}

// Objects another device made are refused where a command names them, each with one line naming
// the call, and the rest of the command buffer runs: their Vulkan handles mean nothing to this
// device (an engine that ended its device and started a new one may still hold the old one's).
TEST_F(MetalRenderTest, ObjectsOfAnotherDeviceAreRefusedWhereCommandsNameThem) {
    mtl::Ref<mtl::Device> other = mtl::createSystemDefaultDevice();
    ASSERT_TRUE(other && other.get() != device.get());
    mtl::TextureDescriptor td = mtl::TextureDescriptor::texture2DDescriptor(mtl::PixelFormat::RGBA8Unorm, kSize, kSize, false);
    td.usage = mtl::TextureUsageRenderTarget | mtl::TextureUsageShaderRead;
    mtl::Ref<mtl::Texture> foreignTexture = other->newTexture(td);
    mtl::Ref<mtl::Buffer> foreignBuffer = other->newBuffer(4096, mtl::ResourceStorageModeShared);
    mtl::RenderPipelineDescriptor foreignDescriptor = pipelineDescriptor();
    foreignDescriptor.vertexFunction = functionFrom(other.get(), kColoredVertSpirv, {{0, 0, 1, 0, 0}});
    foreignDescriptor.fragmentFunction = functionFrom(other.get(), kTintedFragSpirv, {{0, 0, 0, 0, 0}});
    mtl::Error error;
    mtl::Ref<mtl::RenderPipelineState> foreignPipeline =
        other->newRenderPipelineStateWithDescriptor(foreignDescriptor, &error);
    ASSERT_TRUE(foreignTexture && foreignBuffer && foreignPipeline);
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(pipelineDescriptor());
    mtl::Ref<mtl::Texture> color = target();
    const std::vector<Vertex> red = quad(-1, -1, 1, 1, 1, 0, 0);

    struct Case {
        const char *name;
        const char *call;
        std::function<void(mtl::CommandBuffer *)> record;
    };
    const Case cases[] = {
        {"an attachment", "renderCommandEncoderWithDescriptor",
         [&](mtl::CommandBuffer *cb) { EXPECT_FALSE(cb->renderCommandEncoderWithDescriptor(clearPass(foreignTexture.get()))); }},
        {"a pipeline state", "setRenderPipelineState",
         [&](mtl::CommandBuffer *cb) {
             mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
             encoder->setRenderPipelineState(foreignPipeline.get());
             draw(encoder.get(), red);
             encoder->endEncoding();
         }},
        {"a vertex buffer", "setVertexBuffer",
         [&](mtl::CommandBuffer *cb) {
             mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
             encoder->setRenderPipelineState(state.get());
             encoder->setVertexBuffer(foreignBuffer.get(), 0, 30);
             encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, 3);
             encoder->endEncoding();
         }},
        {"a copy's source", "copyFromTexture",
         [&](mtl::CommandBuffer *cb) {
             mtl::Ref<mtl::BlitCommandEncoder> blit = cb->blitCommandEncoder();
             blit->copyFromTexture(foreignTexture.get(), 0, 0, {0, 0, 0}, {kSize, kSize, 1}, color.get(), 0, 0, {0, 0, 0});
             blit->endEncoding();
         }},
    };
    std::vector<uint8_t> black(kSize * kSize * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    mtl::Ref<mtl::CommandBuffer> clear = queue->commandBuffer();
    clear->renderCommandEncoderWithDescriptor(clearPass(color.get()))->endEncoding();
    run(clear.get());
    for (const Case &c : cases) {
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        const std::string out = ox::test::captureStdout([&] { c.record(cb.get()); });
        EXPECT_NE(out.find(std::string(c.call) + " was given an object of another device"), std::string::npos)
            << c.name << ": " << out;
        run(cb.get());
        EXPECT_EQ(mtl::testing::readTexture(color.get()), black) << c.name;
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0u) << c.name << ": " << mtl::testing::lastValidationMessage();
    }
}

// Direct draws whose vertices or instances would be read past the bytes bound for them are not
// sent, with one line each; draws that stay inside, to the last byte, are. Vertices come from an
// interleaved buffer (position and colour, 24 bytes a vertex); in the instanced pipeline the
// colour comes from a buffer of one colour per instance. An indexed draw's vertices are where its
// indices say, read by the device: robust buffer access (lavapipe offers it) keeps those far past
// the vertices inside the buffer, as zero or one of its values.
TEST_F(MetalRenderTest, DrawsReadingPastTheirVertexBuffersAreNotSent) {
    EXPECT_TRUE(mtl::testing::robustBufferAccess(device.get()));
    mtl::Ref<mtl::RenderPipelineState> perVertex = pipeline(pipelineDescriptor());
    mtl::RenderPipelineDescriptor instancedDescriptor = pipelineDescriptor();
    instancedDescriptor.vertexDescriptor.attributes[1] = {mtl::VertexFormat::Float4, 0, 29};
    instancedDescriptor.vertexDescriptor.layouts[29] = {16, mtl::VertexStepFunction::PerInstance, 1};
    mtl::Ref<mtl::RenderPipelineState> instanced = pipeline(instancedDescriptor);
    const auto bytesOf = [](const auto *data, size_t size) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    };
    // A vertex the draws skip, then two triangles covering the target.
    std::vector<Vertex> cover = quad(-1, -1, 1, 1, 0, 1, 0);
    cover.insert(cover.begin(), Vertex{});
    const size_t coverLength = cover.size() * sizeof(Vertex);
    mtl::Ref<mtl::Buffer> vertices = sharedBuffer(bytesOf(cover.data(), coverLength));
    mtl::Ref<mtl::Buffer> shortVertices = sharedBuffer(bytesOf(cover.data(), coverLength - 4));
    const float green[4] = {0, 1, 0, 1};
    mtl::Ref<mtl::Buffer> colours = sharedBuffer(bytesOf(green, sizeof(green)));
    const uint32_t inOrder[] = {0, 1, 2, 3, 4, 5};
    mtl::Ref<mtl::Buffer> indices = sharedBuffer(bytesOf(inOrder, sizeof(inOrder)));
    // A triangle of indices far past the vertices, then the two covering the target over it.
    const uint32_t wild[] = {0x7FFFFFFFu, 0xFFFFFFF0u, 0x10000000u, 0, 1, 2, 3, 4, 5};
    mtl::Ref<mtl::Buffer> wildIndices = sharedBuffer(bytesOf(wild, sizeof(wild)));
    ASSERT_TRUE(perVertex && instanced && vertices && shortVertices && colours && indices && wildIndices);
    constexpr mtl::NSUInteger kAll = 0xFFFFFFFFu;
    constexpr mtl::NSUInteger kOneIn = sizeof(Vertex);

    struct Draw {
        const char *what;
        bool instancedPipeline;
        mtl::Buffer *vertexBuffer;
        mtl::NSUInteger vertexOffset, start, count, instances, baseInstance;
        mtl::Buffer *indexBuffer; // 32-bit indices, `count` of them; none: a draw of vertices
        bool sent;
    };
    const Draw draws[] = {
        {"to the last byte", false, vertices.get(), kOneIn, 0, 6, 1, 0, nullptr, true},
        {"to the last byte, from vertex 1", false, vertices.get(), 0, 1, 6, 1, 0, nullptr, true},
        {"one vertex past", false, vertices.get(), kOneIn, 1, 6, 1, 0, nullptr, false},
        {"bound one vertex further in", false, vertices.get(), 2 * kOneIn, 0, 6, 1, 0, nullptr, false},
        {"the last colour cut short", false, shortVertices.get(), kOneIn, 0, 6, 1, 0, nullptr, false},
        {"2^32 - 1 vertices", false, vertices.get(), kOneIn, 0, kAll, 1, 0, nullptr, false},
        {"from vertex 2^31", false, vertices.get(), kOneIn, mtl::NSUInteger{1} << 31, 6, 1, 0, nullptr, false},
        {"the one instance", true, vertices.get(), kOneIn, 0, 6, 1, 0, nullptr, true},
        {"two instances of one", true, vertices.get(), kOneIn, 0, 6, 2, 0, nullptr, false},
        {"from instance 1", true, vertices.get(), kOneIn, 0, 6, 1, 1, nullptr, false},
        {"2^32 - 1 instances", true, vertices.get(), kOneIn, 0, 6, kAll, 0, nullptr, false},
        {"indexed, the one instance", true, vertices.get(), kOneIn, 0, 6, 1, 0, indices.get(), true},
        {"indexed, 2^32 - 1 instances", true, vertices.get(), kOneIn, 0, 6, kAll, 0, indices.get(), false},
        {"indices far past the vertices", false, vertices.get(), kOneIn, 0, 9, 1, 0, wildIndices.get(), true},
    };
    for (const Draw &draw : draws) {
        mtl::Ref<mtl::Texture> color = target();
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
        encoder->setRenderPipelineState(draw.instancedPipeline ? instanced.get() : perVertex.get());
        encoder->setVertexBuffer(draw.vertexBuffer, draw.vertexOffset, 30);
        encoder->setVertexBuffer(colours.get(), 0, 29);
        const float params[4] = {0, 0, 0.5f, 0};
        encoder->setVertexBytes(params, sizeof(params), 1);
        encoder->setFragmentBytes(green, sizeof(green), 0);
        const std::string out = ox::test::captureStdout([&] {
            if (draw.indexBuffer) {
                encoder->drawIndexedPrimitives(mtl::PrimitiveType::Triangle, draw.count, mtl::IndexType::UInt32,
                                               draw.indexBuffer, 0, draw.instances, 0, draw.baseInstance);
            } else {
                encoder->drawPrimitives(mtl::PrimitiveType::Triangle, draw.start, draw.count, draw.instances,
                                        draw.baseInstance);
            }
        });
        encoder->endEncoding();
        run(cb.get());
        const std::vector<uint8_t> pixels = mtl::testing::readTexture(color.get());
        EXPECT_EQ(pixel(pixels, 8, 8), draw.sent ? (std::array<uint8_t, 4>{0, 255, 0, 255})
                                                 : (std::array<uint8_t, 4>{0, 0, 0, 255}))
            << draw.what;
        EXPECT_EQ(out.find("draw refused") != std::string::npos, !draw.sent) << draw.what << ": " << out;
    }
}

// Visibility results: 8-byte slots filled with a marker, so a slot no span counted into shows it.
constexpr uint64_t kUntouched = 0xABABABABABABABABull;

mtl::Ref<mtl::Buffer> visibilityBuffer(mtl::Device *device, size_t slots) {
    mtl::Ref<mtl::Buffer> buffer = device->newBuffer(slots * 8, mtl::ResourceStorageModeShared);
    if (buffer) std::memset(buffer->contents(), 0xAB, slots * 8);
    return buffer;
}

std::vector<uint64_t> slots(mtl::Buffer *buffer) {
    std::vector<uint64_t> values(buffer->length() / 8);
    std::memcpy(values.data(), buffer->contents(), values.size() * 8);
    return values;
}

// Each span counts the samples of its own draws that pass the depth test: drawn, clipped away,
// hidden behind nearer geometry, or drawn while counting is off. A later pass replaces its slots.
TEST_F(MetalRenderTest, VisibilityResultsCountTheSamplesThatPassPerSpan) {
    mtl::Ref<mtl::RenderPipelineState> state = depthPipeline();
    mtl::Ref<mtl::DepthStencilState> depthState = lessDepthState();
    mtl::Ref<mtl::Texture> color = target(), depth = target(mtl::PixelFormat::Depth32Float);
    mtl::Ref<mtl::Buffer> results = visibilityBuffer(device.get(), 8);
    mtl::RenderPassDescriptor pass = depthPass(color.get(), depth.get());
    pass.visibilityResultBuffer = results;

    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(pass);
    encoder->setRenderPipelineState(state.get());
    encoder->setDepthStencilState(depthState.get());
    const auto leftHalf = quad(-1, -1, 0, 1, 1, 0, 0), whole = quad(-1, -1, 1, 1, 0, 1, 0);
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 0);
    draw(encoder.get(), leftHalf, 0.25f);                       // 8 x 16 samples
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Boolean, 8);
    draw(encoder.get(), quad(-0.75f, -0.5f, -0.25f, 0.5f, 0, 0, 1), 0.1f);
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 16);
    draw(encoder.get(), quad(2, 2, 3, 3, 0, 0, 1), 0.1f);       // outside clip space
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 24);
    draw(encoder.get(), leftHalf, 0.75f);                       // behind the nearer left half
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 32);
    draw(encoder.get(), whole, 0.5f);                           // passes on the right half only
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Disabled, 0);
    draw(encoder.get(), whole, 0.0f);                           // counted nowhere
    encoder->endEncoding();

    mtl::RenderPassDescriptor later = clearPass(color.get());
    later.visibilityResultBuffer = results;
    encoder = cb->renderCommandEncoderWithDescriptor(later);
    encoder->setRenderPipelineState(pipeline(pipelineDescriptor()).get());
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 0);
    draw(encoder.get(), whole);
    encoder->endEncoding();
    run(cb.get());

    const std::vector<uint64_t> values = slots(results.get());
    EXPECT_EQ(values[0], kSize * kSize);
    EXPECT_NE(values[1], 0u);
    EXPECT_NE(values[1], kUntouched);
    EXPECT_EQ(values[2], 0u);
    EXPECT_EQ(values[3], 0u);
    EXPECT_EQ(values[4], kSize * kSize / 2);
    EXPECT_EQ(values[5], kUntouched);
    EXPECT_EQ(values[7], kUntouched);
}

// Calls the layer cannot honour are refused with a log line and change nothing: no buffer, an
// offset misaligned or past the end, an unknown mode, an offset already counted in this pass
// (its span keeps counting). Sub-encoders of a parallel encoder count too; one left out does not.
TEST_F(MetalRenderTest, VisibilityResultsRefuseWhatCannotBeCountedAndWorkInParallelPasses) {
    mtl::Ref<mtl::RenderPipelineState> state = pipeline(pipelineDescriptor());
    mtl::Ref<mtl::Texture> color = target();
    mtl::Ref<mtl::Buffer> results = visibilityBuffer(device.get(), 4);
    const auto whole = quad(-1, -1, 1, 1, 0, 1, 0);
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();

    mtl::Ref<mtl::RenderCommandEncoder> encoder = cb->renderCommandEncoderWithDescriptor(clearPass(color.get()));
    encoder->setRenderPipelineState(state.get());
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 0); // the pass has no buffer
    draw(encoder.get(), whole);
    encoder->endEncoding();

    mtl::RenderPassDescriptor pass = clearPass(color.get());
    pass.visibilityResultBuffer = results;
    encoder = cb->renderCommandEncoderWithDescriptor(pass);
    encoder->setRenderPipelineState(state.get());
    const std::pair<uint32_t, mtl::NSUInteger> refused[] = {{2, 4}, {2, 32}, {1, ~mtl::NSUInteger{0} - 7}, {7, 8}};
    for (auto [mode, offset] : refused) {
        encoder->setVisibilityResultMode(static_cast<mtl::VisibilityResultMode>(mode), offset);
    }
    draw(encoder.get(), whole);
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 0);
    draw(encoder.get(), whole);
    encoder->setVisibilityResultMode(mtl::VisibilityResultMode::Boolean, 0);
    draw(encoder.get(), whole);
    encoder->endEncoding();
    run(cb.get());
    EXPECT_EQ(slots(results.get()), (std::vector<uint64_t>{2 * kSize * kSize, kUntouched, kUntouched, kUntouched}));

    cb = queue->commandBuffer();
    mtl::Ref<mtl::ParallelRenderCommandEncoder> parallel = cb->parallelRenderCommandEncoderWithDescriptor(pass);
    ASSERT_TRUE(parallel);
    mtl::Ref<mtl::RenderCommandEncoder> first = parallel->renderCommandEncoder();
    mtl::Ref<mtl::RenderCommandEncoder> second = parallel->renderCommandEncoder();
    mtl::Ref<mtl::RenderCommandEncoder> leftOut = parallel->renderCommandEncoder();
    ASSERT_TRUE(first && second && leftOut);
    auto record = [&](mtl::RenderCommandEncoder *e, mtl::NSUInteger offset, std::vector<Vertex> vertices) {
        e->setRenderPipelineState(state.get());
        e->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, offset);
        draw(e, vertices);
    };
    record(first.get(), 0, quad(-1, -1, 0, 1, 1, 0, 0));
    std::thread secondThread([&] {
        record(second.get(), 8, quad(2, 2, 3, 3, 0, 0, 1));
        second->setVisibilityResultMode(mtl::VisibilityResultMode::Counting, 0); // the first counts it
        second->endEncoding();
    });
    secondThread.join();
    first->endEncoding();
    record(leftOut.get(), 16, whole);
    parallel->endEncoding();
    run(cb.get());
    EXPECT_EQ(slots(results.get()), (std::vector<uint64_t>{kSize * kSize / 2, 0, kUntouched, kUntouched}));
}

} // namespace
