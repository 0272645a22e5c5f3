#include "base/Object.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Ptr.h"
#include "support/CaptureStdout.h"

namespace ox {
namespace {

struct Probe : OXObject {
    explicit Probe(std::vector<std::string> *log, std::string name = "probe") : OXObject(std::move(name)), log(log) {}
    ~Probe() override { log->push_back("delete " + getName()); }
    void onPreDestroy() override {
        log->push_back("pre " + getName());
        if (chained) chained->destroy();
    }
    std::vector<std::string> *log;
    OXObject *chained{nullptr};
};

TEST(OXObject, DestroyMarksQueuesOnceAndDefers) {
    std::vector<std::string> log;
    IntrusivePtr<Probe> object = new Probe(&log);
    EXPECT_TRUE(object->destroy());
    EXPECT_TRUE(object->destroy());
    EXPECT_EQ(object->getRefCount(), 2U); // the queue holds one reference
    EXPECT_TRUE(isObjectValid(object, false));
    EXPECT_FALSE(isObjectValid(object, true));

    OXObject::deferredDestroy();
    EXPECT_EQ(log, (std::vector<std::string>{"pre probe"}));
    EXPECT_EQ(object->getRefCount(), 1U);
    EXPECT_FALSE(isObjectValid(object, false));
    EXPECT_FALSE(isObjectValid(nullptr, false));
    EXPECT_TRUE(object->destroy()); // still marked as queued: nothing changes
}

TEST(OXObject, DestroyAfterImmediateDestructionWarns) {
    std::vector<std::string> log;
    IntrusivePtr<Probe> object = new Probe(&log);
    object->destroyImmediate();
    const std::string out = test::captureStdout([&] { EXPECT_FALSE(object->destroy()); });
    EXPECT_NE(out.find("[WARN]: warn warn 5000, please go to "), std::string::npos) << out;
    EXPECT_EQ(object->getRefCount(), 1U);
}

TEST(OXObject, ObjectsQueuedDuringPassWaitForNextPass) {
    std::vector<std::string> log;
    IntrusivePtr<Probe> a = new Probe(&log, "a");
    IntrusivePtr<Probe> b = new Probe(&log, "b");
    a->chained = b;
    a->destroy();
    OXObject::deferredDestroy();
    EXPECT_EQ(log, (std::vector<std::string>{"pre a"}));
    EXPECT_TRUE(isObjectValid(b, false));
    OXObject::deferredDestroy();
    EXPECT_EQ(log, (std::vector<std::string>{"pre a", "pre b"}));
}

TEST(OXObject, QueuedObjectDestroyedMeanwhileIsStillReleased) {
    std::vector<std::string> log;
    auto *object = new Probe(&log);
    object->addRef();
    object->destroy();
    object->destroyImmediate();
    object->release(); // only the queue holds it now
    OXObject::deferredDestroy();
    EXPECT_EQ(log, (std::vector<std::string>{"pre probe", "delete probe"}));
}

TEST(OXObject, DestroyImmediateTwiceReportsError) {
    std::vector<std::string> log;
    IntrusivePtr<Probe> object = new Probe(&log);
    object->destroyImmediate();
    const std::string out = test::captureStdout([&] { object->destroyImmediate(); });
    EXPECT_NE(out.find("[ERROR]: error error 5000"), std::string::npos) << out;
    EXPECT_EQ(log, (std::vector<std::string>{"pre probe"}));
}

TEST(OXObject, HideFlagsTouchOnlyTheirBits) {
    OXObject object("n");
    object.setObjFlags(0xFFFFFFFFU);
    object.setHideFlags(0);
    EXPECT_EQ(object.getObjFlags(), 0xFFFFFFFFU & ~0x618U);
    object.setHideFlags(0xFFFFFFFFU);
    EXPECT_EQ(object.getObjFlags(), 0xFFFFFFFFU);
    EXPECT_EQ(object.getHideFlags(), 0x618U);
    EXPECT_EQ(object.toString(), "");
    object.destruct();
    EXPECT_EQ(object.getName(), "");
}

} // namespace
} // namespace ox
