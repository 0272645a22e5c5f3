// Engine bus events reach the script's handlers on jsb and the global gameTick.
#include <gmock/gmock.h>

#include "ScriptEnvFixture.h"
#include "base/EngineEvents.h"
#include "bindings/manual/NativeEvents.h"
#include "platform/EngineEvents.h"
#include "platform/input/InputEvents.h"
#include "platform/linux/MacPlatform.h"

namespace ox::test {
namespace {

class EventDispatch : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        eval("var log = []; function rec(name) { return function () { log.push([name].concat("
             "Array.prototype.slice.call(arguments))); }; }"
             "['onTouchStart','onTouchMove','onTouchEnd','onTouchCancel','onMouseDown','onMouseUp','onMouseMove',"
             "'onMouseWheel','onKeyDown','onKeyUp','onHandleInput','onControllerInput','onControllerChange','onResize',"
             "'onOrientationChanged','onPause','onResume','onWindowLeave','onWindowEnter','onMemoryWarning','onClose',"
             "'onRestartVM','onPointerlockChange'].forEach(function (n) { jsb[n] = rec(n); });");
    }
    std::string last() { return text("JSON.stringify(log[log.length - 1])"); }
};

TEST_F(EventDispatch, TouchesReusePooledObjects) {
    TouchEvent five;
    five.type = TouchEvent::Type::BEGAN;
    five.windowId = 1;
    for (int i = 0; i < 5; ++i) five.touches.push_back({float(i), float(10 * i), i + 100});
    event::broadcast<events::Touch>(five);
    eval("var first = log[0][1][0];");
    EXPECT_EQ(last(),
              "[\"onTouchStart\",[{\"identifier\":100,\"clientX\":0,\"clientY\":0,\"pageX\":0,\"pageY\":0},"
              "{\"identifier\":101,\"clientX\":1,\"clientY\":10,\"pageX\":1,\"pageY\":10},"
              "{\"identifier\":102,\"clientX\":2,\"clientY\":20,\"pageX\":2,\"pageY\":20},"
              "{\"identifier\":103,\"clientX\":3,\"clientY\":30,\"pageX\":3,\"pageY\":30},"
              "{\"identifier\":104,\"clientX\":4,\"clientY\":40,\"pageX\":4,\"pageY\":40}],1]");

    TouchEvent two;
    two.type = TouchEvent::Type::MOVED;
    two.windowId = 2;
    two.touches = {{7.5F, 8.5F, 1}, {9.F, 9.F, 2}};
    event::broadcast<events::Touch>(two);
    EXPECT_EQ(text("var a = log[1][1]; [log[1][0], a.length, a[0] === first, a[0].clientX, log[1][2]].join()"),
              "onTouchMove,2,true,7.5,2");

    TouchEvent none;
    none.type = static_cast<TouchEvent::Type>(3);
    event::broadcast<events::Touch>(none);
    EXPECT_EQ(last(), "[\"onTouchCancel\",[],0]");
    none.type = TouchEvent::Type::UNKNOWN;
    event::broadcast<events::Touch>(none);
    EXPECT_EQ(number("log.length"), 3);
}

TEST_F(EventDispatch, MouseObjectKeepsFieldsOfEarlierEvents) {
    MouseEvent down{10.F, 20.F, 0.F, 0.F, 2, MouseEvent::Type::DOWN, 1};
    event::broadcast<events::Mouse>(down);
    EXPECT_EQ(last(), "[\"onMouseDown\",{\"button\":2,\"x\":10,\"y\":20,\"windowId\":1}]");
    MouseEvent move{11.F, 21.F, 1.F, 1.5F, 0, MouseEvent::Type::MOVE, 1};
    event::broadcast<events::Mouse>(move);
    EXPECT_EQ(last(), "[\"onMouseMove\",{\"button\":2,\"x\":11,\"y\":21,\"windowId\":1,\"xDelta\":1,\"yDelta\":1.5}]");
    MouseEvent wheel{0.F, -3.F, 0.F, 0.F, 0, MouseEvent::Type::WHEEL, 1};
    event::broadcast<events::Mouse>(wheel);
    EXPECT_EQ(last(), "[\"onMouseWheel\",{\"button\":2,\"x\":11,\"y\":21,\"windowId\":1,\"xDelta\":1,\"yDelta\":1.5,"
                      "\"wheelDeltaX\":0,\"wheelDeltaY\":-3}]");
    EXPECT_TRUE(eval("log[0][1] === log[2][1]").toBoolean());
}

TEST_F(EventDispatch, KeysRepeatAndRelease) {
    KeyboardEvent key;
    key.windowId = 1;
    key.key = 65;
    key.shiftKeyActive = true;
    key.code = "KeyA";
    // The event object is reused: read the flag as each call comes in.
    eval("var keys = []; var recDown = jsb.onKeyDown, recUp = jsb.onKeyUp;"
         "jsb.onKeyDown = function (e) { keys.push('down:' + e.repeat); recDown(e); };"
         "jsb.onKeyUp = function (e) { keys.push('up:' + e.repeat); recUp(e); };");
    for (uint32_t action : {0U, 2U, 2U, 1U, 3U}) {
        key.action = static_cast<KeyboardEvent::Action>(action);
        event::broadcast<events::Keyboard>(key);
    }
    EXPECT_EQ(text("keys.join()"), "down:false,down:true,down:true,up:false");
    EXPECT_EQ(last(), "[\"onKeyUp\",{\"altKey\":false,\"ctrlKey\":false,\"metaKey\":false,\"shiftKey\":true,"
                      "\"repeat\":false,\"keyCode\":65,\"windowId\":1,\"code\":\"KeyA\"}]");
}

TEST_F(EventDispatch, WindowLifeCycleAndControllerEvents) {
    event::broadcast<events::Resize>(800, 600, 1U);
    EXPECT_EQ(last(), "[\"onResize\",{\"windowId\":1,\"width\":800,\"height\":600}]");
    event::broadcast<events::Orientation>(90);
    EXPECT_EQ(last(), "[\"onOrientationChanged\",{\"orientation\":90}]");
    event::broadcast<events::PointerLock>(true);
    EXPECT_EQ(last(), "[\"onPointerlockChange\",true]");
    event::broadcast<events::EnterBackground>();
    event::broadcast<events::EnterForeground>();
    event::broadcast<events::WindowLeave>();
    event::broadcast<events::WindowEnter>();
    event::broadcast<events::LowMemory>();
    event::broadcast<events::Close>();
    event::broadcast<events::RestartVM>();
    event::broadcast<events::WindowChanged>();
    EXPECT_EQ(text("log.slice(3).map(function (e) { return e[0] + e.length; }).join()"),
              "onPause1,onResume1,onWindowLeave1,onWindowEnter1,onMemoryWarning1,onClose1,onRestartVM1");

    ControllerEvent pad;
    pad.type = ControllerEvent::Type::HANDLE;
    auto info = std::make_unique<ControllerInfo>();
    info->id = 3;
    info->axisInfos = {{1, 0.5F}};
    info->buttonInfos = {{7, true}, {8, false}};
    info->buttonTouchInfos = {{2, 0.25F}};
    pad.controllerInfos.push_back(std::move(info));
    event::broadcast<events::Controller>(pad);
    EXPECT_EQ(last(), "[\"onHandleInput\",[{\"id\":3,\"axisInfoList\":[{\"code\":1,\"value\":0.5}],"
                      "\"buttonInfoList\":[{\"code\":7,\"isPressed\":1},{\"code\":8,\"isPressed\":0}],"
                      "\"touchInfoList\":[{\"code\":2,\"value\":0.25}]}]]");
    ControllerChangeEvent change;
    change.controllerIds = {4, 5};
    event::broadcast<events::ControllerChange>(change);
    EXPECT_EQ(last(), "[\"onControllerChange\",[4,5]]");

    // A deleted handler makes the event a silent no-op.
    eval("delete jsb.onResize; var before = log.length;");
    event::broadcast<events::Resize>(1, 2, 1U);
    EXPECT_EQ(number("log.length - before"), 0);
}

// A close that the game answers is the game's to finish; one it cannot answer ends the program.
TEST_F(EventDispatch, ACloseNoHandlerAnswersEndsTheProgram) {
    MacPlatform platform;
    event::broadcast<events::Close>();
    EXPECT_FALSE(platform.readyToExit());
    for (const char *handler : {"jsb.onClose = 'not a function'", "delete jsb.onClose"}) {
        MacPlatform fresh;
        eval(handler);
        event::broadcast<events::Close>();
        EXPECT_TRUE(fresh.readyToExit()) << handler;
    }
}

TEST_F(EventDispatch, GameTickGetsWholeMillisecondsAndIsLookedUpOnce) {
    event::broadcast<events::Tick>(0.016F);
    eval("var ticks = []; globalThis.gameTick = function (ms) { ticks.push(ms); };");
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    event::broadcast<events::Tick>(0.016F);
    eval("globalThis.gameTick = function () { ticks.push('replaced'); };");
    event::broadcast<events::Tick>(0.016F);
    EXPECT_EQ(number("ticks.length"), 2);
    EXPECT_TRUE(eval("ticks.every(function (t) { return t === Math.floor(t) && t >= 3; }) && ticks[1] >= ticks[0]")
                    .toBoolean());
    const double ms = number("ticks[1]");
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                engine->getStartTime());
    EXPECT_LE(ms, static_cast<double>(elapsed.count()));

    // destroy forgets the function: the next tick looks it up again.
    EventDispatcher::destroy();
    event::broadcast<events::Tick>(0.016F);
    EXPECT_EQ(text("ticks[2]"), "replaced");
}

TEST_F(EventDispatch, NothingReachesAStoppedEngine) {
    engine->cleanup();
    MouseEvent down{1.F, 2.F, 0.F, 0.F, 0, MouseEvent::Type::DOWN, 1};
    event::broadcast<events::Mouse>(down);
    event::broadcast<events::Tick>(0.016F);
    EXPECT_FALSE(EventDispatcher::initialized());
    start();
    EXPECT_TRUE(EventDispatcher::initialized());
}

} // namespace
} // namespace ox::test
