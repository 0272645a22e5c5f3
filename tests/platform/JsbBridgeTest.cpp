#include <gtest/gtest.h>

#include "platform/JsbBridge.h"

namespace ox {
namespace {

std::vector<std::pair<std::string, std::string>> toScript;
void recordToScript(const std::string &event, const std::string &arg) { toScript.emplace_back(event, arg); }

class JsbBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        toScript.clear();
        JsbBridge::setScriptForwarder(recordToScript);
    }
    void TearDown() override {
        wrapper->removeAllListeners();
        JsbBridge::setScriptForwarder(nullptr);
    }
    JsbBridgeWrapper::ListenerPtr recorder(const std::string &name) {
        return std::make_shared<const JsbBridgeWrapper::Listener>(
            [this, name](const std::string &arg) { calls.push_back(name + ":" + arg); });
    }
    JsbBridgeWrapper *wrapper = JsbBridgeWrapper::sharedInstance();
    std::vector<std::string> calls;
};

TEST_F(JsbBridgeTest, ScriptMessagesReachTheEventsListenersInOrder) {
    auto a = recorder("a");
    auto b = recorder("b");
    wrapper->addScriptEventListener("login", a);
    wrapper->addScriptEventListener("login", b);
    wrapper->addScriptEventListener("login", a); // held once
    wrapper->addScriptEventListener("logout", recorder("c"));
    EXPECT_TRUE(invokeJsbBridgeCallByScript("login", "x"));
    EXPECT_TRUE(invokeJsbBridgeCallByScript("nobody", "y"));
    EXPECT_EQ(calls, (std::vector<std::string>{"a:x", "b:x"}));
    EXPECT_TRUE(JsbBridge::sharedInstance()->callByScript("logout", ""));
    EXPECT_EQ(calls.back(), "c:");
}

TEST_F(JsbBridgeTest, RemovingListeners) {
    auto a = recorder("a");
    auto b = recorder("b");
    EXPECT_FALSE(wrapper->removeScriptEventListener("login", a));
    wrapper->addScriptEventListener("login", a);
    wrapper->addScriptEventListener("login", b);
    EXPECT_TRUE(wrapper->removeScriptEventListener("login", recorder("a"))); // same code, other object
    EXPECT_TRUE(wrapper->removeScriptEventListener("login", a));
    EXPECT_TRUE(wrapper->removeScriptEventListener("login", a)); // the list stays, now without a
    wrapper->triggerEvent("login", "1");
    EXPECT_EQ(calls, std::vector<std::string>{"b:1"});

    wrapper->removeAllListenersForEvent("login");
    EXPECT_FALSE(wrapper->removeScriptEventListener("login", b));
    wrapper->addScriptEventListener("e1", a);
    wrapper->addScriptEventListener("e2", b);
    wrapper->removeAllListeners();
    wrapper->triggerEvent("e1", "2");
    wrapper->triggerEvent("e2", "2");
    EXPECT_EQ(calls.size(), 1u);
}

// Listeners that change the table while the event runs: each registered listener of that
// moment runs once, and nothing dangles.
TEST_F(JsbBridgeTest, ListenersMayChangeTheTableWhileTriggered) {
    auto late = recorder("late");
    JsbBridgeWrapper::ListenerPtr self;
    self = std::make_shared<const JsbBridgeWrapper::Listener>([&](const std::string &arg) {
        calls.push_back("self:" + arg);
        wrapper->removeScriptEventListener("e", self);
        wrapper->addScriptEventListener("e", late);
        wrapper->removeAllListenersForEvent("other");
    });
    wrapper->addScriptEventListener("e", self);
    wrapper->addScriptEventListener("e", recorder("next"));
    wrapper->triggerEvent("e", "1");
    wrapper->triggerEvent("e", "2");
    EXPECT_EQ(calls, (std::vector<std::string>{"self:1", "next:1", "next:2", "late:2"}));

    wrapper->addScriptEventListener("clear", std::make_shared<const JsbBridgeWrapper::Listener>(
                                                 [&](const std::string &) { wrapper->removeAllListeners(); }));
    wrapper->addScriptEventListener("clear", recorder("after"));
    wrapper->triggerEvent("clear", "3");
    EXPECT_EQ(calls.back(), "after:3");
}

TEST_F(JsbBridgeTest, NativeMessagesGoToScript) {
    wrapper->dispatchEventToScript("result", "{\"ok\":true}");
    wrapper->dispatchEventToScript("ping");
    EXPECT_EQ(toScript, (std::vector<std::pair<std::string, std::string>>{{"result", "{\"ok\":true}"}, {"ping", ""}}));
    JsbBridge::setScriptForwarder(nullptr);
    wrapper->dispatchEventToScript("dropped");
    EXPECT_EQ(toScript.size(), 2u);
}

} // namespace
} // namespace ox
