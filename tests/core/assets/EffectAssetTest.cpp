#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/ApplicationManager.h"
#include "core/assets/EffectAsset.h"
#include "support/CaptureStdout.h"
#include "support/StubApplication.h"

namespace ox {
namespace {

// Records what the effects hand to the program library.
class RecordingLibrary final : public EffectProgramLibrary {
public:
    void registerEffect(EffectAsset *effect) override { registered.push_back(effect); }
    void buildVariant(const std::string &name, MacroRecord &defines) override { built.emplace_back(name, defines); }

    std::vector<EffectAsset *> registered;
    std::vector<std::pair<std::string, MacroRecord>> built;
};

class SwitchableEngine : public test::SchedulerOnlyEngine {
public:
    bool isInited() const override { return inited; }
    bool inited = true;
};

class EngineApplication : public test::StubApplication {
public:
    std::shared_ptr<BaseEngine> getEngine() const override { return engine; }
    std::shared_ptr<SwitchableEngine> engine = std::make_shared<SwitchableEngine>();
};

IntrusivePtr<EffectAsset> makeEffect(const std::string &name, const std::string &uuid, size_t shaderCount = 1) {
    IntrusivePtr<EffectAsset> effect(new EffectAsset());
    effect->setName(name);
    effect->setUuid(uuid);
    effect->techniques.resize(1);
    for (size_t i = 0; i < shaderCount; ++i) {
        effect->shaders.emplace_back();
        effect->shaders.back().name = name + "|shader" + std::to_string(i);
    }
    return effect;
}

class EffectAssetTest : public testing::Test {
protected:
    void SetUp() override {
        clearRegistry();
        EffectAsset::setLayoutValid();
        saved = EffectAsset::getProgramLibrary();
        EffectAsset::setProgramLibrary(&library);
    }
    void TearDown() override {
        clearRegistry();
        OXObject::deferredDestroy(); // what a frame's end does with destroyed effects
        EffectAsset::setProgramLibrary(saved);
        ApplicationManager::getInstance()->releaseAllApplications();
    }
    static void clearRegistry() {
        std::vector<std::string> names;
        for (const auto &[name, effect] : EffectAsset::getAll()) names.push_back(name);
        for (const auto &name : names) EffectAsset::remove(name);
    }
    std::shared_ptr<SwitchableEngine> startApp(bool inited) {
        auto app = ApplicationManager::getInstance()->createApplication<EngineApplication>(0, nullptr);
        auto engine = std::static_pointer_cast<EngineApplication>(app)->engine;
        engine->inited = inited;
        return engine;
    }

    RecordingLibrary library;
    EffectProgramLibrary *saved{nullptr};
};

TEST_F(EffectAssetTest, RegistryLookupsAndRemoval) {
    EXPECT_TRUE(EffectAsset::isLayoutValid());
    auto a = makeEffect("fx-a", "uuid-a");
    auto b = makeEffect("fx-b", "uuid-b");
    auto twin = makeEffect("fx-a", "uuid-twin");
    EffectAsset::registerAsset(nullptr);
    EXPECT_TRUE(EffectAsset::isLayoutValid()) << "null registers nothing";
    EffectAsset::registerAsset(a.get());
    EXPECT_FALSE(EffectAsset::isLayoutValid());
    EffectAsset::setLayoutValid();
    EffectAsset::registerAsset(b.get());
    EffectAsset::registerAsset(twin.get());
    EXPECT_FALSE(EffectAsset::isLayoutValid()) << "a refused duplicate still invalidates the layout";
    EXPECT_EQ(EffectAsset::getAll().size(), 2U);

    struct Lookup {
        const char *key;
        EffectAsset *expected;
    };
    for (const Lookup &c : {Lookup{"fx-a", a.get()}, Lookup{"uuid-a", a.get()}, Lookup{"uuid-b", b.get()},
                            Lookup{"uuid-twin", nullptr}, Lookup{"", nullptr}, Lookup{"fx-c", nullptr}}) {
        EXPECT_EQ(EffectAsset::get(c.key), c.expected) << c.key;
    }

    EffectAsset::remove(twin.get());
    EXPECT_EQ(EffectAsset::get("fx-a"), a.get()) << "remove(asset) only erases that very asset";
    EffectAsset::remove(static_cast<EffectAsset *>(nullptr));
    EffectAsset::remove("no-such-effect");
    EXPECT_EQ(EffectAsset::getAll().size(), 2U);

    // A renamed effect: its entry's key no longer matches its name, so the uuid search runs.
    b->setName("fx-b-renamed");
    EffectAsset::remove("fx-b");
    EXPECT_EQ(EffectAsset::get("uuid-b"), b.get()) << "key fx-b holds an effect of another name and uuid";
    EffectAsset::remove("uuid-b");
    EXPECT_EQ(EffectAsset::get("uuid-b"), nullptr);
    EffectAsset::remove("uuid-a");
    EXPECT_TRUE(EffectAsset::getAll().empty());
    EXPECT_EQ(a->getRefCount(), 1U) << "the registry released its reference";
}

TEST_F(EffectAssetTest, LegacyBuiltinMissesWarnOnce) {
    struct Case {
        const char *key;
        size_t warnings;
    };
    for (const Case &c : {Case{"standard", 1}, Case{"debug-renderer", 1}, Case{"planar-shadow", 1},
                          Case{"builtin-standard", 0}, Case{"Standard", 0}, Case{"my-effect", 0}}) {
        EffectAsset *found = nullptr;
        const std::string out = test::captureStdout([&] { found = EffectAsset::get(c.key); });
        EXPECT_EQ(found, nullptr);
        size_t count = 0;
        for (const auto &line : test::splitLines(out)) {
            if (line.find("16101") != std::string::npos) ++count;
        }
        EXPECT_EQ(count, c.warnings) << c.key << ": " << out;
        if (c.warnings) {
            EXPECT_NE(out.find(c.key), std::string::npos) << "the name is the warning's argument";
        }
    }
    auto standard = makeEffect("standard", "uuid-standard");
    EffectAsset::registerAsset(standard.get());
    const std::string out = test::captureStdout([&] { EXPECT_EQ(EffectAsset::get("standard"), standard.get()); });
    EXPECT_EQ(out.find("16101"), std::string::npos);
}

TEST_F(EffectAssetTest, InitDefaultAndValidate) {
    auto lonely = makeEffect("lonely", "uuid-lonely");
    lonely->initDefault(std::string("uuid-default"));
    EXPECT_EQ(lonely->getName(), "builtin-unlit");
    EXPECT_TRUE(lonely->isDefault);
    EXPECT_EQ(lonely->getUuid(), "uuid-default");
    EXPECT_EQ(lonely->shaders.size(), 1U) << "no built-in registered: own lists stay";

    auto unlit = makeEffect("builtin-unlit", "uuid-unlit", 2);
    unlit->combinations = {IPreCompileInfo{{"USE_COLOR", std::vector<bool>{true}}}};
    EffectAsset::registerAsset(unlit.get());
    unlit->initDefault();
    EXPECT_EQ(unlit->shaders.size(), 2U) << "the built-in itself keeps its lists";
    EXPECT_TRUE(unlit->isDefault);

    auto other = makeEffect("other", "uuid-other", 3);
    other->techniques.resize(4);
    other->initDefault();
    EXPECT_EQ(other->getName(), "builtin-unlit");
    EXPECT_EQ(other->shaders, unlit->shaders);
    EXPECT_EQ(other->techniques.size(), unlit->techniques.size());
    EXPECT_EQ(other->combinations, unlit->combinations);

    struct Case {
        size_t techniques, shaders;
        bool valid;
    };
    for (const Case &c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 1, false}, Case{0, 0, false}}) {
        EffectAsset e;
        e.techniques.resize(c.techniques);
        e.shaders.resize(c.shaders);
        EXPECT_EQ(e.validate(), c.valid) << c.techniques << " " << c.shaders;
    }
}

std::vector<std::string> describe(const std::vector<MacroRecord> &records) {
    std::vector<std::string> out;
    for (const auto &r : records) {
        std::string text;
        for (const char *key : {"A", "B", "C"}) {
            const auto it = r.find(key);
            if (it == r.end()) continue;
            text += std::string(key) + "=";
            std::visit(
                [&](const auto &v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, bool>) {
                        text += v ? "true" : "false";
                    } else if constexpr (std::is_same_v<T, int32_t>) {
                        text += std::to_string(v);
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        text += "'" + v + "'";
                    } else {
                        text += "none";
                    }
                },
                it->second);
            text += ";";
        }
        out.push_back(text + std::to_string(r.size()));
    }
    return out;
}

TEST_F(EffectAssetTest, RecordCombinations) {
    EXPECT_EQ(describe(EffectAsset::generateRecords("A", std::vector<std::string>{"x", "y"})),
              (std::vector<std::string>{"A='x';1", "A='y';1"}));
    EXPECT_TRUE(EffectAsset::generateRecords("A", std::monostate{}).empty());
    const std::vector<MacroRecord> ab{{{"A", true}}, {{"A", false}, {"B", int32_t{7}}}};
    EXPECT_EQ(describe(EffectAsset::insertInfoValue(ab, "B", std::vector<int32_t>{0, 1})),
              (std::vector<std::string>{"A=true;B=0;2", "A=true;B=1;2", "A=false;B=0;2", "A=false;B=1;2"}))
        << "records outer, values inner; an earlier value is replaced";
    EXPECT_TRUE(EffectAsset::insertInfoValue(ab, "B", std::monostate{}).empty());

    // The map's own iteration order decides which entry comes first.
    struct Case {
        IPreCompileInfo combination;
        size_t records;
        size_t keys; // per record
    };
    const std::vector<Case> cases{
        {{{"A", std::vector<bool>{true, false}}, {"B", std::vector<int32_t>{0, 1, 2}}}, 6, 2},
        {{{"A", std::vector<bool>{true}}, {"B", std::vector<int32_t>{0, 1}}, {"C", std::vector<std::string>{"p", "q"}}}, 4, 3},
        {{}, 0, 0},
        {{{"A", std::monostate{}}}, 0, 0},
        {{{"A", std::vector<int32_t>{}}}, 0, 0},
    };
    for (const auto &c : cases) {
        const auto records = EffectAsset::combineRecords({}, c.combination, 0);
        EXPECT_EQ(records.size(), c.records);
        for (const auto &r : records) {
            EXPECT_EQ(r.size(), c.keys);
        }
    }
    const IPreCompileInfo cross{{"A", std::vector<bool>{true, false}}, {"B", std::vector<int32_t>{0, 1, 2}}};
    std::vector<std::string> expected;
    const bool aFirst = cross.begin()->first == "A";
    for (int outer = 0; outer < (aFirst ? 2 : 3); ++outer) {
        for (int inner = 0; inner < (aFirst ? 3 : 2); ++inner) {
            const bool a = (aFirst ? outer : inner) == 0;
            const int b = aFirst ? inner : outer;
            expected.push_back(std::string("A=") + (a ? "true" : "false") + ";B=" + std::to_string(b) + ";2");
        }
    }
    EXPECT_EQ(describe(EffectAsset::combineRecords({}, cross, 0)), expected);

    // An empty entry wipes out what came before it; visited first, it is ignored.
    const IPreCompileInfo withEmpty{{"A", std::vector<bool>{true, false}}, {"B", std::vector<int32_t>{}}};
    const bool emptyLast = std::next(withEmpty.begin())->first == "B";
    const auto records = EffectAsset::combineRecords({}, withEmpty, 0);
    const std::vector<std::string> expectedWithEmpty =
        emptyLast ? std::vector<std::string>{} : std::vector<std::string>{"A=true;1", "A=false;1"};
    EXPECT_EQ(describe(records), expectedWithEmpty);
    EXPECT_EQ(EffectAsset::combineRecords(ab, withEmpty, 2).size(), ab.size()) << "past the end: the running list";
    EXPECT_EQ(EffectAsset::combineRecords(ab, withEmpty, 99).size(), ab.size());
}

TEST_F(EffectAssetTest, LoadingRegistersAndPrecompilesWhenStarted) {
    auto engine = startApp(true);
    auto effect = makeEffect("fx-load", "uuid-load", 3);
    effect->combinations = {IPreCompileInfo{{"A", std::vector<bool>{true, false}}, {"B", std::vector<int32_t>{0, 1, 2}}},
                            IPreCompileInfo{}};
    const auto before = effect->combinations;
    effect->onLoaded();
    ASSERT_EQ(library.registered, std::vector<EffectAsset *>{effect.get()});
    EXPECT_EQ(EffectAsset::get("fx-load"), effect.get());
    EXPECT_FALSE(EffectAsset::isLayoutValid());
    ASSERT_EQ(library.built.size(), 6U) << "shader 1 has an empty combination, shader 2 none";
    for (const auto &[name, defines] : library.built) {
        EXPECT_EQ(name, "fx-load|shader0");
        EXPECT_EQ(defines.size(), 2U);
    }
    EXPECT_EQ(effect->combinations, before) << "precompiling leaves the lists unchanged";
    EXPECT_EQ(effect->engineEventId, 0U);
    EXPECT_EQ(engine->getStatusChangeListenerCount(), 0U);

    auto second = makeEffect("fx-load", "uuid-second");
    second->onLoaded();
    EXPECT_EQ(EffectAsset::get("fx-load"), effect.get()) << "the first effect of a name stays";
    EXPECT_EQ(library.registered.size(), 2U);
}

// Precompiling multiplies the value lists: above the fixed bound a shader's combination builds
// nothing and says so (12 defines of 4 values once ended in bad_alloc); others still build.
TEST_F(EffectAssetTest, PrecompileCombinationsAreBounded) {
    startApp(true);
    const auto fourValues = [](size_t defines) {
        IPreCompileInfo info;
        for (size_t i = 0; i < defines; ++i) info["D" + std::to_string(i)] = std::vector<int32_t>{0, 1, 2, 3};
        return info;
    };
    const struct {
        size_t defines;
        size_t built;
    } cases[] = {{5, 1024}, {6, 0}, {12, 0}, {40, 0}}; // 4^40 is past 2^64
    for (const auto &c : cases) {
        SCOPED_TRACE(c.defines);
        library.built.clear();
        auto effect = makeEffect("fx-bound-" + std::to_string(c.defines), "uuid-bound-" + std::to_string(c.defines), 2);
        effect->combinations = {fourValues(c.defines), IPreCompileInfo{{"A", std::vector<bool>{true, false}}}};
        const std::string log = test::captureStdout([&] { effect->onLoaded(); });
        EXPECT_EQ(library.built.size(), c.built + 2) << "the second shader builds either way";
        EXPECT_EQ(log.find("more than 1024: none is precompiled") != std::string::npos, c.built == 0) << log;
    }
}

TEST_F(EffectAssetTest, LoadingBeforeTheStartWaitsForIt) {
    auto engine = startApp(false);
    auto effect = makeEffect("fx-wait", "uuid-wait");
    effect->combinations = {IPreCompileInfo{{"A", std::vector<bool>{true, false}}}};
    effect->onLoaded();
    EXPECT_TRUE(library.built.empty());
    EXPECT_NE(effect->engineEventId, 0U);
    EXPECT_EQ(engine->getStatusChangeListenerCount(), 1U);
    for (auto status : {BaseEngine::EngineStatus::ON_PAUSE, BaseEngine::EngineStatus::ON_RESUME,
                        BaseEngine::EngineStatus::ON_CLOSE}) {
        engine->emitStatusChange(status);
    }
    EXPECT_TRUE(library.built.empty()) << "only the start status precompiles";
    engine->emitStatusChange(BaseEngine::EngineStatus::ON_START);
    EXPECT_EQ(library.built.size(), 2U);
}

TEST_F(EffectAssetTest, DestroyBeforeTheStartDropsTheListener) {
    auto engine = startApp(false);
    auto effect = makeEffect("fx-gone", "uuid-gone");
    effect->combinations = {IPreCompileInfo{{"A", std::vector<bool>{true, false}}}};
    effect->onLoaded();
    ASSERT_EQ(engine->getStatusChangeListenerCount(), 1U);
    EXPECT_TRUE(effect->destroy());
    EXPECT_EQ(EffectAsset::get("uuid-gone"), nullptr) << "destroy unregisters";
    EXPECT_EQ(engine->getStatusChangeListenerCount(), 0U);
    engine->emitStatusChange(BaseEngine::EngineStatus::ON_START);
    EXPECT_TRUE(library.built.empty()) << "no precompile after destroy";
}

TEST_F(EffectAssetTest, LoadingWithoutLibraryOrEngineBuildsNothing) {
    EffectAsset::setProgramLibrary(nullptr);
    auto engine = startApp(true);
    auto effect = makeEffect("fx-nolib", "uuid-nolib");
    effect->combinations = {IPreCompileInfo{{"A", std::vector<bool>{true}}}};
    effect->onLoaded();
    EXPECT_EQ(EffectAsset::get("fx-nolib"), effect.get()) << "still registered";
    EXPECT_TRUE(library.built.empty());

    EffectAsset::setProgramLibrary(&library);
    ApplicationManager::getInstance()->releaseAllApplications();
    auto orphan = makeEffect("fx-orphan", "uuid-orphan");
    orphan->combinations = effect->combinations;
    orphan->onLoaded();
    EXPECT_EQ(library.registered.size(), 1U);
    EXPECT_TRUE(library.built.empty()) << "no engine: nothing to precompile on";
    EXPECT_EQ(orphan->engineEventId, 0U);
}

} // namespace
} // namespace ox
