#include "gfx/base/SPIRVWorkers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/base/SPIRVUtils.h"
#include "support/CaptureStdout.h"

namespace ox::gfx {
namespace {

constexpr const char *PREFIX = "#version 450\n#define OX_USE_METAL 1\n";

struct Stage {
    const char *name;
    ShaderStageFlagBit stage;
    std::string source;
};

const std::vector<Stage> &stages() {
    static const std::vector<Stage> list = {
        {"vertex reading two of three inputs", ShaderStageFlagBit::VERTEX,
         std::string(PREFIX) + "layout(location = 0) in vec4 a_unused;\n"
                               "layout(location = 3) in vec4 a_three;\n"
                               "layout(location = 5) in vec4 a_five;\n"
                               "void main() { gl_Position = a_three * a_five.x; }\n"},
        {"fragment with a block and a sampler", ShaderStageFlagBit::FRAGMENT,
         std::string(PREFIX) + "layout(set = 0, binding = 0) uniform Camera { vec4 tint; };\n"
                               "layout(set = 1, binding = 1) uniform sampler2D mainTexture;\n"
                               "layout(location = 0) in vec2 v_uv;\n"
                               "layout(location = 0) out vec4 o_color;\n"
                               "void main() { o_color = texture(mainTexture, v_uv) * tint; }\n"},
        {"compute", ShaderStageFlagBit::COMPUTE,
         std::string(PREFIX) + "layout(local_size_x = 8) in;\n"
                               "layout(std430, set = 0, binding = 0) buffer Data { float values[]; };\n"
                               "void main() { values[gl_GlobalInvocationID.x] *= 2.0; }\n"},
    };
    return list;
}

std::vector<Attribute> threeAttributes() {
    return {{"a_unused", Format::UNKNOWN, false, 0, false, 0},
            {"a_three", Format::UNKNOWN, false, 0, false, 3},
            {"a_five", Format::UNKNOWN, false, 0, false, 5}};
}

// A stage compiled on a worker and rewritten from what it read comes out as the same words and
// attributes as one compiled and rewritten in place, for each kind of stage, whichever worker
// takes it.
TEST(SPIRVWorkers, StagesComeOutAsCompiledInPlace) {
    SPIRVUtils inPlace;
    inPlace.initialize(2);
    SPIRVWorkers workers(2, 3);
    std::vector<std::shared_ptr<SPIRVJob>> jobs;
    for (int round = 0; round < 3; ++round) {
        for (const Stage &s : stages()) jobs.push_back(workers.submit(s.stage, s.source));
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Stage &s = stages()[i % stages().size()];
        ASSERT_TRUE(jobs[i]) << s.name;
        SPIRVStage ahead;
        ASSERT_TRUE(jobs[i]->take(&ahead)) << s.name;
        ASSERT_TRUE(inPlace.compileGLSL(s.stage, s.source)) << s.name;
        std::vector<Attribute> aheadAttributes = threeAttributes();
        std::vector<Attribute> inPlaceAttributes = threeAttributes();
        if (s.stage == ShaderStageFlagBit::VERTEX) {
            EXPECT_EQ(ahead.activeInputLocations, (std::vector<uint32_t>{3, 5}));
            EXPECT_EQ(ahead.activeInputLocations, inPlace.activeInputLocations());
            inPlace.compressInputLocations(ahead.words, ahead.activeInputLocations, aheadAttributes);
            inPlace.compressInputLocations(inPlaceAttributes);
            ASSERT_EQ(aheadAttributes.size(), 2U);
        }
        EXPECT_EQ(ahead.words, inPlace.getOutput()) << s.name;
        ASSERT_EQ(aheadAttributes.size(), inPlaceAttributes.size()) << s.name;
        for (size_t a = 0; a < aheadAttributes.size(); ++a) {
            EXPECT_EQ(aheadAttributes[a].name, inPlaceAttributes[a].name) << s.name;
            EXPECT_EQ(aheadAttributes[a].location, inPlaceAttributes[a].location) << s.name;
        }
        SPIRVStage again;
        EXPECT_FALSE(jobs[i]->take(&again)) << s.name << ": a result is taken once";
    }
    inPlace.destroy();
}

// A stage that does not compile is left to the caller, who reports it: the worker logs nothing.
TEST(SPIRVWorkers, AFailedStageIsLeftUnloggedToTheCaller) {
    SPIRVWorkers workers(2, 1);
    SPIRVStage ahead;
    const std::string out = ox::test::captureStdout([&] {
        auto parseFailure = workers.submit(ShaderStageFlagBit::FRAGMENT, std::string(PREFIX) + "void main() { x = 1.0 }\n");
        auto linkFailure = workers.submit(ShaderStageFlagBit::VERTEX, std::string(PREFIX) + "layout(location = 0) in vec4 a;\n");
        ASSERT_TRUE(parseFailure && linkFailure);
        EXPECT_FALSE(parseFailure->take(&ahead));
        EXPECT_FALSE(linkFailure->take(&ahead));
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ahead.words.empty());
}

// Jobs given up by their owner, cancelled, or still queued when the workers end are finished
// without hanging the one who waits, and the workers are joined.
TEST(SPIRVWorkers, JobsLeftWhenTheWorkersEndAreFinished) {
    std::vector<std::shared_ptr<SPIRVJob>> kept;
    {
        SPIRVWorkers workers(2, 1);
        for (int i = 0; i < 40; ++i) {
            auto job = workers.submit(stages()[i % 3].stage, stages()[i % 3].source);
            ASSERT_TRUE(job);
            if (i % 4 == 1) job->cancel();
            if (i % 4 != 2) kept.push_back(std::move(job)); // the others are dropped at once
        }
    }
    size_t compiled = 0;
    for (const std::shared_ptr<SPIRVJob> &job : kept) {
        SPIRVStage ahead;
        compiled += job->take(&ahead) ? 1 : 0;
    }
    EXPECT_LT(compiled, kept.size());
}

} // namespace
} // namespace ox::gfx
