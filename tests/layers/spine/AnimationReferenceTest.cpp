// Our animations and animation state against the published runtime's, scenario by scenario
// (tools/spine-oracle/make_animation_expected.js wrote the steps and what it saw).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "SkelWriter.h"
#include "SpineTestSupport.h"
#include "spine/Animation.h"
#include "spine/AnimationState.h"
#include "spine/AnimationStateData.h"
#include "spine/Attachment.h"
#include "spine/Bone.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace spine::test {
namespace {

constexpr float kFrame = 1.0f / 30;

std::string fixed(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
    return text;
}

std::string text(const String &s) { return s.isNull() ? "null" : std::string(s.buffer(), s.length()); }

std::string describe(Event &e) {
    std::string out = text(e.getData().getName()) + "@" + fixed(e.getTime()) + " " + std::to_string(e.getIntValue()) +
                      " " + fixed(e.getFloatValue()) + " " + text(e.getStringValue());
    if (!e.getData().getAudioPath().isNull()) {
        out += " " + fixed(e.getVolume()) + " " + fixed(e.getBalance());
    }
    return out;
}

// Writes what it hears as "frame who type track animation [event]".
struct Heard : AnimationStateListenerObject {
    std::vector<std::string> lines;
    int frame{0};
    void note(const char *who, EventType type, TrackEntry *entry, Event *event) {
        static const char *const names[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
        std::string line = std::to_string(frame) + " " + who + " " + names[type] + " " +
                           std::to_string(entry->getTrackIndex()) + " " + text(entry->getAnimation()->getName());
        if (event != nullptr) {
            line += " " + describe(*event);
        }
        lines.push_back(line);
    }
    void callback(AnimationState *, EventType type, TrackEntry *entry, Event *event) override {
        note("S", type, entry, event);
    }
};

// Entry listeners are plain functions: they find the record through the state.
void entryListener(AnimationState *state, EventType type, TrackEntry *entry, Event *event) {
    static_cast<Heard *>(state->getRendererObject())->note("E", type, entry, event);
}

void compareFrame(Skeleton &skeleton, const rapidjson::Value &expected, const std::string &what) {
    const auto &bones = expected["b"];
    ASSERT_EQ(bones.Size(), skeleton.getBones().size()) << what;
    for (rapidjson::SizeType i = 0; i < bones.Size(); ++i) {
        Bone &bone = *skeleton.getBones()[i];
        const float m[6] = {bone.a, bone.b, bone.c, bone.d, bone.worldX, bone.worldY};
        expectNearList(bones[i], m, 6, kTolerance, what + " bone " + std::to_string(i));
    }
    const auto &slots = expected["s"];
    ASSERT_EQ(slots.Size(), skeleton.getDrawOrder().size()) << what;
    Vector<float> world;
    for (rapidjson::SizeType i = 0; i < slots.Size(); ++i) {
        const auto &e = slots[i];
        Slot &slot = *skeleton.getDrawOrder()[i];
        const std::string at = what + " slot " + e[0].GetString();
        ASSERT_EQ(text(slot.getData().getName()), e[0].GetString()) << at;
        Attachment *attachment = slot.getAttachment();
        ASSERT_EQ(attachment == nullptr, e[1].IsNull()) << at;
        if (attachment != nullptr) {
            EXPECT_EQ(text(attachment->getName()), e[1].GetString()) << at;
        }
        const Color &c = slot.getColor();
        const float color[4] = {c.r, c.g, c.b, c.a};
        expectNearList(e[2], color, 4, kTolerance, at + " colour");
        if (!e[3].IsNull()) {
            const Color &d = slot.getDarkColor();
            const float dark[3] = {d.r, d.g, d.b};
            expectNearList(e[3], dark, 3, kTolerance, at + " dark");
        }
        if (attachment != nullptr && e[4].Size() > 0) {
            slotWorldVertices(slot, world);
            expectNearList(e[4], world.buffer(), world.size(), kTolerance, at + " vertices");
        }
    }
}

int failureCount() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// A fixture read from its JSON, or from the .skel our test writer makes of it, so that both
// readers' animations meet the same figures.
struct Fixture {
    Fixture(const std::string &file, bool binary) {
        SkeletonJson json(&loader);
        const std::string source = readFixture(file);
        data = json.readSkeletonData(source.data(), source.size());
        if (binary && data != nullptr) {
            rapidjson::Document doc;
            doc.Parse(source.c_str());
            const std::vector<uint8_t> skel = writeSkel(*data, true, &doc["animations"]);
            delete data;
            SkeletonBinary reader(&loader);
            data = reader.readSkeletonData(skel.data(), static_cast<int>(skel.size()));
        }
    }
    ~Fixture() { delete data; }
    FixtureLoader loader;
    SkeletonData *data;
};

const rapidjson::Document &expectedFigures() {
    static const rapidjson::Document doc = [] {
        rapidjson::Document d;
        d.Parse(readFixture("animation-expected.json").c_str());
        return d;
    }();
    return doc;
}

class AnimationReferenceTest : public SpineTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(Readers, AnimationReferenceTest, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "Binary" : "Json"); });

float number(const rapidjson::Value &step, const char *key, float fallback) {
    return step.HasMember(key) ? step[key].GetFloat() : fallback;
}

// One step of a scenario, with the entry settings it names.
void runStep(AnimationState &state, const rapidjson::Value &step) {
    const std::string op = step["op"].GetString();
    const auto track = static_cast<size_t>(number(step, "track", 0));
    const bool loop = step.HasMember("loop") && step["loop"].GetBool();
    const String anim(step.HasMember("anim") ? step["anim"].GetString() : "");
    TrackEntry *entry = nullptr;
    if (op == "set") {
        entry = state.setAnimation(track, anim, loop);
    } else if (op == "add") {
        entry = state.addAnimation(track, anim, loop, number(step, "delay", 0));
    } else if (op == "setEmpty") {
        entry = state.setEmptyAnimation(track, number(step, "mix", 0));
    } else if (op == "addEmpty") {
        entry = state.addEmptyAnimation(track, number(step, "mix", 0), number(step, "delay", 0));
    } else if (op == "setEmpties") {
        state.setEmptyAnimations(number(step, "mix", 0));
    } else if (op == "clearTrack") {
        state.clearTrack(track);
    } else if (op == "clearTracks") {
        state.clearTracks();
    } else {
        FAIL() << "unknown step " << op;
    }
    if (entry == nullptr) {
        return;
    }
    entry->setListener(entryListener);
    entry->setHoldPrevious(step.HasMember("holdPrevious") && step["holdPrevious"].GetBool());
    if (step.HasMember("mixBlend")) {
        entry->setMixBlend(static_cast<MixBlend>(step["mixBlend"].GetInt()));
    }
    entry->setAlpha(number(step, "alpha", entry->getAlpha()));
    entry->setAttachmentThreshold(number(step, "attachmentThreshold", entry->getAttachmentThreshold()));
    entry->setDrawOrderThreshold(number(step, "drawOrderThreshold", entry->getDrawOrderThreshold()));
    entry->setEventThreshold(number(step, "eventThreshold", entry->getEventThreshold()));
    entry->setMixDuration(number(step, "mixDuration", entry->getMixDuration()));
    entry->setTimeScale(number(step, "timeScale", entry->getTimeScale()));
    entry->setTrackEnd(number(step, "trackEnd", entry->getTrackEnd()));
}

TEST_P(AnimationReferenceTest, ScenariosMatchTheReferenceRuntime) {
    const rapidjson::Document &expected = expectedFigures();
    ASSERT_TRUE(expected.IsObject());
    const int frames = expected["frames"].GetInt();
    for (const auto &figures : expected["fixtures"].GetArray()) {
    Fixture f(figures["file"].GetString(), GetParam());
    ASSERT_NE(f.data, nullptr);
    for (const auto &scenario : figures["scenarios"].GetArray()) {
        const std::string name = std::string(figures["file"].GetString()) + " " + scenario["name"].GetString();
        Skeleton skeleton(f.data);
        skeleton.setToSetupPose();
        AnimationStateData stateData(f.data);
        stateData.setDefaultMix(number(scenario, "defaultMix", 0));
        if (scenario.HasMember("mixes")) {
            for (const auto &mix : scenario["mixes"].GetArray()) {
                stateData.setMix(String(mix[0].GetString()), String(mix[1].GetString()), mix[2].GetFloat());
            }
        }
        Heard heard;
        {
            AnimationState state(&stateData);
            state.setTimeScale(number(scenario, "timeScale", 1));
            state.setListener(&heard);
            state.setRendererObject(&heard);
            for (int frame = 0; frame < frames; ++frame) {
                heard.frame = frame;
                for (const auto &step : scenario["steps"].GetArray()) {
                    if (step["at"].GetInt() == frame) {
                        runStep(state, step);
                    }
                }
                state.update(kFrame);
                state.apply(skeleton);
                skeleton.updateWorldTransform();
                const int failuresBefore = failureCount();
                compareFrame(skeleton, scenario["poses"][static_cast<rapidjson::SizeType>(frame)],
                             name + " frame " + std::to_string(frame));
                if (failureCount() != failuresBefore) {
                    break; // the first frame that differs says enough
                }
            }
        }
        std::vector<std::string> expectedLines;
        for (const auto &line : scenario["heard"].GetArray()) {
            expectedLines.emplace_back(line.GetString());
        }
        EXPECT_EQ(heard.lines, expectedLines) << name;
    }
    }
}

TEST_P(AnimationReferenceTest, AnimationApplyMatchesUnderEveryBlendAndDirection) {
    for (const auto &figures : expectedFigures()["fixtures"].GetArray()) {
    Fixture f(figures["file"].GetString(), GetParam());
    ASSERT_NE(f.data, nullptr);
    Animation *base = f.data->findAnimation(String(figures["base"].GetString()));
    ASSERT_NE(base, nullptr);
    for (const auto &c : figures["applies"].GetArray()) {
        const std::string anim = c["anim"].GetString();
        const auto blend = static_cast<MixBlend>(c["blend"].GetInt());
        const auto direction = static_cast<MixDirection>(c["direction"].GetInt());
        const float time = c["time"].GetFloat();
        const std::string what = std::string(figures["file"].GetString()) + " " + anim + " blend " + std::to_string(blend) + " direction " +
                                 std::to_string(direction) + " at " + fixed(time);
        Skeleton skeleton(f.data);
        skeleton.setToSetupPose();
        base->apply(skeleton, 0, figures["baseTime"].GetFloat(), false, nullptr, 1, MixBlend_Setup, MixDirection_In);
        Vector<Event *> events;
        f.data->findAnimation(String(anim.c_str()))
            ->apply(skeleton, time - 0.5f, time, true, &events, 0.5f, blend, direction);
        skeleton.updateWorldTransform();
        compareFrame(skeleton, c["pose"], what);
        std::vector<std::string> fired, expectedFired;
        for (size_t i = 0; i < events.size(); ++i) {
            fired.push_back(describe(*events[i]));
        }
        for (const auto &e : c["events"].GetArray()) {
            expectedFired.emplace_back(e.GetString());
        }
        EXPECT_EQ(fired, expectedFired) << what;
    }
    }
}

} // namespace
} // namespace spine::test
