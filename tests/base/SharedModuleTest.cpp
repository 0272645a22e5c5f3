#include <gtest/gtest.h>

#include <string>

#include "base/SharedModule.h"
#include "support/CaptureStdout.h"

OX_LAZY_LIBRARY_FUNCTION("libox-absent-library.so.1", int, oxAbsentLibraryFunction, -7, (int value), (value))

namespace {

TEST(SharedModuleTest, AFunctionOfAMissingLibraryGivesItsFailureValueAndOneLogLine) {
    int first = 0;
    int second = 0;
    const std::string out = ox::test::captureStdout([&] {
        first = oxAbsentLibraryFunction(1);
        second = oxAbsentLibraryFunction(2);
    });
    EXPECT_EQ(first, -7);
    EXPECT_EQ(second, -7);
    const std::string line = "Cannot load the library libox-absent-library.so.1";
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << "logged more than once:\n" << out;
}

TEST(SharedModuleTest, ALibraryIsFoundByItsNameAndAMissingSymbolIsNull) {
    void *compress = ox::loadLibrarySymbol("libz.so.1", "compressBound");
    ASSERT_NE(compress, nullptr);
    using Bound = unsigned long (*)(unsigned long);
    EXPECT_GE(reinterpret_cast<Bound>(compress)(1000), 1000UL);
    EXPECT_EQ(ox::loadLibrarySymbol("libz.so.1", "noSuchZlibFunction"), nullptr);
}

} // namespace
