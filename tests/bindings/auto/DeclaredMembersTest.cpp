// The declarations against what every module's members do (DeclaredMembers.h): the refusals
// beyond the shared conversion rules, the views and copies getters give, and the arguments a
// member leaves as they were. One engine holds every module, with the objects of the modules'
// own fixtures as receivers and arguments.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include <gmock/gmock.h>

#include "bindings/auto/DeclaredMembers.h"
#include "bindings/auto/DragonBonesScriptTest.h"
#include "bindings/auto/GfxScriptTest.h"
#include "bindings/auto/HostileSweep.h"
#include "bindings/auto/ModuleObjects.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "scene/SceneServices.h"
#include "script/jswrapper/v8/Utils.h"
#include "support/CaptureStdout.h"

namespace ox::test {
namespace {

// The fixtures' objects by their class paths.
constexpr const char *AUDIT_OBJECTS =
    "AUDIT.setObjects(Object.assign({}, ...[['gfx', gfxExtra], ['jsb', assetsExtra], ['spine', spineExtra],"
    " ['dragonBones', dbExtra], ['jsb', sceneExtra]].map(([ns, byName]) =>"
    " Object.fromEntries(Object.entries(byName).map(([name, objects]) => [ns + '.' + name, objects])))));";

class DeclaredMembers : public GfxScriptTest {
protected:
    void SetUp() override {
        GfxScriptTest::SetUp();
        // Whether a script object holds a native object: only those are receivers.
        engine->getGlobalObject()->defineFunction("__hasNativeObject", [](const v8::FunctionCallbackInfo<v8::Value> &info) {
            bool held = false;
            if (info.Length() == 1 && info[0]->IsObject()) {
                if (se::Object *obj = se::internal::boundObjectOf(info[0].As<v8::Object>())) held = obj->getPrivateData() != nullptr;
            }
            info.GetReturnValue().Set(held);
        });
        scene::installSceneServices();
        eval(AUDIT);
        eval("var TABLES = " + declaredMemberTables() + "; AUDIT.fieldKinds(TABLES, " + declaredFieldKinds() + ");");
        eval(GFX_OBJECTS);
        eval(ASSETS_OBJECTS);
        eval(SPINE_OBJECTS);
        eval(DRAGONBONES_FIXTURE);
        eval(DRAGONBONES_OBJECTS);
        eval(SCENE_CLASS_NAMES);
        eval(SCENE_OBJECTS);
        eval(AUDIT_OBJECTS);
    }
    void TearDown() override {
        eval("spine.Bone.setYDown(false); spine.SkeletonAnimation.setGlobalTimeScale(1);");
        SkeletonCacheMgr::destroyInstance();
        GfxScriptTest::TearDown();
    }
    void beforeDeviceGoes() override {
        dragonBones::OXFactory::destroyFactory();
        dragonBones::ArmatureCacheMgr::destroyInstance();
        middleware::MiddlewareManager::destroyInstance();
    }
};

// Members that end what the others stand on (the device, the root) or wait are left out.
constexpr const char *AUDIT_SKIP = "['gfx.Device.destroy', 'gfx.DeviceManager.create', 'jsb.Root.destroy',"
                                   " 'jsb.Root.frameMove', 'jsb.BuiltinResMgr.initBuiltinRes']";

TEST_F(DeclaredMembers, EveryModuleRefusesOnlyWhatItDeclares) {
    const InFolder inTestFolder(dir);
    eval("AUDIT.setAbsolutePath('" + (dir / "absolute").string() + "');");
    std::string calls;
    const std::string log = captureStdout([&] { calls = text(std::string("AUDIT.refusals(TABLES, ") + AUDIT_SKIP + ")"); });
    EXPECT_GT(std::atof(calls.c_str()), 10000) << calls;
    const std::string report = "AUDIT.report(TABLES, " + refusedCallIds(log) + ")";
    EXPECT_EQ(text(report + ".faults.join('\\n')"), "");
    // OX_AUDIT_UNREACHED=1 lists the declared refusals no receiver reached, and the members whose
    // first call was refused.
    if (std::getenv("OX_AUDIT_UNREACHED")) {
        std::cerr << text(report + ".unreached.join('\\n')") << "\n--\n" << text(report + ".baseRefused.join('\\n')") << "\n";
    }
}

TEST_F(DeclaredMembers, GettersGiveViewsAndCopiesAsDeclared) {
    const std::string result = "AUDIT.getters(TABLES, " + std::string(AUDIT_SKIP) + ")";
    eval("var getterAudit = " + result + ";");
    EXPECT_EQ(text("getterAudit.faults.join('\\n')"), "");
    EXPECT_GT(number("getterAudit.checked"), 50);
}

TEST_F(DeclaredMembers, FieldsTakeAnObjectWithoutNativeObjectAsNull) {
    withoutStdout([&] { eval("var pointerAudit = AUDIT.pointerFields(TABLES, " + std::string(AUDIT_SKIP) + ");"); });
    EXPECT_EQ(text("pointerAudit.faults.join('\\n')"), "");
    EXPECT_GT(number("pointerAudit.checked"), 0); // it reached pointer fields
}

TEST_F(DeclaredMembers, IntegersReadBackAsTheirDeclaredKind) {
    withoutStdout([&] { eval("var intAudit = AUDIT.integers(TABLES, " + std::string(AUDIT_SKIP) + ");"); });
    EXPECT_EQ(text("intAudit.faults.join('\\n')"), "");
    EXPECT_GT(number("intAudit.checked"), 0); // it reached integer members
}

TEST_F(DeclaredMembers, MembersLeaveTheirArgumentsAsTheyWere) {
    const InFolder inTestFolder(dir);
    withoutStdout([&] {
        eval(std::string("var argumentAudit; try { argumentAudit = AUDIT.argumentsLeftAlone(TABLES, ") + AUDIT_SKIP +
             "); } catch (e) { argumentAudit = {faults: ['threw ' + e + ' ' + e.stack], checked: 0}; }");
    });
    EXPECT_EQ(text("argumentAudit.faults.join('\\n')"), "");
    EXPECT_GT(number("argumentAudit.checked"), 300);
}

// The sweeps take every module the declarations make: one added without joining the list would
// refuse, give and keep what it likes unchecked.
TEST(DeclaredModules, EveryDeclaredModuleIsSwept) {
    std::set<std::string> swept;
    for (const DeclaredModule &module : DECLARED_MODULES) swept.insert(module.name);
    const std::regex moduleLine(R"re(^module\s*=\s*"([^"]+)")re");
    std::set<std::string> declared;
    for (const auto &file : std::filesystem::directory_iterator(OX_DECLARATIONS_DIR)) {
        if (file.path().extension() != ".toml") continue;
        std::ifstream in(file.path());
        std::smatch match;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_search(line, match, moduleLine)) declared.insert(match[1]);
        }
    }
    ASSERT_FALSE(declared.empty()) << OX_DECLARATIONS_DIR;
    EXPECT_EQ(swept, declared);
}

} // namespace
} // namespace ox::test
