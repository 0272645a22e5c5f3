#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {
namespace {

TEST(VkCheck, FailuresNameTheCallAndTheResult) {
    const struct {
        VkResult result;
        const char *name;
    } cases[] = {
        {VK_ERROR_OUT_OF_DEVICE_MEMORY, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {VK_ERROR_DEVICE_LOST, "VK_ERROR_DEVICE_LOST"},
        {VK_ERROR_OUT_OF_POOL_MEMORY, "VK_ERROR_OUT_OF_POOL_MEMORY"},
        {VK_ERROR_OUT_OF_DATE_KHR, "VK_ERROR_OUT_OF_DATE_KHR"},
        {VK_TIMEOUT, "VK_TIMEOUT"},
        {static_cast<VkResult>(-1234), "VK_RESULT_UNKNOWN"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(vkResultName(c.result), c.name);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(vkSucceeded(c.result, "vkAllocateMemory"));
        const std::string logged = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(logged.find(std::string("vkAllocateMemory failed: ") + c.name), std::string::npos) << logged;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(vkSucceeded(VK_SUCCESS, "vkAllocateMemory"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

VkResult createThing(VkResult result, int *made) {
    *made = result == VK_SUCCESS ? 1 : 0;
    return result;
}
bool makeThing(VkResult result, int *made) {
    OX_VK_FAIL_IF(createThing, (result, made), false, "Metal layer: cannot create thing %d", 7);
    return true;
}

// A failure the caller reports with what it was doing is one report naming both.
TEST(VkCheck, ACallersReportOfAFailedCallNamesWhatItDidAndTheResult) {
    int made = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(makeThing(VK_ERROR_OUT_OF_DEVICE_MEMORY, &made));
    const std::string logged = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("Metal layer: cannot create thing 7: createThing failed: VK_ERROR_OUT_OF_DEVICE_MEMORY\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << "where, then what: " << logged;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(makeThing(VK_SUCCESS, &made));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(made, 1);
}

// A driver stand-in for a two-call enumeration: the count first, then as many items as fit.
std::vector<int> driverItems;
VkResult countFails;
VkResult itemsFail;
VkResult enumerateInts(int bias, uint32_t *count, int *items) {
    if (!items) {
        *count = static_cast<uint32_t>(driverItems.size());
        return countFails;
    }
    if (itemsFail != VK_SUCCESS) return itemsFail;
    const uint32_t fits = std::min<uint32_t>(*count, static_cast<uint32_t>(driverItems.size()));
    for (uint32_t i = 0; i < fits; ++i) items[i] = driverItems[i] + bias;
    *count = fits;
    return fits < driverItems.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

TEST(VkCheck, EnumerationsGiveTheListOrNothing) {
    driverItems = {1, 2, 3};
    countFails = itemsFail = VK_SUCCESS;
    EXPECT_EQ(OX_VK_ENUMERATE(int, enumerateInts, 10), (std::vector<int>{11, 12, 13}));

    ::testing::internal::CaptureStdout();
    countFails = VK_ERROR_OUT_OF_HOST_MEMORY;
    EXPECT_TRUE(OX_VK_ENUMERATE(int, enumerateInts, 0).empty());
    countFails = VK_SUCCESS;
    itemsFail = VK_ERROR_INITIALIZATION_FAILED;
    EXPECT_TRUE(OX_VK_ENUMERATE(int, enumerateInts, 0).empty());
    const std::string logged = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("enumerateInts failed: VK_ERROR_OUT_OF_HOST_MEMORY"), std::string::npos) << logged;
    EXPECT_NE(logged.find("enumerateInts failed: VK_ERROR_INITIALIZATION_FAILED"), std::string::npos) << logged;
}

} // namespace
} // namespace mtl::internal
