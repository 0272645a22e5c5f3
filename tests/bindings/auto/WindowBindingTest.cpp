// The window classes of the core module over a window manager of the test's own.
#include <gmock/gmock.h>

#include "bindings/auto/AutoTestSupport.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/manual/ScriptEnvFixture.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

class FakeWindow : public ISystemWindow {
public:
    explicit FakeWindow(uint32_t id) : _id(id) {}
    bool createWindow(const char *title, int x, int y, int width, int height, int flags) override {
        calls.push_back(std::string(title) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(flags));
        return true;
    }
    bool createWindow(const char *title, int width, int height, int flags) override {
        return createWindow(title, -9, -9, width, height, flags);
    }
    uint32_t getWindowId() const override { return _id; }
    void closeWindow() override {}
    WindowHandle getWindowHandle() const override { return 0; }
    Size getViewSize() const override { return {640, 480}; }
    void setViewSize(uint32_t /*w*/, uint32_t /*h*/) override {}
    void setCursorEnabled(bool /*enabled*/) override {}

    std::vector<std::string> calls;

private:
    uint32_t _id;
};

class FakeWindowManager : public ISystemWindowManager {
public:
    int init() override { return 0; }
    int processEvent() override { return 0; }
    ISystemWindow *createWindow(const ISystemWindowInfo &info) override {
        infos.push_back(info);
        auto window = std::make_shared<FakeWindow>(static_cast<uint32_t>(_windows.size() + 1));
        _windows.emplace(window->getWindowId(), window);
        return window.get();
    }
    ISystemWindow *getWindow(uint32_t id) const override {
        auto it = _windows.find(id);
        return it == _windows.end() ? nullptr : it->second.get();
    }
    const SystemWindowMap &getWindows() const override { return _windows; }

    std::vector<ISystemWindowInfo> infos;

private:
    SystemWindowMap _windows;
};

class WindowBinding : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        se::Value value;
        ASSERT_TRUE(bindgen::retPtr(value, static_cast<ISystemWindowManager *>(&manager)));
        engine->getGlobalObject()->setProperty("mgr", value);
    }
    FakeWindowManager manager;
};

TEST_F(WindowBinding, ManagerCreatesFindsAndListsWindows) {
    EXPECT_EQ(text("mgr instanceof jsb.ISystemWindowManager"), "true");
    EXPECT_EQ(text("Object.keys(mgr.getWindows()).length"), "0");
    EXPECT_EQ(text("mgr.createWindow({title: 'main', width: 300}) === mgr.getWindow(1)"), "true");
    ASSERT_EQ(manager.infos.size(), 1U);
    const ISystemWindowInfo &info = manager.infos[0];
    EXPECT_EQ(info.title, "main");
    EXPECT_EQ(info.width, 300);
    EXPECT_EQ(info.x, -1);
    EXPECT_EQ(info.flags, -1);
    EXPECT_EQ(info.externalHandle, nullptr);
    EXPECT_EQ(text("(() => { const i = new jsb.ISystemWindowInfo(); i.title = 'two'; i.height = 20;"
                   " return mgr.createWindow(i).getWindowId(); })()"),
              "2");
    EXPECT_EQ(manager.infos[1].title, "two");
    EXPECT_EQ(manager.infos[1].height, 20);
    EXPECT_EQ(text("Object.keys(mgr.getWindows()).sort().join() + '|' + (mgr.getWindows()[1] === mgr.getWindow(1))"),
              "1,2|true");
    EXPECT_EQ(text("mgr.getWindow(7)"), "null");
    EXPECT_EQ(text("JSON.stringify(mgr.getWindow(1).getViewSize())"), R"({"width":640,"height":480,"type":6})");
    // A title that is no text fails the record and creates nothing.
    const auto bad = joined(logLines([&] { eval("mgr.createWindow({title: true})"); }));
    EXPECT_THAT(bad, HasSubstr("Function: js_ox_ISystemWindowManager_createWindow"));
    EXPECT_EQ(manager.infos.size(), 2U);
}

TEST_F(WindowBinding, WindowCreationDispatchesOnTheCount) {
    eval("var w = mgr.createWindow({});");
    EXPECT_EQ(text("w.createWindow('a', 1, 2, 3, 4, 5) && w.createWindow('b', 3, 4, 5)"), "true");
    auto *window = static_cast<FakeWindow *>(manager.getWindow(1));
    EXPECT_EQ(window->calls, (std::vector<std::string>{"a 1 2 3 4 5", "b -9 -9 3 4 5"}));
    const auto log = joined(logLines([&] { eval("w.createWindow('c', 1, 2, 3, 4)"); }));
    EXPECT_THAT(log, HasSubstr("): wrong number of arguments: 5"));
    EXPECT_EQ(window->calls.size(), 2U);
}

} // namespace
} // namespace ox::test
