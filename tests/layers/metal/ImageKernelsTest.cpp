#include "MetalFixture.h"

#include "layers/metal/mps/ImageKernels.h"

#include <cmath>

namespace {

class MetalImageKernelsTest : public MetalTest {
protected:
    mtl::Ref<mtl::Texture> texture(mtl::PixelFormat format, mtl::NSUInteger w, mtl::NSUInteger h,
                                   const std::vector<uint8_t> *pixels = nullptr) {
        mtl::TextureDescriptor d = mtl::TextureDescriptor::texture2DDescriptor(format, w, h, false);
        d.usage = mtl::TextureUsageShaderRead | mtl::TextureUsageShaderWrite;
        mtl::Ref<mtl::Texture> t = device->newTexture(d);
        if (t && pixels) t->replaceRegion(mtl::Region::make2D(0, 0, w, h), 0, pixels->data(), pixels->size() / h);
        return t;
    }
};

TEST_F(MetalImageKernelsTest, ConversionChangesPixelFormatAndAlphaType) {
    // One opaque, one half-transparent and one fully transparent pixel.
    std::vector<uint8_t> pixels = {10, 20, 30, 255, 200, 100, 50, 128, 90, 80, 70, 0};
    mtl::Ref<mtl::Texture> source = texture(mtl::PixelFormat::RGBA8Unorm, 3, 1, &pixels);
    struct Case {
        mps::AlphaType from, to;
        mtl::PixelFormat format;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {mps::AlphaType::NonPremultiplied, mps::AlphaType::NonPremultiplied, mtl::PixelFormat::BGRA8Unorm,
         {30, 20, 10, 255, 50, 100, 200, 128, 70, 80, 90, 0}},
        {mps::AlphaType::NonPremultiplied, mps::AlphaType::Premultiplied, mtl::PixelFormat::RGBA8Unorm,
         {10, 20, 30, 255, 100, 50, 25, 128, 0, 0, 0, 0}},
        {mps::AlphaType::NonPremultiplied, mps::AlphaType::AlphaIsOne, mtl::PixelFormat::RGBA8Unorm,
         {10, 20, 30, 255, 100, 50, 25, 255, 0, 0, 0, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.to));
        mtl::Ref<mtl::Texture> target = texture(c.format, 3, 1);
        ASSERT_TRUE(target);
        mps::ImageConversion conversion(device.get(), c.from, c.to, nullptr, nullptr);
        ASSERT_TRUE(conversion.valid());
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        conversion.encodeToCommandBuffer(cb.get(), source.get(), target.get());
        run(cb.get());
        std::vector<uint8_t> got = mtl::testing::readTexture(target.get());
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1) << i;
    }
    mps::ImageConversion conversion(device.get(), mps::AlphaType::NonPremultiplied, mps::AlphaType::NonPremultiplied,
                                    nullptr, nullptr);
    mtl::Ref<mtl::Texture> otherSize = texture(mtl::PixelFormat::RGBA8Unorm, 4, 1);
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    conversion.encodeToCommandBuffer(cb.get(), source.get(), otherSize.get()); // refused: sizes differ
    run(cb.get());
}

// The same Lanczos-3 resampling on the CPU, channel 0 of an R8 image.
std::vector<double> lanczosReference(const std::vector<uint8_t> &src, int sw, int sh, int dw, int dh,
                                     const mps::ScaleTransform &t) {
    auto kernel = [](double x) {
        x = std::fabs(x);
        if (x < 1e-5) return 1.0;
        if (x >= 3.0) return 0.0;
        double px = M_PI * x;
        return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
    };
    std::vector<double> out;
    double squeezeX = std::min(t.scaleX, 1.0), squeezeY = std::min(t.scaleY, 1.0);
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            double cx = (x + 0.5 - t.translateX) / t.scaleX, cy = (y + 0.5 - t.translateY) / t.scaleY;
            double rx = std::min(3.0 / squeezeX, 24.0), ry = std::min(3.0 / squeezeY, 24.0);
            double sum = 0, weights = 0;
            for (int sy = static_cast<int>(std::floor(cy - ry)); sy <= static_cast<int>(std::ceil(cy + ry)); ++sy) {
                for (int sx = static_cast<int>(std::floor(cx - rx)); sx <= static_cast<int>(std::ceil(cx + rx)); ++sx) {
                    double w = kernel((sy + 0.5 - cy) * squeezeY) * kernel((sx + 0.5 - cx) * squeezeX);
                    int qx = std::clamp(sx, 0, sw - 1), qy = std::clamp(sy, 0, sh - 1);
                    sum += w * src[qy * sw + qx];
                    weights += w;
                }
            }
            out.push_back(std::clamp(sum / weights, 0.0, 255.0));
        }
    }
    return out;
}

TEST_F(MetalImageKernelsTest, LanczosScaleMatchesTheReferenceFilter) {
    std::vector<uint8_t> pixels = patternBytes(6 * 5, 4);
    mtl::Ref<mtl::Texture> source = texture(mtl::PixelFormat::R8Unorm, 6, 5, &pixels);
    struct Case {
        int w, h;
        bool explicitTransform;
        mps::ScaleTransform transform;
    };
    const Case cases[] = {{12, 10, false, {2.0, 2.0, 0.0, 0.0}},
                          {3, 5, false, {0.5, 1.0, 0.0, 0.0}},
                          {8, 8, true, {1.5, 1.25, 1.0, -0.5}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        mtl::Ref<mtl::Texture> target = texture(mtl::PixelFormat::R8Unorm, c.w, c.h);
        mps::ImageLanczosScale scale(device.get());
        if (c.explicitTransform) scale.setScaleTransform(&c.transform);
        mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
        scale.encodeToCommandBuffer(cb.get(), source.get(), target.get());
        run(cb.get());
        std::vector<uint8_t> got = mtl::testing::readTexture(target.get());
        std::vector<double> expected = lanczosReference(pixels, 6, 5, c.w, c.h, c.transform);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1.5) << i;
    }
    mps::ImageLanczosScale scale(device.get());
    mps::ScaleTransform broken{0.0, std::nan(""), 0.0, 0.0};
    scale.setScaleTransform(&broken);
    mtl::Ref<mtl::Texture> target = texture(mtl::PixelFormat::R8Unorm, 4, 4);
    mtl::Ref<mtl::CommandBuffer> cb = queue->commandBuffer();
    scale.encodeToCommandBuffer(cb.get(), source.get(), target.get()); // refused
    run(cb.get());
}

} // namespace
