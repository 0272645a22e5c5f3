#include "script/jswrapper/v8/SeTestSupport.h"

#include "base/EngineEvents.h"
#include "layers/editbox/FakeEditBoxBackend.h"
#include "platform/editbox/EditBox.h"
#include "platform/EngineEvents.h"
#include "support/CommaLocale.h"

#include <chrono>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <thread>

#include <X11/keysym.h>

#include "support/TypeKey.h"

namespace {

using ox::EditBox;
using ox::editbox::Kind;
using ox::test::typeKey;
using se::test::runScript;

bool registerJsb(se::Object *global) {
    se::HandleObject jsb(se::Object::createPlainObject());
    return global->setProperty("jsb", se::Value(jsb.get()));
}

class EditBoxTest : public se::test::EngineTest {
protected:
    se::ScriptEngine::RegisterCallback registrar() override { return registerJsb; }
    void SetUp() override {
        EngineTest::SetUp();
        auto owned = std::make_unique<ox::editbox::FakeBackend>();
        fake = owned.get();
        EditBox::setBackend(std::move(owned));
        listen();
    }
    void TearDown() override {
        EditBox::hide();
        EditBox::setBackend(nullptr);
        EngineTest::TearDown();
    }
    void listen(const char *name = "reports") {
        ASSERT_TRUE(runScript(std::string("var ") + name + " = []; jsb.onTextInput = function (e, t) { " + name +
                              ".push(e + ':' + t); }; true")
                        .ok);
    }
    std::string reports(const char *name = "reports") {
        return runScript(std::string(name) + ".join('|')").value.toString();
    }
    static EditBox::ShowInfo info(const std::string &text, int32_t maxLength, const std::string &inputType = "text",
                                  bool multiple = false) {
        EditBox::ShowInfo i;
        i.defaultValue = text;
        i.maxLength = maxLength;
        i.inputType = inputType;
        i.isMultiline = multiple;
        i.x = 10;
        i.y = 20;
        i.width = 300;
        i.height = 40;
        return i;
    }
    ox::editbox::FakeBackend *fake{nullptr};
};

TEST_F(EditBoxTest, ReportsEachChangeAndTheEndOfEditing) {
    EditBox::show(info("ab", 100));
    EXPECT_TRUE(EditBox::isShown());
    EXPECT_EQ(fake->shownKind, Kind::SingleLine);
    EXPECT_EQ(fake->frame.x, 10);
    EXPECT_EQ(fake->frame.width, 300);
    EXPECT_TRUE(fake->type("c"));
    EXPECT_TRUE(fake->type("ü"));
    fake->pressReturn();
    EXPECT_FALSE(EditBox::isShown());
    EXPECT_FALSE(fake->visible);
    EXPECT_EQ(reports(), "input:abc|input:abcü|complete:abcü");
    EXPECT_FALSE(EditBox::complete()); // already closed: nothing more is reported
    EXPECT_EQ(reports(), "input:abc|input:abcü|complete:abcü");
}

TEST_F(EditBoxTest, InputTypeAndMultipleChooseTheControl) {
    struct Case {
        const char *inputType;
        bool multiple;
        Kind kind;
    } cases[] = {{"password", false, Kind::Secure},
                 {"Password", false, Kind::SingleLine},
                 {"number", false, Kind::SingleLine},
                 {"password", true, Kind::MultiLine}};
    for (const Case &c : cases) {
        EditBox::show(info("", 10, c.inputType, c.multiple));
        EXPECT_EQ(fake->shownKind, c.kind) << c.inputType << c.multiple;
    }
    fake->pressReturn(); // a new line in the multi-line box, not the end
    EXPECT_TRUE(EditBox::isShown());
    EXPECT_TRUE(EditBox::complete());
    EXPECT_EQ(reports(), "input:\n|complete:\n");
}

TEST_F(EditBoxTest, MaximumLengthCountsUtf16UnitsAndRefusesWholePastes) {
    EditBox::show(info("", 0));
    EXPECT_FALSE(fake->type("a"));
    EditBox::show(info("", -1));
    EXPECT_TRUE(fake->type(std::string(5000, 'x')));
    EditBox::show(info("ab", 4, "text", true));
    EXPECT_FALSE(fake->type("cde"));
    EXPECT_FALSE(fake->type("😀😀")); // four units
    EXPECT_TRUE(fake->type("😀"));
    EditBox::hide();
    EXPECT_EQ(reports(), "input:" + std::string(5000, 'x') + "|input:ab😀"); // hide tells script nothing
}

TEST_F(EditBoxTest, WindowResizeEndsOpenEditingOnly) {
    EditBox::show(info("hi", 10));
    ox::event::broadcast<ox::events::Resize>(800, 600, 1U);
    EXPECT_FALSE(EditBox::isShown());
    ox::event::broadcast<ox::events::Resize>(640, 480, 1U);
    EXPECT_EQ(reports(), "complete:hi");
}

TEST_F(EditBoxTest, CallbackIsLookedUpUntilFoundThenKeptUntilCleanup) {
    runScript("delete jsb.onTextInput");
    EditBox::show(info("", 10));
    fake->type("a"); // no function yet: dropped
    listen("first");
    fake->type("b");
    listen("second"); // replaces the function script sees, not the one already in use
    fake->type("c");
    EXPECT_EQ(reports("first"), "input:ab|input:abc");
    EXPECT_EQ(reports("second"), "");
}

TEST_F(EditBoxTest, ControlsArePumpedEveryFrame) {
    const int before = fake->pumps;
    ox::event::broadcast<ox::events::BeforeTick>();
    ox::event::broadcast<ox::events::BeforeTick>();
    EXPECT_EQ(fake->pumps, before + 2);
}

TEST_F(EditBoxTest, ShowThatFailsLeavesTheBoxClosed) {
    fake->failShow = true;
    EditBox::show(info("x", 10));
    EXPECT_FALSE(EditBox::isShown());
    EXPECT_FALSE(EditBox::complete());
}

// Under X (xvfb-run in CI): the GTK popup takes a key typed through the X server (Xvfb runs no
// window manager: typeKey gives the focus to the topmost mapped window, the popup).
TEST_F(EditBoxTest, GtkPopupTakesTypedKeys) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    EditBox::setBackend(ox::editbox::openGtkBackend(0));
    ox::editbox::Backend *gtk = EditBox::getBackend();
    ASSERT_NE(gtk, nullptr);
    EditBox::show(info("", 10));
    ASSERT_TRUE(EditBox::isShown());
    auto pumpUntil = [&](const std::string &expected) {
        for (int i = 0; i < 200 && reports() != expected; ++i) {
            ox::event::broadcast<ox::events::BeforeTick>();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return reports();
    };
    pumpUntil("");
    ASSERT_TRUE(typeKey(XK_a));
    EXPECT_EQ(pumpUntil("input:a"), "input:a");
    ASSERT_TRUE(typeKey(XK_Return));
    EXPECT_EQ(pumpUntil("input:a|complete:a"), "input:a|complete:a");
    EXPECT_FALSE(EditBox::isShown());
}

// Opening the GTK popup leaves the process in the C locale for numbers, even when the user's
// locale writes a comma. GTK sets the locale only at its first start, so that start happens in a
// fresh child process of its own.
TEST(GtkEditBoxLocale, OpeningKeepsTheCLocaleForNumbers) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_FALSE(ox::test::buildCommaLocale().empty()) << "the comma locale could not be built with localedef";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("LC_ALL", ox::test::buildCommaLocale().c_str(), 1);
            auto backend = ox::editbox::openGtkBackend(0);
            const char *numeric = std::setlocale(LC_NUMERIC, nullptr);
            std::_Exit(backend && numeric && std::strcmp(numeric, "C") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
