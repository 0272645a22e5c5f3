// The element checks on the reviewed goldens themselves: each golden passes against itself, and
// an element painted over or moved aside is reported by name, where the golden rule alone lets
// most of them through.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "golden/ImageCompare.h"
#include "golden/ShowcaseElements.h"

namespace ox::test {
namespace {

namespace fs = std::filesystem;

// The element's pixels over its area, painted with the first other colour of the area.
RgbaImage paintedOver(const RgbaImage &image, const ShowcaseElement &e) {
    RgbaImage out = image;
    const uint8_t *background = nullptr;
    for (uint32_t y = e.top; y < e.bottom && !background; ++y) {
        for (uint32_t x = e.left; x < e.right && !background; ++x) {
            const uint8_t *p = &image.pixels[(size_t{y} * image.width + x) * 4];
            if (!hasColourOf(e, p)) background = p;
        }
    }
    for (uint32_t y = e.top; y < e.bottom; ++y) {
        for (uint32_t x = e.left; x < e.right; ++x) {
            const size_t at = (size_t{y} * image.width + x) * 4;
            if (hasColourOf(e, &image.pixels[at])) std::copy_n(background, 4, &out.pixels[at]);
        }
    }
    return out;
}

// The element drawn `dx` pixels to the right of where it was.
RgbaImage movedAside(const RgbaImage &image, const ShowcaseElement &e, uint32_t dx) {
    RgbaImage out = paintedOver(image, e);
    for (uint32_t y = e.top; y < e.bottom; ++y) {
        for (uint32_t x = e.left; x < e.right && x + dx < image.width; ++x) {
            const size_t at = (size_t{y} * image.width + x) * 4;
            if (hasColourOf(e, &image.pixels[at])) std::copy_n(&image.pixels[at], 4, &out.pixels[at + size_t{dx} * 4]);
        }
    }
    return out;
}

TEST(ShowcaseElements, EachGoldenShowsEveryElementAndMissesOneThatIsGoneOrMoved) {
    size_t goldens = 0;
    for (const auto &entry : fs::directory_iterator(fs::path(OX_GOLDEN_DIR) / "showcase")) {
        if (entry.path().extension() != ".png") continue;
        ++goldens;
        const std::string name = entry.path().filename().string();
        RgbaImage golden;
        std::string error;
        ASSERT_TRUE(readPng(entry.path().string(), &golden, &error)) << error;
        EXPECT_THAT(missingElements(golden, golden), ::testing::IsEmpty()) << name;
        for (const ShowcaseElement &e : SHOWCASE_ELEMENTS) {
            SCOPED_TRACE(name + ", " + e.name);
            const auto named = ::testing::StartsWith(std::string(e.name) + ": ");
            EXPECT_THAT(missingElements(paintedOver(golden, e), golden), ::testing::ElementsAre(named));
            // Moved over its neighbour (the eyes' whites over their pupils) it may hide that too.
            EXPECT_THAT(missingElements(movedAside(golden, e, 8), golden), ::testing::Contains(named));
        }
    }
    EXPECT_GT(goldens, 0U);
}

// What the elements are for: the pendulum's line gone is within the golden rule's allowance.
TEST(ShowcaseElements, TheGoldenRuleAloneLetsThePendulumLineVanish) {
    RgbaImage golden;
    std::string error;
    ASSERT_TRUE(readPng((fs::path(OX_GOLDEN_DIR) / "showcase" / "frame-030.png").string(), &golden, &error)) << error;
    const auto line = std::find_if(SHOWCASE_ELEMENTS.begin(), SHOWCASE_ELEMENTS.end(),
                                   [](const ShowcaseElement &e) { return std::string(e.name) == "the pendulum's line"; });
    ASSERT_NE(line, SHOWCASE_ELEMENTS.end());
    const RgbaImage lineless = paintedOver(golden, *line);
    EXPECT_TRUE(closeEnough(compareImages(lineless, golden, 3)));
    EXPECT_FALSE(missingElements(lineless, golden).empty());
}

} // namespace
} // namespace ox::test
