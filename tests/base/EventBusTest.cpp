#include "base/EventBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "support/CaptureStdout.h"

namespace ox::event {
namespace {

// Each test uses its own event type, so the process-wide containers start empty.
#define TEST_EVENT(Name) OX_DECLARE_BUS_EVENT(Name, Engine, std::vector<std::string> *)

using Calls = std::vector<std::string>;

template <typename E>
std::unique_ptr<Listener<E>> makeListener(const std::string &name) {
    return std::make_unique<Listener<E>>([name](Calls *calls) { calls->push_back(name); });
}

TEST_EVENT(Untouched);
TEST(EventBus, AnnouncingWithoutListenersCreatesContainer) {
    EXPECT_EQ(BusEventListenerDB<Untouched>::ctn, nullptr);
    Calls calls;
    broadcast<Untouched>(&calls);
    EXPECT_NE(BusEventListenerDB<Untouched>::ctn, nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_EVENT(Ordered);
TEST(EventBus, CallsInOrderOfAddingAndListsOnce) {
    auto a = makeListener<Ordered>("A");
    auto b = makeListener<Ordered>("B");
    auto c = makeListener<Ordered>("C");
    BusEventListenerDB<Ordered>::container()->addListener(b.get()); // already listed
    Calls calls;
    broadcast<Ordered>(&calls);
    EXPECT_EQ(calls, (Calls{"A", "B", "C"}));
}

TEST_EVENT(RemoveDuring);
TEST(EventBus, ListenerRemovedDuringAnnouncementIsSkippedAndGone) {
    std::unique_ptr<Listener<RemoveDuring>> b;
    Listener<RemoveDuring> a([&](Calls *calls) {
        calls->push_back("A");
        b.reset();
    });
    b = makeListener<RemoveDuring>("B");
    auto c = makeListener<RemoveDuring>("C");
    Calls calls;
    broadcast<RemoveDuring>(&calls);
    EXPECT_EQ(calls, (Calls{"A", "C"}));
    calls.clear();
    broadcast<RemoveDuring>(&calls);
    EXPECT_EQ(calls, (Calls{"A", "C"}));
}

TEST_EVENT(AddDuring);
TEST(EventBus, ListenersAddedDuringAnnouncementJoinAfterInReverseOrder) {
    std::vector<std::unique_ptr<Listener<AddDuring>>> added;
    Listener<AddDuring> a([&](Calls *calls) {
        calls->push_back("A");
        if (added.empty()) {
            added.push_back(makeListener<AddDuring>("X"));
            added.push_back(makeListener<AddDuring>("Y"));
        }
    });
    auto b = makeListener<AddDuring>("B");
    Calls calls;
    broadcast<AddDuring>(&calls);
    EXPECT_EQ(calls, (Calls{"A", "B"}));
    calls.clear();
    broadcast<AddDuring>(&calls);
    EXPECT_EQ(calls, (Calls{"A", "B", "Y", "X"}));
}

TEST_EVENT(Nested);
TEST(EventBus, NestedAnnouncementAppliesChangesWhenOuterEnds) {
    std::unique_ptr<Listener<Nested>> late;
    int depth = 0;
    Listener<Nested> a([&](Calls *calls) {
        calls->push_back("A" + std::to_string(depth));
        if (depth == 0) {
            ++depth;
            late = makeListener<Nested>("L");
            broadcast<Nested>(calls);
            --depth;
            EXPECT_TRUE(BusEventListenerDB<Nested>::container()->hasPendingChanges());
        }
    });
    Calls calls;
    broadcast<Nested>(&calls);
    EXPECT_EQ(calls, (Calls{"A0", "A1"}));
    EXPECT_FALSE(BusEventListenerDB<Nested>::container()->hasPendingChanges());
    calls.clear();
    depth = 1;
    broadcast<Nested>(&calls);
    EXPECT_EQ(calls, (Calls{"A1", "L"}));
}

TEST_EVENT(AddThenRemove);
TEST(EventBus, ListenerAddedAndRemovedInOneAnnouncementLeavesNothing) {
    Listener<AddThenRemove> a([&](Calls *calls) {
        calls->push_back("A");
        auto transient = makeListener<AddThenRemove>("T");
    });
    Calls calls;
    broadcast<AddThenRemove>(&calls);
    broadcast<AddThenRemove>(&calls);
    EXPECT_EQ(calls, (Calls{"A", "A"}));
    EXPECT_FALSE(BusEventListenerDB<AddThenRemove>::container()->hasPendingChanges());
}

TEST_EVENT(RemoveIdle);
TEST(EventBus, RemovingHeadOrOnlyListenerWhileIdle) {
    auto a = makeListener<RemoveIdle>("A");
    auto b = makeListener<RemoveIdle>("B");
    a.reset();
    Calls calls;
    broadcast<RemoveIdle>(&calls);
    EXPECT_EQ(calls, (Calls{"B"}));
    b.reset();
    EXPECT_EQ(BusEventListenerDB<RemoveIdle>::container()->head(), nullptr);
}

TEST_EVENT(Unbound);
TEST(EventBus, UnboundOrDisabledListenerIsSkippedWithDebugNote) {
    Listener<Unbound> unbound;
    auto disabled = makeListener<Unbound>("D");
    disabled->setEnabled(false);
    Calls calls;
    EXPECT_EQ(test::captureStdout([&] { broadcast<Unbound>(&calls); }), "");
    const int32_t saved = Log::slogLevel;
    Log::slogLevel = 4;
    const auto lines = test::splitLines(test::captureStdout([&] { broadcast<Unbound>(&calls); }));
    Log::slogLevel = saved;
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(test::withoutTime(lines[0]), "[DEBUG]: EventBus[Engine] has no listener found!");
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace ox::event
