// The showcase for 3,000 frames with the Vulkan validation layer on: its memory settles after
// the first 300 frames and it logs no error and no validation message.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "golden/ShowcaseRun.h"

namespace ox::test {
namespace {

// Resident memory of a process in KiB, 0 when it cannot be read.
uint64_t residentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6));
    }
    return 0;
}

// Error lines of the run, less the loader's note that the environment added the validation layer
// and the file-and-line lines that follow every error message.
std::string errorLines(const std::string &output) {
    std::istringstream lines(output);
    std::string line, errors;
    while (std::getline(lines, line)) {
        const bool error = line.find("[ERROR]") != std::string::npos || line.find("VUID") != std::string::npos ||
                           line.find("Validation") != std::string::npos;
        const bool expected = line.find("VK_INSTANCE_LAYERS") != std::string::npos ||
                              line.find("[ERROR]: [ERROR] file ") != std::string::npos;
        if (error && !expected) errors += line + "\n";
    }
    return errors;
}

TEST(ShowcaseSoak, MemorySettlesAndNothingComplainsOver3000Frames) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    ShowcaseRun showcase;
    // The shell reports the program's id so its memory can be read while it runs.
    const std::string command =
        showcase.command("--fixed-step --frames 3000",
                         "sh -c './mireth417-desktop \"$@\" & echo \"soak: pid $!\"; wait $!; echo \"soak: exit $?\"' sh",
                         "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation");
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    int pid = 0;
    uint64_t at300 = 0, at3000 = 0;
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        const std::string line(buffer);
        output += line;
        if (std::sscanf(buffer, "soak: pid %d", &pid) == 1) continue;
        if (pid && line.find("showcase: frame 300\n") != std::string::npos) at300 = residentKiB(pid);
        if (pid && line.find("showcase: frame 3000\n") != std::string::npos) at3000 = residentKiB(pid);
    }
    ::pclose(pipe);

    EXPECT_THAT(output, ::testing::HasSubstr("soak: exit 0")) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    EXPECT_THAT(output, ::testing::HasSubstr("showcase: 3000 frames, exiting"));
    // The loader's note that the layer was added: the run was checked.
    EXPECT_THAT(output, ::testing::HasSubstr("VK_LAYER_KHRONOS_validation"));
    EXPECT_EQ(errorLines(output), "");
    ASSERT_GT(at300, 0U);
    ASSERT_GT(at3000, 0U);
    std::printf("resident memory: %llu KiB at frame 300, %llu KiB at frame 3000\n", static_cast<unsigned long long>(at300),
                static_cast<unsigned long long>(at3000));
    EXPECT_LE(at3000, at300 + 8 * 1024) << "grew by " << (at3000 - at300) << " KiB";
}

} // namespace
} // namespace ox::test
