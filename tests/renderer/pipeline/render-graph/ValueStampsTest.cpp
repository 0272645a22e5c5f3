// Stamps of uniform values: equal stamps for byte-equal values only, and the IDs a change touched.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "renderer/pipeline/render-graph/execution/ValueStamps.h"

namespace ox::render {
namespace {

struct ValueStampsTest : ::testing::Test {
    Allocator alloc;
    ValueStamps stamps{alloc};
    RenderData data{alloc};

    void set(uint32_t id, std::vector<uint8_t> bytes) {
        auto &value = data.constants[id];
        value.assign(bytes.begin(), bytes.end());
    }
    // The stamp of the source's values in a look of its own.
    uint64_t stamp(size_t source = ValueStamps::vertexSource(0)) {
        stamps.beginLook();
        return stamps.stampOf(source, data);
    }
    std::vector<uint32_t> changesSince(uint64_t then, size_t source = ValueStamps::vertexSource(0)) const {
        const auto changes = stamps.changesSince(source, then);
        EXPECT_TRUE(changes.has_value());
        return changes ? std::vector<uint32_t>(changes->begin(), changes->end()) : std::vector<uint32_t>{};
    }
};

// Each way values can differ (bytes, size, a value added or gone, at either end of the IDs) takes
// a new stamp naming exactly the IDs it touched; the same values again keep it.
TEST_F(ValueStampsTest, EveryDifferenceTakesANewStampNamingWhatChanged) {
    const std::vector<uint8_t> vec4(16, 1);
    const std::vector<uint8_t> mat4(64, 2);
    const struct {
        const char *change;
        std::function<void()> apply;
        std::vector<uint32_t> touched;
    } changes[] = {
        {"one byte of a matrix", [&] { data.constants[5][63] = 9; }, {5}},
        {"a value made longer", [&] { set(3, std::vector<uint8_t>(20, 1)); }, {3}},
        {"a value emptied", [&] { set(3, {}); }, {3}},
        {"a value added in the middle", [&] { set(4, vec4); }, {4}},
        {"a value added after the last", [&] { set(9, vec4); }, {9}},
        {"the first value gone", [&] { data.constants.erase(1); }, {1}},
        {"two values changed, one gone", [&] {
             set(3, vec4);
             data.constants[9][0] = 7;
             data.constants.erase(4);
         }, {3, 4, 9}},
        {"every value gone", [&] { data.constants.clear(); }, {3, 5, 9}},
    };
    set(1, vec4);
    set(3, vec4);
    set(5, mat4);
    uint64_t last = stamp();
    EXPECT_EQ(stamp(), last);
    for (const auto &change : changes) {
        SCOPED_TRACE(change.change);
        change.apply();
        const uint64_t now = stamp();
        EXPECT_NE(now, last);
        EXPECT_EQ(changesSince(last), change.touched);
        EXPECT_EQ(stamp(), now);
        EXPECT_TRUE(changesSince(now).empty());
        last = now;
    }
}

// Stamps are the values', not the sources': equal values in two sources get different stamps, a
// change of two steps back is not known, and values returning to an earlier content take a new one.
TEST_F(ValueStampsTest, StampsNameOneContentOfOneSource) {
    set(1, std::vector<uint8_t>(16, 1));
    const uint64_t first = stamp();
    const uint64_t other = stamp(ValueStamps::vertexSource(1));
    EXPECT_NE(first, other);
    EXPECT_FALSE(stamps.changesSince(ValueStamps::vertexSource(0), other).has_value());
    data.constants[1][0] = 2;
    const uint64_t second = stamp();
    data.constants[1][0] = 1;
    const uint64_t third = stamp();
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_FALSE(stamps.changesSince(ValueStamps::vertexSource(0), first).has_value());
    EXPECT_EQ(changesSince(second), (std::vector<uint32_t>{1}));
}

// Within one look a source is compared once: what it was asked before stands. A new look compares.
TEST_F(ValueStampsTest, ALookComparesEachSourceOnce) {
    set(1, std::vector<uint8_t>(16, 1));
    stamps.beginLook();
    const uint64_t before = stamps.stampOf(ValueStamps::globalSource(), data);
    data.constants[1][0] = 2;
    EXPECT_EQ(stamps.stampOf(ValueStamps::globalSource(), data), before);
    stamps.beginLook();
    EXPECT_NE(stamps.stampOf(ValueStamps::globalSource(), data), before);
}

// Built-in records are told apart by where they lie, and more records than are kept are let go of
// without an answer of another record standing for one in the same look.
TEST_F(ValueStampsTest, RecordsAreFoundWhereTheyLie) {
    std::vector<RenderData> records;
    for (int i = 0; i != 70; ++i) records.emplace_back(alloc);
    for (size_t i = 0; i != records.size(); ++i) records[i].constants[1].assign(4, static_cast<uint8_t>(i));
    stamps.beginLook();
    std::vector<uint64_t> seen;
    for (const RenderData &record : records) seen.push_back(stamps.stampOf(stamps.recordSource(record), record));
    for (size_t i = 0; i != seen.size(); ++i) {
        for (size_t j = 0; j != i; ++j) EXPECT_NE(seen[i], seen[j]) << i << " " << j;
    }
    EXPECT_EQ(stamps.recordSource(records[69]), stamps.recordSource(records[69]));
}

} // namespace
} // namespace ox::render
