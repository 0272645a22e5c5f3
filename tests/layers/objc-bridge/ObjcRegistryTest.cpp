#include <gtest/gtest.h>

#include "layers/objc-bridge/ObjcRegistry.h"

namespace ox::layers::objc {
namespace {

TEST(ObjcRegistryTest, LooksUpOnlyWhatWasRegistered) {
    Registry registry;
    EXPECT_FALSE(registry.hasClass("Probe"));
    EXPECT_EQ(registry.findMethod("Probe", "run"), nullptr);
    registry.addMethod("Probe", "run:", Method{"i", {"d"}, nullptr});
    EXPECT_TRUE(registry.hasClass("Probe"));
    ASSERT_NE(registry.findMethod("Probe", "run:"), nullptr);
    EXPECT_EQ(registry.findMethod("Probe", "run:")->numberOfArguments(), 3u);
    EXPECT_EQ(registry.findMethod("Probe", "run"), nullptr);
    EXPECT_EQ(registry.findMethod("probe", "run:"), nullptr);
    registry.removeClass("Probe");
    EXPECT_FALSE(registry.hasClass("Probe"));
}

TEST(ObjcRegistryTest, ReturnLengthByEncoding) {
    const std::pair<const char *, size_t> cases[] = {
        {"v", 0}, {"c", 1}, {"B", 1}, {"S", 2}, {"i", 4}, {"f", 4}, {"q", 8}, {"d", 8}, {"@", 8}, {"^v", 8},
    };
    for (const auto &[type, length] : cases) EXPECT_EQ((Method{type, {}, nullptr}.returnLength()), length) << type;
}

TEST(ObjcRegistryTest, SlotsKeepTheBitsOfTheirWidth) {
    Slot slot;
    slot.set<int16_t>(-2);
    EXPECT_EQ(slot.as<int16_t>(), -2);
    EXPECT_EQ(slot.bits, 0xFFFEu);
    slot.set<double>(1.5);
    EXPECT_EQ(slot.as<double>(), 1.5);
}

} // namespace
} // namespace ox::layers::objc
