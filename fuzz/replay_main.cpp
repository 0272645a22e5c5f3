// Replays a fuzz target's inputs as a plain program: every file under the seed folder must be
// taken by its parser (the seeds are valid by construction) except those under a "refused"
// folder (made broken on purpose, to lead the fuzzer to the error paths), and every file under
// the regression folder must merely pass without a crash, a hang or a sanitizer report. Each
// input is handed over in a block of exactly its size, as libFuzzer does, so that a read past
// its end is a sanitizer report.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> filesUnder(const fs::path &dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return files;
    }
    for (const auto &entry : fs::recursive_directory_iterator(dir, ec)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
            files.push_back(entry.path());
        }
    }
    return files;
}

bool readFile(const fs::path &path, std::vector<uint8_t> &bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool isRefusedSeed(const fs::path &path) { return path.parent_path().filename() == "refused"; }

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SEED_DIR REGRESSION_DIR\n", argv[0]);
        return 2;
    }
    const std::vector<fs::path> seeds = filesUnder(argv[1]);
    const std::vector<fs::path> regressions = filesUnder(argv[2]);
    int failed = 0;
    int passed = 0;
    std::vector<uint8_t> bytes;
    for (const auto *list : {&seeds, &regressions}) {
        const bool mustTake = list == &seeds;
        for (const fs::path &path : *list) {
            if (!readFile(path, bytes)) {
                std::printf("unreadable: %s\n", path.c_str());
                ++failed;
                continue;
            }
            ox::fuzz::lastVerdict = -1;
            const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            LLVMFuzzerTestOneInput(exact.get(), bytes.size());
            if (mustTake && !isRefusedSeed(path) && ox::fuzz::lastVerdict != 1) {
                std::printf("refused a valid seed: %s\n", path.c_str());
                ++failed;
            } else {
                ++passed;
            }
        }
    }
    if (seeds.empty()) {
        std::printf("no seeds in %s\n", argv[1]);
        ++failed;
    }
    std::printf("replayed %zu seeds and %zu regressions: %d good, %d bad\n", seeds.size(), regressions.size(), passed, failed);
    return failed == 0 ? 0 : 1;
}
