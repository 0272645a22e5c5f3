#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ContainerFixtures.h"
#include "base/Log.h"
#include "base/ZipUtils.h"
#include "base/linux/FileUtilsApple.h"
#include "support/CaptureStdout.h"
#include "support/ZeroStream.h"

namespace ox {
namespace {

using test::Bytes;

const auto *u8(const Bytes &b) { return reinterpret_cast<const unsigned char *>(b.data()); }
uint32_t len(const Bytes &b) { return static_cast<uint32_t>(b.size()); }

struct Result {
    long n;
    Bytes bytes;
    bool outNull;
};

template <typename Call>
Result take(Call &&call) {
    unsigned char *out = reinterpret_cast<unsigned char *>(1);
    const long n = call(&out);
    Result r{n, out ? Bytes(reinterpret_cast<char *>(out), n > 0 ? static_cast<size_t>(n) : 0) : Bytes(), out == nullptr};
    std::free(out);
    return r;
}

Result inflate(const Bytes &in, uint32_t hint = 256 * 1024) {
    return take([&](unsigned char **out) {
        return static_cast<long>(ZipUtils::inflateMemoryWithHint(u8(in), len(in), out, hint));
    });
}

// Debug diagnostics of the containers, without their time prefix.
template <typename Fn>
std::string debugLog(Fn &&fn) {
    const int32_t saved = Log::slogLevel;
    Log::slogLevel = static_cast<int32_t>(LogLevel::DEBUG);
    const std::string out = test::captureStdout(fn);
    Log::slogLevel = saved;
    const auto lines = test::splitLines(out);
    return lines.empty() ? std::string() : test::withoutTime(lines.back());
}

TEST(ZipUtilsBuffers, MagicTests) {
    const unsigned char gz[] = {0x1F, 0x8B, 0x00};
    EXPECT_FALSE(ZipUtils::isGZipBuffer(gz, 1));
    EXPECT_TRUE(ZipUtils::isGZipBuffer(gz, 2));
    Bytes oxz = "OXZ!" + Bytes(12, '\0');
    EXPECT_TRUE(ZipUtils::isOXZBuffer(u8(oxz), 16));
    EXPECT_FALSE(ZipUtils::isOXZBuffer(u8(oxz), 15));
    oxz[3] = 'p';
    EXPECT_TRUE(ZipUtils::isOXZBuffer(u8(oxz), 16));
    oxz[3] = '?';
    EXPECT_FALSE(ZipUtils::isOXZBuffer(u8(oxz), 16));
}

TEST(ZipUtilsInflate, ZlibAndGzipStreamsGrowFromTheHint) {
    const Bytes zeros(1 << 20, '\0');
    for (const Bytes &packed : {test::zlibCompress(zeros), test::gzipCompress(zeros)}) {
        const Result r = inflate(packed);
        EXPECT_EQ(r.n, 1 << 20);
        EXPECT_EQ(r.bytes, zeros);
    }
    const Bytes text = test::noise(100000);
    EXPECT_EQ(inflate(test::zlibCompress(text), 1).bytes, text) << "tiny hint doubles many times";
    EXPECT_EQ(inflate(test::zlibCompress(""), 16).n, 0);
}

TEST(ZipUtilsInflate, TruncatedCorruptOrEmptyInputFailsCleanly) {
    const Bytes plain = test::noise(5000);
    for (const Bytes &packed : {test::zlibCompress(plain), test::gzipCompress(plain)}) {
        for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{10}, packed.size() / 2, packed.size() - 1}) {
            const Result r = inflate(packed.substr(0, cut));
            EXPECT_EQ(r.n, 0) << "cut at " << cut;
            EXPECT_TRUE(r.outNull);
        }
        for (size_t at : {size_t{0}, packed.size() / 3, packed.size() - 2}) {
            Bytes damaged = packed;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
            const Result r = inflate(damaged);
            EXPECT_EQ(r.n, 0) << "damaged at " << at;
            EXPECT_TRUE(r.outNull);
        }
    }
    EXPECT_EQ(inflate(test::zlibCompress(plain), 0).n, 0) << "a zero hint cannot grow";
    EXPECT_EQ(debugLog([] { inflate("garbage!"); }), "[DEBUG]: ZipUtils: Incorrect zlib compressed data!");
}

// A stream of 300 MiB in 300 KiB: every inflation stops at its output bound instead of growing
// to what the stream makes, and a bound the output meets exactly still passes.
TEST(ZipUtilsInflate, OutputStopsAtItsLimit) {
    constexpr uint32_t MIB = 1u << 20;
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "zlib");
        const Bytes bomb = test::zeroStream(300, gzip);
        ASSERT_LT(bomb.size(), 400u << 10);
        Result r{};
        const std::string line = debugLog([&] {
            r = take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateMemory(u8(bomb), len(bomb), out)); });
        });
        EXPECT_EQ(r.n, 0);
        EXPECT_TRUE(r.outNull);
        EXPECT_EQ(line, "[DEBUG]: ZipUtils: output passes its limit of 268435456 bytes");

        const Bytes two = test::zeroStream(2, gzip);
        EXPECT_EQ(take([&](unsigned char **out) {
                      return static_cast<long>(ZipUtils::inflateMemoryWithHint(u8(two), len(two), out, 1000, 2 * MIB));
                  }).n,
                  2 * MIB);
        EXPECT_TRUE(take([&](unsigned char **out) {
                        return static_cast<long>(ZipUtils::inflateMemoryWithHint(u8(two), len(two), out, 1000, 2 * MIB - 1));
                    }).outNull);
    }
}

Bytes oxz(char variant, uint16_t compression, uint16_t version, uint32_t declared, const Bytes &payload) {
    Bytes h = "OXZ";
    h += variant;
    for (uint32_t v : {uint32_t{compression}, uint32_t{version}}) {
        h += static_cast<char>(v >> 8);
        h += static_cast<char>(v);
    }
    h += Bytes(4, '\0');
    for (int shift = 24; shift >= 0; shift -= 8) {
        h += static_cast<char>(declared >> shift);
    }
    return h + payload;
}

TEST(ZipUtilsOXZ, HeaderChecksAndPayload) {
    const Bytes plain = test::noise(3000);
    const Bytes payload = test::zlibCompress(plain);
    const struct {
        const char *name;
        Bytes buffer;
        long result;
        const char *message;
    } cases[] = {
        {"plain v0", oxz('!', 0, 0, 3000, payload), 3000, nullptr},
        {"plain v2", oxz('!', 0, 2, 3000, payload), 3000, nullptr},
        {"plain v3", oxz('!', 0, 3, 3000, payload), -1, "Unsupported OXZ header format"},
        {"p v0", oxz('p', 0, 0, 3000, payload), 3000, nullptr},
        {"p v1", oxz('p', 0, 1, 3000, payload), -1, "Unsupported OXZ header format"},
        {"other variant", oxz('?', 0, 0, 3000, payload), -1, "Invalid OXZ file"},
        {"short", oxz('!', 0, 0, 3000, payload).substr(0, 15), -1, "Invalid OXZ file"},
        {"compression 1", oxz('!', 1, 0, 3000, payload), -1, "OXZ Unsupported compression method"},
        {"declared too small", oxz('!', 0, 0, 2999, payload), -1, "OXZ: Failed to uncompress data"},
        {"payload cut", oxz('!', 0, 0, 3000, payload.substr(0, payload.size() - 5)), -1,
         "OXZ: Failed to uncompress data"},
        {"huge declared, tiny payload", oxz('!', 0, 0, 0xFFFFFFF0U, test::zlibCompress("abc")), 3, nullptr},
    };
    for (const auto &c : cases) {
        Result r{};
        const std::string line = debugLog([&] {
            r = take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateOXZBuffer(u8(c.buffer), len(c.buffer), out)); });
        });
        EXPECT_EQ(r.n, c.result) << c.name;
        if (c.message != nullptr) {
            EXPECT_EQ(line, std::string("[DEBUG]: ") + c.message) << c.name;
            EXPECT_TRUE(r.outNull) << c.name;
        } else if (r.n > 0) {
            EXPECT_EQ(r.bytes, c.result == 3000 ? plain : Bytes("abc")) << c.name;
        }
    }
}

TEST(ZipUtilsOXZ, PayloadPastTheLimitFails) {
    constexpr uint32_t MIB = 1u << 20;
    const Bytes buffer = oxz('!', 0, 0, 0xFFFFFFF0U, test::zeroStream(300));
    for (uint32_t limit : {ZipUtils::DEFAULT_OUTPUT_LIMIT, 4 * MIB}) {
        const Result r = take([&](unsigned char **out) {
            return static_cast<long>(ZipUtils::inflateOXZBuffer(u8(buffer), len(buffer), out, limit));
        });
        EXPECT_EQ(r.n, -1) << limit;
        EXPECT_TRUE(r.outNull);
    }
    const Bytes fits = oxz('!', 0, 0, 0xFFFFFFF0U, test::zeroStream(4));
    EXPECT_EQ(take([&](unsigned char **out) {
                  return static_cast<long>(ZipUtils::inflateOXZBuffer(u8(fits), len(fits), out, 4 * MIB));
              }).n,
              4 * MIB);
}

TEST(ZipUtilsOXZ, ShortPayloadReturnsItsTrueLength) {
    // Declared 5000, inflates to 3000: only written bytes are handed out.
    const Bytes plain = test::noise(3000);
    const Bytes buffer = oxz('!', 0, 0, 5000, test::zlibCompress(plain));
    const Result r = take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateOXZBuffer(u8(buffer), len(buffer), out)); });
    EXPECT_EQ(r.n, 3000);
    EXPECT_EQ(r.bytes, plain);
}

class ZipUtilsFiles : public testing::Test {
protected:
    void SetUp() override { files = new FileUtilsApple(); }
    void TearDown() override { delete files; }
    FileUtils *files{nullptr};
    test::TempDir dir;
};

TEST_F(ZipUtilsFiles, GzipFilesAreReadWholeOrRejected) {
    const Bytes exact = test::noise(524288);
    const Bytes large = test::noise(1600000, 7);
    EXPECT_EQ(take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateGZipFile(dir.write("exact.gz", test::gzipCompress(exact)).c_str(), out)); }).bytes, exact);
    const Result big = take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateGZipFile(dir.write("large.gz", test::gzipCompress(large)).c_str(), out)); });
    EXPECT_EQ(big.n, 1600000);
    EXPECT_EQ(big.bytes, large);

    const Bytes packed = test::gzipCompress(large);
    for (size_t cut : {size_t{20}, packed.size() / 2, packed.size() - 4}) {
        const std::string path = dir.write("cut.gz", packed.substr(0, cut));
        const Result r = take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateGZipFile(path.c_str(), out)); });
        EXPECT_EQ(r.n, -1) << "cut at " << cut;
        EXPECT_TRUE(r.outNull);
    }
    const std::string missing = dir.path("missing.gz");
    EXPECT_EQ(debugLog([&] { take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateGZipFile(missing.c_str(), out)); }); }),
              "[DEBUG]: ZipUtils: error open gzip file: " + missing);

    EXPECT_TRUE(ZipUtils::isGZipFile(dir.path("exact.gz").c_str()));
    EXPECT_FALSE(ZipUtils::isGZipFile(dir.write("plain.txt", "plain").c_str()));
    EXPECT_EQ(debugLog([&] { ZipUtils::isGZipFile(missing.c_str()); }), "[DEBUG]: ZipUtils: loading file failed");
}

TEST_F(ZipUtilsFiles, GzipFilesStopAtTheirLimit) {
    constexpr uint32_t MIB = 1u << 20;
    const std::string bomb = dir.write("bomb.gz", test::zeroStream(300, true));
    Result r{};
    const std::string line = debugLog([&] {
        r = take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateGZipFile(bomb.c_str(), out)); });
    });
    EXPECT_EQ(r.n, -1);
    EXPECT_TRUE(r.outNull);
    EXPECT_EQ(line, "[DEBUG]: ZipUtils: gzip output passes its limit: " + bomb);
    const std::string three = dir.write("three.gz", test::zeroStream(3, true));
    for (const auto &[limit, expected] : {std::pair{3 * MIB, long{3 * MIB}}, std::pair{3 * MIB - 1, -1L}}) {
        EXPECT_EQ(take([&](unsigned char **out) {
                      return static_cast<long>(ZipUtils::inflateGZipFile(three.c_str(), out, limit));
                  }).n,
                  expected);
    }
}

TEST_F(ZipUtilsFiles, OXZFiles) {
    const Bytes plain = test::noise(4000);
    const std::string path = dir.write("tex.oxz", oxz('!', 0, 1, 4000, test::zlibCompress(plain)));
    EXPECT_TRUE(ZipUtils::isOXZFile(path.c_str()));
    EXPECT_EQ(take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateOXZFile(path.c_str(), out)); }).bytes, plain);
    const std::string missing = dir.path("none.oxz");
    EXPECT_FALSE(ZipUtils::isOXZFile(missing.c_str()));
    EXPECT_EQ(debugLog([&] { take([&](unsigned char **out) { return static_cast<long>(ZipUtils::inflateOXZFile(missing.c_str(), out)); }); }),
              "[DEBUG]: Error loading OXZ compressed file");
}

} // namespace
} // namespace ox
