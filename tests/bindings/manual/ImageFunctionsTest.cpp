// jsb.loadImage, jsb.saveImageData and jsb.destroyImage through the script engine.
#include <gmock/gmock.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>

#include "ScriptEnvFixture.h"
#include "base/Base64.h"
#include "bindings/auto/JSBNativeDataHolder.h"
#include "platform/io/ImageFixtures.h"
#include "support/LoweredLimits.h"
#include "support/PumpUntil.h"
#include "support/TestHttpServer.h"
#include "support/ZeroStream.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

// A PNG of one row per call site: 8-bit samples of the given colour type (0 grey, 2 RGB,
// 4 grey-alpha, 6 RGBA).
std::string png(int colorType, uint32_t width, uint32_t height, const std::vector<uint8_t> &samples) {
    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char *>(samples.data()) + y * width * channels, width * channels);
    }
    uLongf packedLength = compressBound(raw.size());
    std::string packed(packedLength, '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedLength, reinterpret_cast<const Bytef *>(raw.data()),
             raw.size());
    packed.resize(packedLength);
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    auto chunk = [&](const std::string &kind, const std::string &data) {
        const std::string body = kind + data;
        return be32(static_cast<uint32_t>(data.size())) + body +
               be32(crc32(0, reinterpret_cast<const Bytef *>(body.data()), body.size()));
    };
    const std::string header = be32(width) + be32(height) + std::string{8, static_cast<char>(colorType), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

std::string dataUrl(const std::string &bytes) {
    char *text = nullptr;
    base64Encode(reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<uint32_t>(bytes.size()), &text);
    std::string out = "data:image/png;base64," + std::string(text ? text : "");
    std::free(text);
    return out;
}

class ImageFunctions : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        eval("var results = {}; function keep(tag) { return function () { results[tag] = arguments; }; }");
    }
    bool waitFor(const std::string &tag) {
        return pumpUntil([&] { return text("typeof results['" + tag + "']") == "object"; });
    }
    // The pixel bytes of results[tag][0].data.
    std::vector<uint8_t> pixels(const std::string &tag) {
        se::Value data = eval("results['" + tag + "'][0].data");
        const se::PrivateObjectBase *priv = data.isObject() ? data.toObject()->getPrivateObject() : nullptr;
        EXPECT_TRUE(priv && priv->getTypeNameKey() == se::TypeNameKey(typeid(JSBNativeDataHolder)))
            << text("String(results['" + tag + "'][0].data)");
        if (!priv) return {};
        auto *holder = static_cast<JSBNativeDataHolder *>(priv->getRawPointer());
        return {holder->getData(), holder->getData() + holder->getLength()};
    }
};

TEST_F(ImageFunctions, DecodedPixelsBecomeRGBA8) {
    struct Case {
        const char *name;
        int colorType;
        std::vector<uint8_t> samples; // two pixels
        std::vector<uint8_t> rgba;
    } cases[] = {
        {"rgba", 6, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"rgb", 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"grey", 0, {10, 200}, {10, 10, 10, 255, 200, 200, 200, 255}},
        {"greyalpha", 4, {10, 50, 200, 60}, {10, 10, 10, 50, 200, 200, 200, 60}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        eval(std::string("jsb.loadImage('") + dataUrl(png(c.colorType, 2, 1, c.samples)) + "', keep('" + c.name +
             "'));");
        ASSERT_TRUE(waitFor(c.name));
        const std::string r = std::string("results['") + c.name + "'][0]";
        EXPECT_EQ(text(r + ".width + 'x' + " + r + ".height + ':' + " + r + ".format + ':' + " + r +
                       ".mipmapLevelDataSize.length"),
                  "2x1:35:0");
        EXPECT_EQ(pixels(c.name), c.rgba);
    }
}

TEST_F(ImageFunctions, LocalFilesEmptyPathsAndFailures) {
    const std::string file = write("one.png", png(6, 1, 1, {9, 8, 7, 6}));
    write("bad.png", "not an image");
    // A started load says so, and only a started load calls back.
    EXPECT_EQ(text("String(jsb.loadImage('', keep('empty')))"), "true");
    EXPECT_EQ(number("results.empty.length"), 0); // answered before the call returned
    EXPECT_TRUE(eval("jsb.loadImage('file://" + file +
                     "', keep('file')) === true && "
                     "jsb.loadImage('" +
                     path("bad.png") + "', keep('bad')) === true")
                    .toBoolean());
    ASSERT_TRUE(waitFor("file"));
    ASSERT_TRUE(waitFor("bad"));
    EXPECT_EQ(pixels("file"), (std::vector<uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(number("results.bad.length"), 0); // no image, and nothing else

    // Refused at once: a name the search paths do not find, a data URL without data.
    EXPECT_EQ(text("try { String(jsb.loadImage('no/such/missing.png', keep('missing'))) } catch (e) { 'threw' }"),
              "undefined");
    EXPECT_EQ(text("try { String(jsb.loadImage('data:image/png;base64,', keep('nodata'))) } catch (e) { 'threw' }"),
              "undefined");
    EXPECT_EQ(text("typeof results.missing + typeof results.nodata"), "undefinedundefined");
}

// Small files whose headers ask for much: each answers with no image, at once, instead of
// decoding what the header claims (JPEGs of 30000 x 30000 and, progressive, of 16000 x 8000 in a
// few hundred bytes, a grey PNG of 68 million pixels in 66 KiB of zeros that decode to 272 MB of
// RGBA, an 8000 x 8000 JPEG that ends 16 bytes into its data, wrappers that inflate past what an
// image may be: 300 MiB of zeros in 300 KB). The callback gets no arguments; the log says why.
TEST_F(ImageFunctions, ImagesPastTheirBoundsAnswerWithTheirReason) {
    const auto bytes = [](const ox::test::Bytes &b) { return std::string(b.begin(), b.end()); };
    const std::string zeros = ox::test::zeroStream(65);
    const std::string pastLimit = "is past the decoding limit (16384 a side, 67108864 pixels)";
    const struct {
        const char *name;
        std::string contents;
        std::string reason;
    } files[] = {
        {"huge.jpg", bytes(ox::test::jpegClaiming(30000, 30000, 16)), "a JPEG of 30000 x 30000 pixels " + pastLimit},
        {"wide.jpg", bytes(ox::test::jpegClaiming(16000, 8000, 16, true)), "a JPEG of 16000 x 8000 pixels " + pastLimit},
        {"bomb.png", bytes(ox::test::pngWithData(16383, 4160, 0, ox::test::Bytes(zeros.begin(), zeros.end()))),
         "a PNG of 16383 x 4160 pixels " + pastLimit},
        {"cut.jpg", bytes(ox::test::jpegClaiming(8000, 8000, 16)), "the JPEG data ends after 0 of its 1000 rows of blocks"},
        {"bomb.gz", ox::test::zeroStream(300, true),
         "the gzip wrapper of the image inflates past the limit of 268500992 bytes"},
    };
    std::string log;
    for (const auto &line : logLines([&] {
             for (const auto &f : files) {
                 ASSERT_LT(f.contents.size(), 400u << 10) << f.name;
                 write(f.name, f.contents);
                 eval("jsb.loadImage('" + path(f.name) + "', keep('" + f.name + "'));");
             }
             for (const auto &f : files) {
                 // Inflating 256 MiB before the refusal takes a second or more on a loaded machine.
                 ASSERT_TRUE(ox::test::pumpUntil(
                     *app->engine->scheduler,
                     [&] { return text("typeof results['" + std::string(f.name) + "']") == "object"; },
                     std::chrono::seconds(30)))
                     << f.name;
             }
         })) {
        log += line + "\n";
    }
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(number("results['" + std::string(f.name) + "'].length"), 0);
        EXPECT_THAT(log, HasSubstr("Image: " + f.reason));
        EXPECT_THAT(log, HasSubstr("initWithImageFile: " + path(f.name) + " failed!"));
    }
}

TEST_F(ImageFunctions, RemoteImagesAndRemoteFailures) {
    TestHttpServer server;
    ASSERT_NE(server.port(), 0);
    eval("jsb.loadImage('" + server.url("/png") +
         "', keep('a'));"
         "jsb.loadImage('" +
         server.url("/png") +
         "', keep('b'));"
         "jsb.loadImage('" +
         server.url("/status/404") +
         "', keep('notfound'));"
         "jsb.loadImage('http://127.0.0.1:" +
         std::to_string(closedPort()) + "/x.png', keep('closed'));");
    std::string log;
    for (const auto &l : logLines([&] {
             for (const char *tag : {"a", "b", "notfound", "closed"}) ASSERT_TRUE(waitFor(tag)) << tag;
         })) {
        log += l + "\n";
    }
    EXPECT_EQ(pixels("a"), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(pixels("b"), (std::vector<uint8_t>{1, 2, 3, 4}));
    // The error page's bytes do not decode; the closed port never answers: both call back empty.
    EXPECT_EQ(number("results.notfound.length + results.closed.length"), 0);
    EXPECT_THAT(log, HasSubstr("Image: not an image format this engine reads"));
    EXPECT_THAT(log, HasSubstr("x.png) failed!"));
    EXPECT_THAT(log, HasSubstr("onnect"));

    // Bodies that never end answer with nothing at the ceiling, or at the deadline when they trickle.
    LoweredLimits limits(1.0, 1 << 20);
    log.clear();
    for (const auto &l : logLines([&] {
             eval("jsb.loadImage('" + server.url("/endless") + "', keep('endless'));"
                  "jsb.loadImage('" + server.url("/endless?chunk=1&ms=100") + "', keep('trickle'));");
             for (const char *tag : {"endless", "trickle"}) ASSERT_TRUE(waitFor(tag)) << tag;
         })) {
        log += l + "\n";
    }
    EXPECT_EQ(number("results.endless.length + results.trickle.length"), 0);
    EXPECT_THAT(log, HasSubstr("The response body is larger than the limit of 1048576 bytes."));
    EXPECT_THAT(log, HasSubstr("The request passed its deadline of 1 s."));
}

// The file goes where it is named, inside the writable folder or not; a relative name is taken
// from the working folder, as the file writers take it.
TEST_F(ImageFunctions, SaveImageDataWritesWhereItIsTold) {
    namespace fs = std::filesystem;
    const fs::path outside = fs::temp_directory_path() / ("ox-image-outside-" + std::to_string(::getpid()));
    fs::create_directories(outside);
    const std::string relative = "ox-image-relative-" + std::to_string(::getpid()) + ".png";
    eval("var px = new Uint8Array([1,2,3,255, 4,5,6,255, 7,8,9,255, 10,11,12,255]);"
         "jsb.saveImageData(px, 2, 2, '" + path("saved.png") + "', keep('saved'));"
         "jsb.saveImageData(px, 2, 2, '" + (outside / "a.png").string() + "', keep('outside'));"
         "jsb.saveImageData(px, 2, 2, '" + relative + "', keep('relative'));"
         "jsb.saveImageData(px, 3, 3, '" + path("short.png") + "', keep('short'));"
         "jsb.saveImageData(px, 2, 2, '" + path("nocallback.png") + "');");
    for (const char *tag : {"saved", "outside", "relative", "short"}) ASSERT_TRUE(waitFor(tag)) << tag;
    EXPECT_EQ(text("[results.saved[0], results.outside[0], results.relative[0], results.short[0]].join()"),
              "true,true,true,false");
    EXPECT_TRUE(fs::exists(outside / "a.png"));
    EXPECT_TRUE(fs::exists(fs::current_path() / relative));
    EXPECT_FALSE(fs::exists(dir / relative));
    fs::remove_all(outside);
    fs::remove(fs::current_path() / relative);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(dir / "nocallback.png"); }));
    eval("jsb.loadImage('" + path("saved.png") + "', keep('back'));");
    ASSERT_TRUE(waitFor("back"));
    EXPECT_EQ(pixels("back"), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
}

TEST_F(ImageFunctions, DestroyImageFreesOnce) {
    eval(std::string("jsb.loadImage('") + dataUrl(png(6, 1, 1, {1, 2, 3, 4})) + "', keep('img'));");
    ASSERT_TRUE(waitFor("img"));
    eval("jsb.destroyImage(results.img[0].data); jsb.destroyImage(results.img[0].data);");
    EXPECT_TRUE(pixels("img").empty());
    // Values of other kinds never reach native memory.
    EXPECT_EQ(text("var n = 0; [{}, 1, new Uint8Array(4)].forEach(function (v) {"
                   "  try { jsb.destroyImage(v); } catch (e) { n++; } }); 'done'"),
              "done");
}

} // namespace
} // namespace ox::test
