#include "base/RefCounted.h"

#include <gtest/gtest.h>

#include "base/DeferredReleasePool.h"
#include "base/Log.h"
#include "base/Ptr.h"
#include "support/CaptureStdout.h"

namespace ox {
namespace {

struct Tracked : RefCounted {
    explicit Tracked(int *deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int *deaths;
};

TEST(RefCounted, StartsAtZeroAndDeletesAtLastRelease) {
    int deaths = 0;
    auto *object = new Tracked(&deaths);
    EXPECT_EQ(object->getRefCount(), 0U);
    object->addRef();
    object->addRef();
    object->release();
    EXPECT_EQ(deaths, 0);
    object->release();
    EXPECT_EQ(deaths, 1);
}

TEST(IntrusivePtr, HoldsOneReferencePerHolder) {
    int deaths = 0;
    {
        IntrusivePtr<Tracked> a = new Tracked(&deaths);
        EXPECT_EQ(a->getRefCount(), 1U);
        IntrusivePtr<Tracked> b = a;
        EXPECT_EQ(a->getRefCount(), 2U);
        IntrusivePtr<Tracked> c = std::move(b);
        EXPECT_EQ(a->getRefCount(), 2U);
        EXPECT_EQ(b, nullptr);
        c = a; // self-equal assignment keeps the count
        EXPECT_EQ(a->getRefCount(), 2U);
        c.reset();
        EXPECT_EQ(a->getRefCount(), 1U);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(DeferredReleasePool, ReleasesEachEntryOnceOnClear) {
    int deaths = 0;
    auto *object = new Tracked(&deaths);
    object->addRef();
    object->addRef();
    DeferredReleasePool::add(object);
    DeferredReleasePool::add(object);
    EXPECT_TRUE(DeferredReleasePool::contains(object));
    EXPECT_EQ(deaths, 0);
    DeferredReleasePool::clear();
    EXPECT_EQ(deaths, 1);
    DeferredReleasePool::clear(); // empty: nothing happens
}

struct Readder : RefCounted {
    explicit Readder(RefCounted *next) : next(next) {}
    ~Readder() override {
        if (next) DeferredReleasePool::add(next);
    }
    RefCounted *next;
};

TEST(DeferredReleasePool, AdditionsDuringClearWaitForNextClear) {
    int deaths = 0;
    auto *later = new Tracked(&deaths);
    later->addRef();
    auto *first = new Readder(later);
    first->addRef();
    DeferredReleasePool::add(first);
    DeferredReleasePool::clear();
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(DeferredReleasePool::contains(later));
    DeferredReleasePool::clear();
    EXPECT_EQ(deaths, 1);
}

TEST(DeferredReleasePool, DumpWritesHeaderAtDebug) {
    const int32_t saved = Log::slogLevel;
    Log::slogLevel = 4;
    const auto lines = test::splitLines(test::captureStdout([] { DeferredReleasePool::dump(); }));
    Log::slogLevel = saved;
    // The count's format carries its own newline, so a blank line follows it.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(test::withoutTime(lines[0]), "[DEBUG]: number of managed object 0l");
    EXPECT_EQ(lines[1], "");
    EXPECT_NE(lines[2].find("      Object pointer           Object id     reference count"), std::string::npos);
}

} // namespace
} // namespace ox
