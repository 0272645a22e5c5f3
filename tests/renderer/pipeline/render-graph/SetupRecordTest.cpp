// A set-up's record names the same contents as the set-up before exactly when it made the same
// told calls, all of them and no other, and nothing changed the graph untold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/pipeline/render-graph/records/SetupRecord.h"

namespace ox::render {
namespace {

constexpr const char *UNTOLD = "(a change told by no call)";

struct Sequence {
    const char *what;
    std::vector<std::vector<std::string>> setups; // each set-up's calls, one argument each
    std::vector<bool> sameAsBefore;               // from the second set-up on
};

void setUp(SetupRecord &record, const std::vector<std::string> &calls) {
    record.restart();
    for (const std::string &call : calls) {
        if (call == UNTOLD) {
            record.markUntold();
            continue;
        }
        record.enter();
        record.put(SetupCall::RENDER_PASS);
        record.put(std::string_view(call));
        record.leave();
    }
}

TEST(SetupRecord, NamesTheLastContentsOnlyForTheSameCallsAgain) {
    const std::vector<Sequence> sequences{
        {"the same calls again", {{"a", "b"}, {"a", "b"}, {"a", "b"}}, {true, true}},
        {"no calls again", {{}, {}}, {true}},
        {"a call added", {{"a", "b"}, {"a", "b", "c"}, {"a", "b", "c"}}, {false, true}},
        {"the last call dropped", {{"a", "b"}, {"a"}, {"a"}}, {false, true}},
        {"every call dropped", {{"a"}, {}}, {false}},
        {"an argument changed", {{"a", "b"}, {"a", "c"}, {"a", "b"}}, {false, false}},
        {"arguments split differently", {{"ab", "c"}, {"a", "bc"}}, {false}},
        {"calls swapped", {{"a", "b"}, {"b", "a"}}, {false}},
        {"a change told by no call", {{"a"}, {"a", UNTOLD}, {"a"}, {"a"}}, {false, false, true}},
    };
    for (const Sequence &sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        SetupRecord record;
        setUp(record, sequence.setups.front());
        uint64_t before = record.contents();
        for (size_t i = 1; i < sequence.setups.size(); ++i) {
            SCOPED_TRACE(i);
            setUp(record, sequence.setups[i]);
            const uint64_t now = record.contents();
            EXPECT_EQ(now != 0 && now == before, sequence.sameAsBefore[i - 1]);
            before = now;
        }
    }
}

// Calls after the contents were asked for (a kept graph changed before its next frame) name new
// contents, and an untold set-up names none.
TEST(SetupRecord, CallsAfterAskingNameOtherContents) {
    SetupRecord record;
    setUp(record, {"a"});
    setUp(record, {"a"});
    const uint64_t kept = record.contents();
    record.enter();
    record.put(SetupCall::TEXTURE);
    record.leave();
    EXPECT_NE(record.contents(), kept);
    record.markUntold();
    EXPECT_EQ(record.contents(), 0U);
}

} // namespace
} // namespace ox::render
