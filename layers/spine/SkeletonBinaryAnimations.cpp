// The animations of a binary skeleton file: per kind of timeline, the targets by index, then
// for each timeline its keys. Every count and index is checked against the data read so far.
#include "spine/Animation.h"
#include "spine/BinaryReader.h"
#include "spine/BoneTimelines.h"
#include "spine/ConstraintData.h"
#include "spine/ConstraintTimelines.h"
#include "spine/DrawOrderTimeline.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/EventTimeline.h"
#include "spine/MathUtil.h"
#include "spine/Skin.h"
#include "spine/SlotTimelines.h"
#include "spine/VertexAttachment.h"

namespace spine::binary {

namespace {
enum SlotTimelineType { SlotAttachment = 0, SlotColor, SlotTwoColor };
enum BoneTimelineType { BoneRotate = 0, BoneTranslate, BoneScale, BoneShear };
enum PathTimelineType { PathPosition = 0, PathSpacing, PathMix };
enum CurveType { CurveLinear = 0, CurveStepped, CurveBezier };

// Smallest number of bytes one key of a timeline takes (its time), bounding key counts.
constexpr size_t KeyBytes = 4;
} // namespace

// The timelines of the animation being read, freed unless the animation is completed.
struct BinaryReader::Made {
    Vector<Timeline *> timelines;
    float duration{0};
    ~Made() {
        for (size_t i = 0; i < timelines.size(); ++i) {
            delete timelines[i];
        }
    }
    template <typename T>
    T *add(T *timeline) {
        timelines.add(timeline);
        return timeline;
    }
    void lastKeyAt(float time) { duration = MathUtil::max(duration, time); }
};

void BinaryReader::readCurve(CurveTimeline &timeline, size_t frameIndex) {
    switch (_in.byte()) {
    case CurveStepped:
        timeline.setStepped(frameIndex);
        break;
    case CurveBezier: {
        const float cx1 = _in.floatValue(), cy1 = _in.floatValue(), cx2 = _in.floatValue(), cy2 = _in.floatValue();
        timeline.setCurve(frameIndex, cx1, cy1, cx2, cy2);
        break;
    }
    default:
        break;
    }
}

template <typename ReadKey>
float BinaryReader::readCurveKeys(CurveTimeline &timeline, int frameCount, ReadKey readKey) {
    float time = 0;
    for (int f = 0; f < frameCount && _in.ok(); ++f) {
        time = _in.floatValue();
        readKey(f, time);
        if (f < frameCount - 1) {
            readCurve(timeline, static_cast<size_t>(f));
        }
    }
    return time;
}

bool BinaryReader::readAnimations() {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const String name = _in.string();
        if (!_in.ok() || !readAnimation(name)) {
            return inputOk() && false;
        }
    }
    return inputOk();
}

bool BinaryReader::readAnimation(const String &name) {
    Made made;
    if (!readSlotTimelines(made) || !readBoneTimelines(made) || !readConstraintTimelines(made) ||
        !readPathTimelines(made) || !readDeformTimelines(made) || !readDrawOrderTimeline(made) ||
        !readEventTimeline(made)) {
        return false;
    }
    _data->getAnimations().add(new (__FILE__, __LINE__) Animation(name, made.timelines, made.duration));
    made.timelines.clear();
    return true;
}

bool BinaryReader::readSlotTimelines(Made &made) {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const int slotIndex = static_cast<int>(_in.index(_data->getSlots().size()));
        for (size_t nn = _in.count(), ii = 0; ii < nn && _in.ok(); ++ii) {
            const uint8_t type = _in.byte();
            const int frameCount = static_cast<int>(_in.count(KeyBytes));
            if (!_in.ok()) {
                break;
            }
            float time = 0;
            switch (type) {
            case SlotAttachment: {
                auto *timeline = made.add(new (__FILE__, __LINE__) AttachmentTimeline(frameCount));
                timeline->setSlotIndex(static_cast<size_t>(slotIndex));
                for (int f = 0; f < frameCount && _in.ok(); ++f) {
                    time = _in.floatValue();
                    timeline->setFrame(f, time, stringRef());
                }
                break;
            }
            case SlotColor: {
                auto *timeline = made.add(new (__FILE__, __LINE__) ColorTimeline(frameCount));
                timeline->setSlotIndex(slotIndex);
                time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
                    Color c;
                    _in.color(c);
                    timeline->setFrame(f, keyTime, c.r, c.g, c.b, c.a);
                });
                break;
            }
            case SlotTwoColor: {
                auto *timeline = made.add(new (__FILE__, __LINE__) TwoColorTimeline(frameCount));
                timeline->setSlotIndex(slotIndex);
                time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
                    Color light, dark;
                    _in.color(light);
                    _in.color(dark);
                    // The dark colour is stored as 0x00RRGGBB.
                    timeline->setFrame(f, keyTime, light.r, light.g, light.b, light.a, dark.g, dark.b, dark.a);
                });
                break;
            }
            default:
                _in.refuse("a slot timeline type is unknown");
                break;
            }
            made.lastKeyAt(time);
        }
    }
    return inputOk();
}

bool BinaryReader::readBoneTimelines(Made &made) {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const int boneIndex = static_cast<int>(_in.index(_data->getBones().size()));
        for (size_t nn = _in.count(), ii = 0; ii < nn && _in.ok(); ++ii) {
            const uint8_t type = _in.byte();
            const int frameCount = static_cast<int>(_in.count(KeyBytes));
            if (!_in.ok()) {
                break;
            }
            float time = 0;
            if (type == BoneRotate) {
                auto *timeline = made.add(new (__FILE__, __LINE__) RotateTimeline(frameCount));
                timeline->setBoneIndex(boneIndex);
                time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
                    timeline->setFrame(f, keyTime, _in.floatValue());
                });
            } else if (type == BoneTranslate || type == BoneScale || type == BoneShear) {
                TranslateTimeline *timeline;
                float scale = 1;
                if (type == BoneScale) {
                    timeline = made.add(new (__FILE__, __LINE__) ScaleTimeline(frameCount));
                } else if (type == BoneShear) {
                    timeline = made.add(new (__FILE__, __LINE__) ShearTimeline(frameCount));
                } else {
                    timeline = made.add(new (__FILE__, __LINE__) TranslateTimeline(frameCount));
                    scale = _scale;
                }
                timeline->setBoneIndex(boneIndex);
                time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
                    const float x = _in.floatValue() * scale;
                    timeline->setFrame(f, keyTime, x, _in.floatValue() * scale);
                });
            } else {
                _in.refuse("a bone timeline type is unknown");
            }
            made.lastKeyAt(time);
        }
    }
    return inputOk();
}

bool BinaryReader::readConstraintTimelines(Made &made) {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const int index = static_cast<int>(_in.index(_data->getIkConstraints().size()));
        const int frameCount = static_cast<int>(_in.count(KeyBytes));
        auto *timeline = made.add(new (__FILE__, __LINE__) IkConstraintTimeline(_in.ok() ? frameCount : 0));
        timeline->setConstraintIndex(index);
        float time = 0;
        time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
            const float mix = _in.floatValue();
            const float softness = _in.floatValue() * _scale;
            const int bend = _in.sbyte();
            const bool compress = _in.boolean();
            timeline->setFrame(f, keyTime, mix, softness, bend, compress, _in.boolean());
        });
        made.lastKeyAt(time);
    }
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const int index = static_cast<int>(_in.index(_data->getTransformConstraints().size()));
        const int frameCount = static_cast<int>(_in.count(KeyBytes));
        auto *timeline = made.add(new (__FILE__, __LINE__) TransformConstraintTimeline(_in.ok() ? frameCount : 0));
        timeline->setConstraintIndex(index);
        float time = 0;
        time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
            float mixes[4];
            for (float &m : mixes) {
                m = _in.floatValue();
            }
            timeline->setFrame(static_cast<size_t>(f), keyTime, mixes[0], mixes[1], mixes[2], mixes[3]);
        });
        made.lastKeyAt(time);
    }
    return inputOk();
}

bool BinaryReader::readPathTimelines(Made &made) {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const size_t index = _in.index(_data->getPathConstraints().size());
        if (!_in.ok()) {
            break;
        }
        PathConstraintData &data = *_data->getPathConstraints()[index];
        for (size_t nn = _in.count(), ii = 0; ii < nn && _in.ok(); ++ii) {
            const uint8_t type = _in.byte();
            const int frameCount = static_cast<int>(_in.count(KeyBytes));
            if (!_in.ok()) {
                break;
            }
            float time = 0;
            if (type == PathPosition || type == PathSpacing) {
                PathConstraintPositionTimeline *timeline;
                float scale = 1;
                if (type == PathSpacing) {
                    timeline = made.add(new (__FILE__, __LINE__) PathConstraintSpacingTimeline(frameCount));
                    if (data.getSpacingMode() == SpacingMode_Length || data.getSpacingMode() == SpacingMode_Fixed) {
                        scale = _scale;
                    }
                } else {
                    timeline = made.add(new (__FILE__, __LINE__) PathConstraintPositionTimeline(frameCount));
                    if (data.getPositionMode() == PositionMode_Fixed) {
                        scale = _scale;
                    }
                }
                timeline->setConstraintIndex(static_cast<int>(index));
                time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
                    timeline->setFrame(f, keyTime, _in.floatValue() * scale);
                });
            } else if (type == PathMix) {
                auto *timeline = made.add(new (__FILE__, __LINE__) PathConstraintMixTimeline(frameCount));
                timeline->setConstraintIndex(static_cast<int>(index));
                time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
                    const float rotate = _in.floatValue();
                    timeline->setFrame(f, keyTime, rotate, _in.floatValue());
                });
            } else {
                _in.refuse("a path timeline type is unknown");
            }
            made.lastKeyAt(time);
        }
    }
    return inputOk();
}

bool BinaryReader::readDeformTimelines(Made &made) {
    Vector<float> deform;
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const size_t skinIndex = _in.index(_data->getSkins().size());
        if (!_in.ok()) {
            break;
        }
        Skin &skin = *_data->getSkins()[skinIndex];
        for (size_t nn = _in.count(), ii = 0; ii < nn && _in.ok(); ++ii) {
            const size_t slotIndex = _in.index(_data->getSlots().size());
            for (size_t nnn = _in.count(), iii = 0; iii < nnn && _in.ok(); ++iii) {
                const String attachmentName = stringRef();
                Attachment *found = _in.ok() ? skin.getAttachment(slotIndex, attachmentName) : nullptr;
                if (found == nullptr || !found->getRTTI().instanceOf(VertexAttachment::rtti)) {
                    _in.refuse("a deformed attachment is unknown");
                    break;
                }
                auto *attachment = static_cast<VertexAttachment *>(found);
                const bool weighted = attachment->getBones().size() != 0;
                const Vector<float> &setup = attachment->getVertices();
                const size_t deformLength = weighted ? setup.size() / 3 * 2 : setup.size();
                const int frameCount = static_cast<int>(_in.count(KeyBytes));
                auto *timeline = made.add(new (__FILE__, __LINE__) DeformTimeline(_in.ok() ? frameCount : 0));
                timeline->setSlotIndex(static_cast<int>(slotIndex));
                timeline->setAttachment(attachment);
                float time = 0;
                time = readCurveKeys(*timeline, frameCount, [&](int f, float keyTime) {
                    deform.clear();
                    deform.setSize(deformLength, 0);
                    const size_t count = _in.number(deformLength);
                    if (count > 0) {
                        const size_t start = _in.number(deformLength - count);
                        for (size_t v = start; v < start + count && _in.ok(); ++v) {
                            deform[v] = _in.floatValue() * _scale;
                        }
                    }
                    // Weighted meshes key offsets; the others key positions.
                    if (!weighted) {
                        for (size_t v = 0; v < deformLength; ++v) {
                            deform[v] += setup[v];
                        }
                    }
                    timeline->setFrame(f, keyTime, deform);
                });
                made.lastKeyAt(time);
            }
        }
    }
    return inputOk();
}

bool BinaryReader::readDrawOrderTimeline(Made &made) {
    const size_t keyCount = _in.count(KeyBytes);
    if (keyCount == 0 || !_in.ok()) {
        return inputOk();
    }
    auto *timeline = made.add(new (__FILE__, __LINE__) DrawOrderTimeline(static_cast<int>(keyCount)));
    const size_t slotCount = _data->getSlots().size();
    reader::DrawOrderBuilder builder;
    Vector<int> drawOrder;
    float time = 0;
    for (size_t k = 0; k < keyCount && _in.ok(); ++k) {
        time = _in.floatValue();
        builder.start(slotCount);
        const char *problem = nullptr;
        for (size_t o = _in.number(slotCount); o > 0 && _in.ok() && problem == nullptr; --o) {
            const size_t slotIndex = _in.index(slotCount);
            problem = builder.move(slotIndex, _in.varint(true));
        }
        if (problem == nullptr && _in.ok()) {
            problem = builder.finish(drawOrder);
        }
        if (problem != nullptr) {
            _in.refuse(problem);
            break;
        }
        timeline->setFrame(k, time, drawOrder);
    }
    made.lastKeyAt(time);
    return inputOk();
}

bool BinaryReader::readEventTimeline(Made &made) {
    const size_t keyCount = _in.count(KeyBytes);
    if (keyCount == 0 || !_in.ok()) {
        return inputOk();
    }
    auto *timeline = made.add(new (__FILE__, __LINE__) EventTimeline(static_cast<int>(keyCount)));
    float time = 0;
    for (size_t k = 0; k < keyCount && _in.ok(); ++k) {
        time = _in.floatValue();
        const size_t eventIndex = _in.index(_data->getEvents().size());
        if (!_in.ok()) {
            break;
        }
        EventData &data = *_data->getEvents()[eventIndex];
        auto *event = new (__FILE__, __LINE__) Event(time, data);
        timeline->setFrame(k, event);
        event->setIntValue(_in.varint(false));
        event->setFloatValue(_in.floatValue());
        event->setStringValue(_in.boolean() ? _in.string() : data.getStringValue());
        if (!data.getAudioPath().isNull()) {
            event->setVolume(_in.floatValue());
            event->setBalance(_in.floatValue());
        }
    }
    made.lastKeyAt(time);
    return inputOk();
}

} // namespace spine::binary
