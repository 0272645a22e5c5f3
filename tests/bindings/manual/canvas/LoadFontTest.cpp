#include "BindingTestSupport.h"

#include "bindings/manual/jsb_platform.h"
#include "layers/text/FontRegistry.h"
#include "platform/canvas/CanvasRenderingContext2DDelegate.h"
#include "platform/canvas/LoadedFonts.h"
#include "base/linux/FileUtilsApple.h"

namespace {

using se::test::hasLine;
using se::test::logLines;
using se::test::runScript;

bool registerJsbAndPlatform(se::Object *global) {
    se::HandleObject jsb(se::Object::createPlainObject());
    global->setProperty("jsb", se::Value(jsb.get()));
    return register_platform_bindings(global);
}

class LoadFont : public se::test::EngineTest {
protected:
    se::ScriptEngine::RegisterCallback registrar() override { return registerJsbAndPlatform; }
    void SetUp() override {
        files = std::make_unique<ox::FileUtilsApple>();
        EngineTest::SetUp();
    }
    std::string call(const std::string &args) {
        auto r = runScript("String(jsb.loadFont(" + args + "))");
        EXPECT_TRUE(r.ok) << r.error;
        return r.ok ? r.value.toString() : "<threw>";
    }
    std::unique_ptr<ox::FileUtilsApple> files;
    const std::string font = std::string(OX_TEST_DATA_DIR) + "/fonts/Dosis-Book.otf";
};

// One test: registrations and the loaded-font table last for the process.
TEST_F(LoadFont, RegistersOnceCachesByFamilyAndRefusesTheSameFontTwice) {
    auto lines = logLines([&] { EXPECT_EQ(call("'Dosis', \"url(\\\"" + font + "\\\")\""), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "E/ Font (url(\"" + font + "\")) doesn't exist!")); // double quotes are not recognised
    lines = logLines([&] { EXPECT_EQ(call("'Dosis', 'local(Dosis)'"), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "doesn't exist!"));

    setFontRegistrar([](const std::string &) {
        ox::text::FontRegistration refused;
        refused.error = "refused for the test";
        return refused;
    });
    lines = logLines([&] { EXPECT_EQ(call("'Dosis', \"url('" + font + "')\""), "undefined"); });
    setFontRegistrar(nullptr);
    EXPECT_TRUE(hasLine(lines, "E/ Failed to load font: refused for the test"));
    EXPECT_EQ(ox::getLoadedFontTable().count("Dosis"), 0U); // a failure caches nothing

    EXPECT_EQ(call("'GameFont', \"url(  '  " + font + "  '  )\""), "Dosis-Book"); // blanks inside are dropped
    EXPECT_EQ(ox::getLoadedFontTable().at("GameFont"), "Dosis-Book");
    EXPECT_EQ(call("'GameFont', 'anything at all'"), "Dosis-Book"); // cached: the source is not read
    // The canvas finds the font under the name script gave it.
    ox::CanvasRenderingContext2DDelegate canvas;
    canvas.updateFont("GameFont", 20, false, false, false, false);
    EXPECT_EQ(canvas.getResolvedFamily(), "Dosis");
    // The table outlives the script engine: after a restart the family needs no file, while a
    // name differing only in case is another family and goes to its source.
    engine.reset();
    startEngine(registrar());
    EXPECT_EQ(call("'GameFont', 'no file at all'"), "Dosis-Book");
    lines = logLines([&] { EXPECT_EQ(call("'gamefont', 'no file at all'"), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "doesn't exist!"));

    lines = logLines([&] { EXPECT_EQ(call("'Other', \"url('" + font + "')\""), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "already registered"));
    EXPECT_EQ(ox::getLoadedFontTable().count("Other"), 0U);
}

TEST_F(LoadFont, ArgumentErrorsFailTheCall) {
    auto lines = logLines([&] { runScript("jsb.loadFont()"); });
    EXPECT_TRUE(hasLine(lines, "wrong number of arguments: 0, was expecting 1"));
    lines = logLines([&] { runScript("jsb.loadFont({}, 'x')"); });
    EXPECT_TRUE(hasLine(lines, "Error processing argument: originalFamilyName"));
    lines = logLines([&] { runScript("jsb.loadFont('NotLoaded', {})"); });
    EXPECT_TRUE(hasLine(lines, "Error processing argument: source"));
    lines = logLines([&] { EXPECT_EQ(call("'Missing', \"url('no/such/font.ttf')\""), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "Font (no/such/font.ttf) doesn't exist!"));
    // Long sources are searched without deep recursion; a path cannot span lines.
    lines = logLines([&] { EXPECT_EQ(call("'Long', \"url('\" + 'a'.repeat(300000)"), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "E/ Font (url('aaaa")); // the log line is cut short
    lines = logLines([&] { EXPECT_EQ(call("'Lines', \"url('a\\nb') url('c.ttf' )\""), "undefined"); });
    EXPECT_TRUE(hasLine(lines, "Font (c.ttf) doesn't exist!"));
}

} // namespace
