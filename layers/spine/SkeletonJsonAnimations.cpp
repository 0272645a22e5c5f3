// The animations of a skeleton JSON file: one timeline per keyed property, keys in time order.
#include <string_view>

#include "spine/Animation.h"
#include "spine/BoneData.h"
#include "spine/BoneTimelines.h"
#include "spine/ConstraintData.h"
#include "spine/ConstraintTimelines.h"
#include "spine/DrawOrderTimeline.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/EventTimeline.h"
#include "spine/JsonReader.h"
#include "spine/MathUtil.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"
#include "spine/SlotTimelines.h"
#include "spine/VertexAttachment.h"

namespace spine::json {

// The timelines of the animation being read, freed unless the animation is completed.
struct JsonReader::Made {
    Vector<Timeline *> timelines;
    float duration{0};
    ~Made() {
        for (size_t i = 0; i < timelines.size(); ++i) {
            delete timelines[i];
        }
    }
};

namespace {

String nameOf(const Value &member) { return String(member.GetString(), static_cast<size_t>(member.GetStringLength())); }

bool keyCountFits(const Value &keys) {
    return keys.Size() <= static_cast<rapidjson::SizeType>(CurveTimeline::MaxFrames);
}

} // namespace

bool JsonReader::readCurve(const Value &key, CurveTimeline &timeline, size_t frameIndex) {
    const auto it = key.FindMember("curve");
    if (it == key.MemberEnd()) {
        return true;
    }
    if (it->value.IsString() && std::string_view(it->value.GetString(), it->value.GetStringLength()) == "stepped") {
        timeline.setStepped(frameIndex);
        return true;
    }
    if (!it->value.IsNumber()) {
        return fail(String("a curve is neither \"stepped\" nor a number"));
    }
    float c2, c3, c4;
    if (!getFloat(key, "c2", c2, 0) || !getFloat(key, "c3", c3, 1) || !getFloat(key, "c4", c4, 1)) {
        return false;
    }
    timeline.setCurve(frameIndex, static_cast<float>(it->value.GetDouble()), c2, c3, c4);
    return true;
}

// Reads each key of `keys` (objects with a time) through setKey(frameIndex, key, time), and
// its curve when the timeline has curves. The timeline belongs to `made` from the start.
template <typename SetKey>
bool JsonReader::readKeys(const Value &keys, const char *what, Made &made, Timeline *timeline,
                          CurveTimeline *curves, SetKey setKey) {
    made.timelines.add(timeline);
    if (!keys.IsArray() || !keyCountFits(keys)) {
        return fail("keys are not an array of a usable length", String(what));
    }
    float time = 0;
    size_t frame = 0;
    for (const Value &key : keys.GetArray()) {
        if (!key.IsObject()) {
            return fail("a key is not an object", String(what));
        }
        if (!getFloat(key, "time", time, 0) || !setKey(frame, key, time)) {
            return false;
        }
        if (curves != nullptr && !readCurve(key, *curves, frame)) {
            return false;
        }
        ++frame;
    }
    if (frame > 0) {
        made.duration = MathUtil::max(made.duration, time);
    }
    return true;
}

bool JsonReader::readAnimations(const Value &root) {
    const Value *animations = getObject(root, "animations");
    if (animations == nullptr) {
        return false;
    }
    for (const auto &entry : animations->GetObject()) {
        const String name = nameOf(entry.name);
        if (!entry.value.IsObject()) {
            return fail("an animation is not an object", name);
        }
        if (!readAnimation(entry.value, name)) {
            return false;
        }
    }
    return true;
}

bool JsonReader::readAnimation(const Value &map, const String &name) {
    Made made;
    if (!readSlotTimelines(map, made) || !readBoneTimelines(map, made) || !readConstraintTimelines(map, made) ||
        !readPathTimelines(map, made) || !readDeformTimelines(map, made) || !readDrawOrderTimeline(map, made) ||
        !readEventTimeline(map, made)) {
        return false;
    }
    _data->getAnimations().add(new (__FILE__, __LINE__) Animation(name, made.timelines, made.duration));
    made.timelines.clear();
    return true;
}

bool JsonReader::readSlotTimelines(const Value &map, Made &made) {
    const Value *slots = getObject(map, "slots");
    if (slots == nullptr) {
        return false;
    }
    for (const auto &slotEntry : slots->GetObject()) {
        const String slotName = nameOf(slotEntry.name);
        const int slotIndex = findSlotIndex(view(slotName));
        if (slotIndex < 0 || !slotEntry.value.IsObject()) {
            return fail("an animated slot is unknown", slotName);
        }
        for (const auto &timelineEntry : slotEntry.value.GetObject()) {
            const std::string_view type(timelineEntry.name.GetString(), timelineEntry.name.GetStringLength());
            const Value &keys = timelineEntry.value;
            const int count = keys.IsArray() ? static_cast<int>(keys.Size()) : 0;
            bool ok;
            if (type == "attachment") {
                auto *timeline = new (__FILE__, __LINE__) AttachmentTimeline(count);
                timeline->setSlotIndex(static_cast<size_t>(slotIndex));
                ok = readKeys(keys, "attachment", made, timeline, nullptr, [&](size_t frame, const Value &key,
                                                                                float time) {
                    String attachment;
                    if (!getString(key, "name", attachment)) {
                        return false;
                    }
                    timeline->setFrame(static_cast<int>(frame), time, attachment);
                    return true;
                });
            } else if (type == "color") {
                auto *timeline = new (__FILE__, __LINE__) ColorTimeline(count);
                timeline->setSlotIndex(slotIndex);
                ok = readKeys(keys, "color", made, timeline, timeline, [&](size_t frame, const Value &key, float time) {
                    Color c(1, 1, 1, 1);
                    if (!getColor(key, "color", c, true)) {
                        return false;
                    }
                    timeline->setFrame(static_cast<int>(frame), time, c.r, c.g, c.b, c.a);
                    return true;
                });
            } else if (type == "twoColor") {
                auto *timeline = new (__FILE__, __LINE__) TwoColorTimeline(count);
                timeline->setSlotIndex(slotIndex);
                ok = readKeys(keys, "twoColor", made, timeline, timeline,
                              [&](size_t frame, const Value &key, float time) {
                                  Color light(1, 1, 1, 1), dark(1, 1, 1, 1);
                                  if (!getColor(key, "light", light, true) || !getColor(key, "dark", dark, false)) {
                                      return false;
                                  }
                                  timeline->setFrame(static_cast<int>(frame), time, light.r, light.g, light.b, light.a,
                                                     dark.r, dark.g, dark.b);
                                  return true;
                              });
            } else {
                return fail("a slot timeline type is unknown", nameOf(timelineEntry.name));
            }
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

bool JsonReader::readBoneTimelines(const Value &map, Made &made) {
    const Value *bones = getObject(map, "bones");
    if (bones == nullptr) {
        return false;
    }
    for (const auto &boneEntry : bones->GetObject()) {
        const String boneName = nameOf(boneEntry.name);
        BoneData *bone = findBone(boneName);
        if (bone == nullptr || !boneEntry.value.IsObject()) {
            return fail("an animated bone is unknown", boneName);
        }
        for (const auto &timelineEntry : boneEntry.value.GetObject()) {
            const std::string_view type(timelineEntry.name.GetString(), timelineEntry.name.GetStringLength());
            const Value &keys = timelineEntry.value;
            const int count = keys.IsArray() ? static_cast<int>(keys.Size()) : 0;
            bool ok;
            if (type == "rotate") {
                auto *timeline = new (__FILE__, __LINE__) RotateTimeline(count);
                timeline->setBoneIndex(bone->getIndex());
                ok = readKeys(keys, "rotate", made, timeline, timeline, [&](size_t frame, const Value &key,
                                                                             float time) {
                    float angle;
                    if (!getFloat(key, "angle", angle, 0)) {
                        return false;
                    }
                    timeline->setFrame(static_cast<int>(frame), time, angle);
                    return true;
                });
            } else if (type == "translate" || type == "scale" || type == "shear") {
                TranslateTimeline *timeline;
                float scale = 1, fallback = 0;
                if (type == "scale") {
                    timeline = new (__FILE__, __LINE__) ScaleTimeline(count);
                    fallback = 1;
                } else if (type == "shear") {
                    timeline = new (__FILE__, __LINE__) ShearTimeline(count);
                } else {
                    timeline = new (__FILE__, __LINE__) TranslateTimeline(count);
                    scale = _scale;
                }
                timeline->setBoneIndex(bone->getIndex());
                ok = readKeys(keys, "bone", made, timeline, timeline, [&](size_t frame, const Value &key, float time) {
                    float x, y;
                    if (!getFloat(key, "x", x, fallback) || !getFloat(key, "y", y, fallback)) {
                        return false;
                    }
                    timeline->setFrame(static_cast<int>(frame), time, x * scale, y * scale);
                    return true;
                });
            } else {
                return fail("a bone timeline type is unknown", nameOf(timelineEntry.name));
            }
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

bool JsonReader::readConstraintTimelines(const Value &map, Made &made) {
    const Value *ik = getObject(map, "ik");
    const Value *transform = ik != nullptr ? getObject(map, "transform") : nullptr;
    if (transform == nullptr) {
        return false;
    }
    for (const auto &entry : ik->GetObject()) {
        const String name = nameOf(entry.name);
        const int index = _data->getIkConstraints().indexOf(_data->findIkConstraint(name));
        if (index < 0) {
            return fail("an animated IK constraint is unknown", name);
        }
        const int count = entry.value.IsArray() ? static_cast<int>(entry.value.Size()) : 0;
        auto *timeline = new (__FILE__, __LINE__) IkConstraintTimeline(count);
        timeline->setConstraintIndex(index);
        const bool ok = readKeys(entry.value, "ik", made, timeline, timeline,
                                 [&](size_t frame, const Value &key, float time) {
                                     float mix, softness;
                                     bool bendPositive, compress, stretch;
                                     if (!getFloat(key, "mix", mix, 1) || !getFloat(key, "softness", softness, 0) ||
                                         !getBool(key, "bendPositive", bendPositive, true) ||
                                         !getBool(key, "compress", compress, false) ||
                                         !getBool(key, "stretch", stretch, false)) {
                                         return false;
                                     }
                                     timeline->setFrame(static_cast<int>(frame), time, mix, softness * _scale,
                                                        bendPositive ? 1 : -1, compress, stretch);
                                     return true;
                                 });
        if (!ok) {
            return false;
        }
    }
    for (const auto &entry : transform->GetObject()) {
        const String name = nameOf(entry.name);
        const int index = _data->getTransformConstraints().indexOf(_data->findTransformConstraint(name));
        if (index < 0) {
            return fail("an animated transform constraint is unknown", name);
        }
        const int count = entry.value.IsArray() ? static_cast<int>(entry.value.Size()) : 0;
        auto *timeline = new (__FILE__, __LINE__) TransformConstraintTimeline(count);
        timeline->setConstraintIndex(index);
        const bool ok = readKeys(entry.value, "transform", made, timeline, timeline,
                                 [&](size_t frame, const Value &key, float time) {
                                     float rotate, translate, scale, shear;
                                     if (!getFloat(key, "rotateMix", rotate, 1) ||
                                         !getFloat(key, "translateMix", translate, 1) ||
                                         !getFloat(key, "scaleMix", scale, 1) || !getFloat(key, "shearMix", shear, 1)) {
                                         return false;
                                     }
                                     timeline->setFrame(frame, time, rotate, translate, scale, shear);
                                     return true;
                                 });
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool JsonReader::readPathTimelines(const Value &map, Made &made) {
    const Value *paths = getObject(map, "path");
    if (paths == nullptr) {
        return false;
    }
    for (const auto &entry : paths->GetObject()) {
        const String name = nameOf(entry.name);
        const int index = _data->findPathConstraintIndex(name);
        if (index < 0 || !entry.value.IsObject()) {
            return fail("an animated path constraint is unknown", name);
        }
        PathConstraintData &data = *_data->getPathConstraints()[static_cast<size_t>(index)];
        for (const auto &timelineEntry : entry.value.GetObject()) {
            const std::string_view type(timelineEntry.name.GetString(), timelineEntry.name.GetStringLength());
            const Value &keys = timelineEntry.value;
            const int count = keys.IsArray() ? static_cast<int>(keys.Size()) : 0;
            bool ok;
            if (type == "position" || type == "spacing") {
                const bool spacing = type == "spacing";
                PathConstraintPositionTimeline *timeline;
                float scale = 1;
                if (spacing) {
                    timeline = new (__FILE__, __LINE__) PathConstraintSpacingTimeline(count);
                    if (data.getSpacingMode() == SpacingMode_Length || data.getSpacingMode() == SpacingMode_Fixed) {
                        scale = _scale;
                    }
                } else {
                    timeline = new (__FILE__, __LINE__) PathConstraintPositionTimeline(count);
                    if (data.getPositionMode() == PositionMode_Fixed) {
                        scale = _scale;
                    }
                }
                timeline->setConstraintIndex(index);
                const char *key = spacing ? "spacing" : "position";
                ok = readKeys(keys, key, made, timeline, timeline, [&](size_t frame, const Value &k, float time) {
                    float value;
                    if (!getFloat(k, key, value, 0)) {
                        return false;
                    }
                    timeline->setFrame(static_cast<int>(frame), time, value * scale);
                    return true;
                });
            } else if (type == "mix") {
                auto *timeline = new (__FILE__, __LINE__) PathConstraintMixTimeline(count);
                timeline->setConstraintIndex(index);
                ok = readKeys(keys, "mix", made, timeline, timeline, [&](size_t frame, const Value &key, float time) {
                    float rotate, translate;
                    if (!getFloat(key, "rotateMix", rotate, 1) || !getFloat(key, "translateMix", translate, 1)) {
                        return false;
                    }
                    timeline->setFrame(static_cast<int>(frame), time, rotate, translate);
                    return true;
                });
            } else {
                return fail("a path timeline type is unknown", nameOf(timelineEntry.name));
            }
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

bool JsonReader::readDeformTimelines(const Value &map, Made &made) {
    const Value *deforms = getObject(map, "deform");
    if (deforms == nullptr) {
        return false;
    }
    for (const auto &skinEntry : deforms->GetObject()) {
        const String skinName = nameOf(skinEntry.name);
        Skin *skin = _data->findSkin(skinName);
        if (skin == nullptr || !skinEntry.value.IsObject()) {
            return fail("a deformed skin is unknown", skinName);
        }
        for (const auto &slotEntry : skinEntry.value.GetObject()) {
            const String slotName = nameOf(slotEntry.name);
            const int slotIndex = findSlotIndex(view(slotName));
            if (slotIndex < 0 || !slotEntry.value.IsObject()) {
                return fail("a deformed slot is unknown", slotName);
            }
            for (const auto &attachmentEntry : slotEntry.value.GetObject()) {
                const String attachmentName = nameOf(attachmentEntry.name);
                Attachment *found = skin->getAttachment(static_cast<size_t>(slotIndex), attachmentName);
                if (found == nullptr || !found->getRTTI().instanceOf(VertexAttachment::rtti)) {
                    return fail("a deformed attachment is unknown", attachmentName);
                }
                auto *attachment = static_cast<VertexAttachment *>(found);
                const bool weighted = attachment->getBones().size() != 0;
                const Vector<float> &setup = attachment->getVertices();
                const size_t deformLength = weighted ? setup.size() / 3 * 2 : setup.size();
                const Value &keys = attachmentEntry.value;
                auto *timeline =
                    new (__FILE__, __LINE__) DeformTimeline(keys.IsArray() ? static_cast<int>(keys.Size()) : 0);
                timeline->setSlotIndex(slotIndex);
                timeline->setAttachment(attachment);
                Vector<float> offsets, deform;
                const bool ok = readKeys(keys, "deform", made, timeline, timeline,
                                         [&](size_t frame, const Value &key, float time) {
                                             offsets.clear();
                                             size_t start;
                                             if (!getFloats(key, "vertices", offsets) ||
                                                 !getSize(key, "offset", start, 0, deformLength)) {
                                                 return false;
                                             }
                                             if (offsets.size() > deformLength - start) {
                                                 return fail("deform vertices run past the attachment's",
                                                             attachmentName);
                                             }
                                             // Weighted meshes key offsets; the others key positions.
                                             deform.clear();
                                             deform.setSize(deformLength, 0);
                                             for (size_t i = 0; i < offsets.size(); ++i) {
                                                 deform[start + i] = offsets[i] * _scale;
                                             }
                                             if (!weighted) {
                                                 for (size_t i = 0; i < deformLength; ++i) {
                                                     deform[i] += setup[i];
                                                 }
                                             }
                                             timeline->setFrame(static_cast<int>(frame), time, deform);
                                             return true;
                                         });
                if (!ok) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool JsonReader::readDrawOrderTimeline(const Value &map, Made &made) {
    const char *name = map.HasMember("drawOrder") ? "drawOrder" : "draworder";
    if (!map.HasMember(name)) {
        return true;
    }
    const Value &keys = map[name];
    const size_t slotCount = _data->getSlots().size();
    auto *timeline = new (__FILE__, __LINE__) DrawOrderTimeline(keys.IsArray() ? static_cast<int>(keys.Size()) : 0);
    Vector<int> drawOrder;
    reader::DrawOrderBuilder builder;
    return readKeys(keys, name, made, timeline, nullptr, [&](size_t frame, const Value &key, float time) {
        drawOrder.clear();
        const Value *offsets = getArray(key, "offsets");
        if (offsets == nullptr) {
            return false;
        }
        if (key.HasMember("offsets")) {
            builder.start(slotCount);
            for (const Value &offsetMap : offsets->GetArray()) {
                Text slotName;
                int offset;
                if (!offsetMap.IsObject() || !getText(offsetMap, "slot", slotName) ||
                    !getInt(offsetMap, "offset", offset, 0)) {
                    return fail(String("a draw-order offset is malformed"));
                }
                const int slotIndex = slotName.present ? findSlotIndex(slotName.text) : -1;
                const char *problem = slotIndex < 0 ? "a draw-order slot is unknown"
                                                    : builder.move(static_cast<size_t>(slotIndex), offset);
                if (problem != nullptr) {
                    return fail(problem, slotName.copy());
                }
            }
            if (const char *problem = builder.finish(drawOrder)) {
                return fail(String(problem));
            }
        } // else the setup order
        timeline->setFrame(frame, time, drawOrder);
        return true;
    });
}

bool JsonReader::readEventTimeline(const Value &map, Made &made) {
    if (!map.HasMember("events")) {
        return true;
    }
    const Value &keys = map["events"];
    auto *timeline = new (__FILE__, __LINE__) EventTimeline(keys.IsArray() ? static_cast<int>(keys.Size()) : 0);
    return readKeys(keys, "events", made, timeline, nullptr, [&](size_t frame, const Value &key, float time) {
        String name;
        if (!getString(key, "name", name)) {
            return false;
        }
        EventData *data = name.isNull() ? nullptr : _data->findEvent(name);
        if (data == nullptr) {
            return fail("a keyed event is unknown", name);
        }
        auto *event = new (__FILE__, __LINE__) Event(time, *data);
        timeline->setFrame(frame, event);
        int intValue;
        float floatValue, volume = 1, balance = 0;
        String stringValue;
        if (!getInt(key, "int", intValue, data->getIntValue()) ||
            !getFloat(key, "float", floatValue, data->getFloatValue()) ||
            !getString(key, "string", stringValue, data->getStringValue()) ||
            (!data->getAudioPath().isNull() &&
             (!getFloat(key, "volume", volume, 1) || !getFloat(key, "balance", balance, 0)))) {
            return false;
        }
        event->setIntValue(intValue);
        event->setFloatValue(floatValue);
        event->setStringValue(stringValue);
        event->setVolume(volume);
        event->setBalance(balance);
        return true;
    });
}

} // namespace spine::json
