#include "layers/text/FontRegistry.h"
#include "layers/text/TextCanvas.h"

#include <gtest/gtest.h>

namespace {

const std::string kFont = std::string(OX_TEST_DATA_DIR) + "/fonts/Dosis-Book.otf";

// One test: fontconfig's registrations last for the process.
TEST(FontRegistry, RegisteredFontIsFoundByFullNameOnce) {
    EXPECT_FALSE(ox::text::resolveFamily("Dosis-Book").has_value());
    ASSERT_EQ(ox::text::resolveFamily("DejaVu Sans").value_or(""), "DejaVu Sans");

    ox::text::TextCanvas canvas;
    canvas.setFont("Dosis", 30, false, false);
    const float substituteWidth = canvas.measure("Hello world").width;

    EXPECT_FALSE(ox::text::registerFontFile(kFont + ".missing").ok);

    auto reg = ox::text::registerFontFile(kFont);
    ASSERT_TRUE(reg.ok) << reg.error;
    EXPECT_EQ(reg.fullName, "Dosis-Book");
    EXPECT_EQ(ox::text::resolveFamily("Dosis-Book").value_or(""), "Dosis");
    EXPECT_EQ(ox::text::resolveFamily("Dosis").value_or(""), "Dosis");
    // The registered face is now the one drawn (Dosis is much narrower than the substitute).
    EXPECT_LT(canvas.measure("Hello world").width, substituteWidth * 0.9F);

    auto again = ox::text::registerFontFile(kFont);
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.error.find("already registered"), std::string::npos);
}

} // namespace
