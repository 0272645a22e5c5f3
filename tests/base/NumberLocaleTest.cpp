// The engine's number readers under a locale whose decimal separator is a comma.
#include <gtest/gtest.h>

#include "base/CSSColorParser.h"
#include "base/Utils.h"
#include "support/CommaLocale.h"

namespace {

TEST(NumberLocale, ReadersKeepThePointUnderACommaLocale) {
    ox::test::CommaLocaleScope comma;
    ASSERT_TRUE(comma.active()) << "the comma locale could not be built with localedef";
    EXPECT_DOUBLE_EQ(ox::utils::atof("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(ox::utils::strtodC("12.5px"), 12.5);
    EXPECT_FLOAT_EQ(ox::utils::strtofC("-0.25e1"), -2.5F);
    EXPECT_FLOAT_EQ(CSSColorParser::parseFloat("0.5"), 0.5F);
    EXPECT_FLOAT_EQ(CSSColorParser::parse("rgba(1,2,3,0.5)").a, 0.5F);
    EXPECT_EQ(CSSColorParser::parse("rgb(50.5%,0,0)").r, 129);
}

} // namespace
