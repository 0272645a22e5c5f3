#include "layers/dragonbones/JSONAnimationParser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/Tween.h"

namespace dragonBones {
namespace {

using json::Value;

constexpr float kPi = 3.1415927F;
constexpr std::size_t kMaxUint16 = UINT16_MAX;
// Deform key frames repeat a mesh's floats per frame: bound what one file may ask for.
constexpr std::size_t kMaxFrameFloats = std::size_t{1} << 24;
// Curves are sampled once per frame of their key frame: bound the frame entries of one file.
constexpr std::size_t kMaxFrameEntries = std::size_t{1} << 24;

float toRadian(float degrees) { return degrees * (kPi / 180.0F); }

// An action's "type": 0 or "play" plays, 11 or "sound" is a sound, 10, "frame" or any other
// number an event; absent, the kind of the key it came under.
ActionType typeOf(json::Reader &read, const Value &raw, ActionType fallback) {
    const auto it = raw.FindMember("type");
    if (it != raw.MemberEnd() && it->value.IsString()) {
        const std::string name(it->value.GetString(), it->value.GetStringLength());
        if (name == "play" || name == "sound" || name == "frame") {
            return name == "play" ? ActionType::Play : name == "sound" ? ActionType::Sound : ActionType::Frame;
        }
    }
    const int type = read.integer(raw, "type", static_cast<int>(fallback), INT_MIN, INT_MAX);
    return type == 0 ? ActionType::Play : type == 11 ? ActionType::Sound : ActionType::Frame;
}

// Writes one animation; every index pushed into a 16-bit array is checked first.
class AnimationWriter {
public:
    AnimationWriter(json::Reader &read, DragonBonesData &data, ArmatureData &armature, AnimationData &animation,
                    float scale, const WeightInverses &inverses)
        : _read(read), _data(data), _armature(armature), _animation(animation), _scale(scale), _inverses(inverses) {
        animation.frameOffset = static_cast<unsigned>(data.frameArray.size());
        animation.frameIntOffset = static_cast<unsigned>(data.frameIntArray.size());
        animation.frameFloatOffset = static_cast<unsigned>(data.frameFloatArray.size());
    }

    bool parse(const Value &raw) {
        // The action timeline gathers the actions of every timeline's frames: it comes last.
        return parseAnimationFrames(raw) && parseZOrder(raw) && parseBones(raw) && parseSlots(raw) && parseDeforms(raw) &&
               parseConstraints(raw) && writeActionTimeline() && !_read.failed();
    }

private:
    using FrameValues = std::function<bool(const Value &frame, std::size_t index)>;
    // Writes what follows a frame's position in its record; `last` for the timeline's last frame.
    using FrameTail = std::function<bool(const Value &frame, bool last)>;

    bool push16(std::vector<int16_t> &array, long value) {
        if (value < INT16_MIN || value > INT16_MAX) {
            return _read.fail("an animation value does not fit the 16-bit entries");
        }
        array.push_back(static_cast<int16_t>(value));
        return true;
    }

    // Starts a timeline over the frames; `tail` writes what follows each frame's position in its
    // record, `values` its values. valueOffset counts from the animation's base of its value
    // array. Null with the reader failed; null alone for an empty frame list (no timeline).
    TimelineData *addTimeline(TimelineType type, const Value &entry, const Value &frames, unsigned valueCount,
                              std::size_t valueOffset, const FrameTail &tail, const FrameValues &values) {
        if (!frames.IsArray()) {
            _read.fail("a timeline's frames are not a list");
            return nullptr;
        }
        if (frames.Empty()) {
            return nullptr;
        }
        if (valueOffset > kMaxUint16 || frames.Size() > kMaxUint16) {
            _read.fail("a timeline lies beyond the 16-bit offsets");
            return nullptr;
        }
        auto &timelines = _data.timelineArray;
        const std::size_t offset = timelines.size();
        const float speed = std::clamp(_read.number(entry, "scale", 1.0F), 0.0F, 655.0F);
        const float start = std::clamp(_read.number(entry, "offset", 0.0F), 0.0F, 655.0F);
        timelines.insert(timelines.end(), {static_cast<uint16_t>(std::lround(speed * 100.0F)),
                                           static_cast<uint16_t>(std::lround(start * 100.0F)),
                                           static_cast<uint16_t>(frames.Size()), static_cast<uint16_t>(valueCount),
                                           static_cast<uint16_t>(valueOffset)});
        long position = 0;
        std::size_t index = 0;
        for (const Value &frame : frames.GetArray()) {
            if (!frame.IsObject()) {
                _read.fail("a key frame is not an object");
                return nullptr;
            }
            const std::size_t record = _data.frameArray.size() - _animation.frameOffset;
            if (record > kMaxUint16) {
                _read.fail("an animation's key frames lie beyond the 16-bit offsets");
                return nullptr;
            }
            timelines.push_back(static_cast<uint16_t>(record));
            _frameDuration = _read.integer(frame, "duration", 1, 0, INT16_MAX);
            _framePosition = static_cast<int>(std::min<long>(position, INT16_MAX));
            const bool last = index + 1 == frames.Size();
            if (!push16(_data.frameArray, position) || !tail(frame, last) || !values(frame, index++) ||
                (_actionOwner.collect && !collectFrameActions(frame, _actionOwner.bone, _actionOwner.slot))) {
                return nullptr;
            }
            position += _frameDuration;
        }
        if (_read.failed()) {
            return nullptr;
        }
        auto *timeline = BaseObject::borrowObject<TimelineData>();
        timeline->type = type;
        timeline->offset = static_cast<unsigned>(offset);
        return timeline;
    }

    // The tween of a frame: its curve (sampled once per frame of its span and once more), else its
    // tweenEasing number (absent, null or "NaN": none). The last frame keeps its tween: it spans
    // the rest of the animation, toward key frame 0, while the animation loops.
    bool writeTween(const Value &frame, bool last) {
        auto &frames = _data.frameArray;
        const int span = last ? std::max(static_cast<int>(_animation.frameCount) - _framePosition, 0) : _frameDuration;
        if (const Value *curve = _read.array(frame, "curve")) {
            std::vector<float> points;
            for (const Value &item : curve->GetArray()) {
                float value = 0.0F;
                if (!_read.number(item, value)) {
                    return false;
                }
                points.push_back(value);
            }
            if (points.size() < 4 || (points.size() - 4) % 6 != 0) {
                return _read.fail("a curve holds neither 4 nor 4 + 6k numbers");
            }
            const int samples = span + 1;
            if (frames.size() + static_cast<std::size_t>(samples) + 2 > kMaxFrameEntries) {
                return _read.fail("curves hold more samples than allowed");
            }
            frames.push_back(static_cast<int16_t>(TweenType::Curve));
            frames.push_back(static_cast<int16_t>(samples));
            for (int k = 0; k < samples; ++k) {
                const float y = sampleCurve(points, static_cast<float>(k + 1) / static_cast<float>(samples + 1));
                frames.push_back(static_cast<int16_t>(std::lround(std::clamp(y, -3.2767F, 3.2767F) * 10000.0F)));
            }
            return true;
        }
        float value = _read.number(frame, "tweenEasing", NAN);
        if (std::isnan(value)) {
            frames.push_back(static_cast<int16_t>(TweenType::None));
            return !_read.failed();
        }
        value = std::clamp(value, -1.0F, 2.0F);
        TweenType type = TweenType::Line;
        float strength = 0.0F;
        if (value < 0.0F) {
            type = TweenType::QuadIn;
            strength = -value;
        } else if (value > 1.0F) {
            type = TweenType::QuadInOut;
            strength = value - 1.0F;
        } else if (value > 0.0F) {
            type = TweenType::QuadOut;
            strength = value;
        }
        frames.push_back(static_cast<int16_t>(type));
        if (type != TweenType::Line) {
            frames.push_back(static_cast<int16_t>(std::lround(strength * 100.0F)));
        }
        return true;
    }

    // Two floats per key frame from an object member of each frame (or the frame itself).
    TimelineData *addFloatPairs(TimelineType type, const Value &entry, const char *framesKey, float fallback,
                                const std::function<bool(const Value &, float &, float &)> &read) {
        const Value *frames = _read.array(entry, framesKey);
        if (frames == nullptr) {
            return nullptr;
        }
        const std::size_t offset = _data.frameFloatArray.size() - _animation.frameFloatOffset;
        return addTimeline(type, entry, *frames, 2, offset, [&](const Value &f, bool last) { return writeTween(f, last); },
                           [&](const Value &f, std::size_t) {
                               float x = fallback, y = fallback;
                               if (!read(f, x, y)) {
                                   return false;
                               }
                               _data.frameFloatArray.insert(_data.frameFloatArray.end(), {x, y});
                               return true;
                           });
    }

    bool addTo(std::map<std::string, std::vector<TimelineData *>> &map, const std::string &name, TimelineData *timeline) {
        if (timeline == nullptr) {
            return !_read.failed();
        }
        map[name].push_back(timeline);
        return true;
    }

    bool parseBones(const Value &raw) {
        const Value *list = _read.array(raw, "bone");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &entry : list->GetArray()) {
            const std::string name = entry.IsObject() ? _read.string(entry, "name") : std::string();
            BoneData *bone = _armature.getBone(name);
            if (bone == nullptr) {
                continue; // exporters keep timelines of bones since removed
            }
            // A bone frame's actions name the bone, and play in the child armature of the slot
            // named like it.
            const ActionOwner owner(*this, bone, _armature.getSlot(name));
            TimelineData *translate =
                addFloatPairs(TimelineType::BoneTranslate, entry, "translateFrame", 0.0F, [&](const Value &f, float &x, float &y) {
                    x = _read.number(f, "x", 0.0F) * _scale;
                    y = _read.number(f, "y", 0.0F) * _scale;
                    return !_read.failed();
                });
            if (!addTo(_animation.boneTimelines, name, translate) || !parseRotate(entry, name)) {
                return false;
            }
            TimelineData *scale =
                addFloatPairs(TimelineType::BoneScale, entry, "scaleFrame", 1.0F, [&](const Value &f, float &x, float &y) {
                    x = _read.number(f, "x", 1.0F);
                    y = _read.number(f, "y", 1.0F);
                    return !_read.failed();
                });
            if (!addTo(_animation.boneTimelines, name, scale) || !parseBoneAll(entry, name)) {
                return false;
            }
        }
        return !_read.failed();
    }

    // Rotations are stored unwound: each key frame's value is the previous one plus the turn the
    // previous frame's tween makes (the shortest one, or `turns` extra turns: positive clockwise
    // on screen, negative counter-clockwise).
    class Unwinder {
    public:
        void next(float rotation, float skew, float &r, float &k) {
            if (_first) {
                r = Transform::normalizeRadian(rotation);
                k = Transform::normalizeRadian(skew);
                _first = false;
            } else {
                float turn = Transform::normalizeRadian(rotation - _rawRotation);
                if (_turns > 0) {
                    turn += (turn <= 0.0F ? 2.0F * kPi : 0.0F) + static_cast<float>(_turns - 1) * 2.0F * kPi;
                } else if (_turns < 0) {
                    turn -= (turn >= 0.0F ? 2.0F * kPi : 0.0F) - static_cast<float>(_turns + 1) * 2.0F * kPi;
                }
                r = _rotation + turn;
                k = _skew + Transform::normalizeRadian(skew - _rawSkew);
            }
            _rawRotation = rotation;
            _rawSkew = skew;
            _rotation = r;
            _skew = k;
        }
        void setTurns(int turns) { _turns = turns; }

    private:
        bool _first{true};
        float _rotation{0.0F}, _skew{0.0F}, _rawRotation{0.0F}, _rawSkew{0.0F};
        int _turns{0};
    };

    bool parseRotate(const Value &entry, const std::string &name) {
        Unwinder unwinder;
        TimelineData *rotate =
            addFloatPairs(TimelineType::BoneRotate, entry, "rotateFrame", 0.0F, [&](const Value &f, float &r, float &k) {
                unwinder.next(toRadian(_read.number(f, "rotate", 0.0F)), toRadian(_read.number(f, "skew", 0.0F)), r, k);
                unwinder.setTurns(_read.integer(f, "clockwise", 0, -100, 100));
                return !_read.failed();
            });
        return addTo(_animation.boneTimelines, name, rotate);
    }

    // The older exports' "frame" list: the whole transform per key frame (x, y, rotation = skY,
    // skew = skX - skY, scale x, y), `tweenRotate` giving the turns as `clockwise` does.
    bool parseBoneAll(const Value &entry, const std::string &name) {
        const Value *frames = _read.array(entry, "frame");
        if (frames == nullptr) {
            return !_read.failed();
        }
        Unwinder unwinder;
        const std::size_t offset = _data.frameFloatArray.size() - _animation.frameFloatOffset;
        TimelineData *all = addTimeline(
            TimelineType::BoneAll, entry, *frames, 6, offset, [&](const Value &f, bool last) { return writeTween(f, last); },
            [&](const Value &f, std::size_t) {
                static const Value none(rapidjson::kObjectType);
                const Value *transform = _read.object(f, "transform");
                const Value &t = transform != nullptr ? *transform : none;
                const float skewX = toRadian(_read.number(t, "skX", 0.0F));
                const float skewY = toRadian(_read.number(t, "skY", 0.0F));
                float rotation = 0.0F, skew = 0.0F;
                unwinder.next(skewY, skewX - skewY, rotation, skew);
                unwinder.setTurns(_read.integer(f, "tweenRotate", 0, -100, 100));
                _data.frameFloatArray.insert(_data.frameFloatArray.end(),
                                             {_read.number(t, "x", 0.0F) * _scale, _read.number(t, "y", 0.0F) * _scale,
                                              rotation, skew, _read.number(t, "scX", 1.0F), _read.number(t, "scY", 1.0F)});
                return !_read.failed();
            });
        return addTo(_animation.boneTimelines, name, all);
    }

    // Int values per key frame into frameIntArray.
    TimelineData *addIntFrames(TimelineType type, const Value &entry, const Value &frames, unsigned count,
                               const std::function<bool(const Value &)> &values) {
        const std::size_t offset = _data.frameIntArray.size() - _animation.frameIntOffset;
        return addTimeline(
            type, entry, frames, count, offset, [&](const Value &f, bool last) { return writeTween(f, last); },
            [&](const Value &f, std::size_t) { return values(f); });
    }

    // "displayFrame" and "colorFrame", or the older exports' "frame" list feeding both.
    bool parseSlots(const Value &raw) {
        const Value *list = _read.array(raw, "slot");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &entry : list->GetArray()) {
            const std::string name = entry.IsObject() ? _read.string(entry, "name") : std::string();
            if (_armature.getSlot(name) == nullptr) {
                continue; // exporters keep timelines of slots since removed
            }
            SlotData *slot = _armature.getSlot(name);
            const Value *both = _read.array(entry, "frame");
            const struct {
                const char *key;
                const char *valueKey;
            } displays[] = {{"displayFrame", "value"}, {"frame", "displayIndex"}};
            for (const auto &display : displays) {
                const Value *frames = _read.array(entry, display.key);
                if (frames == nullptr) {
                    continue;
                }
                // A display frame's actions name the slot and play in its child armature.
                const ActionOwner owner(*this, slot->parent, slot);
                TimelineData *timeline = addTimeline(
                    TimelineType::SlotDisplay, entry, *frames, 0, 0,
                    [&](const Value &f, bool) { return push16(_data.frameArray, _read.integer(f, display.valueKey, 0, -1, INT16_MAX)); },
                    [](const Value &, std::size_t) { return true; });
                if (!addTo(_animation.slotTimelines, name, timeline)) {
                    return false;
                }
            }
            for (const Value *frames : {_read.array(entry, "colorFrame"), both}) {
                if (frames == nullptr) {
                    continue;
                }
                TimelineData *color = addIntFrames(TimelineType::SlotColor, entry, *frames, 1, [&](const Value &f) {
                    return pushColor(f);
                });
                if (!addTo(_animation.slotTimelines, name, color)) {
                    return false;
                }
            }
        }
        return !_read.failed();
    }

    // The key frame's value is the offset of its 8 colour entries in the integer array, where a
    // binary export without a colour block keeps them too.
    bool pushColor(const Value &frame) {
        auto &ints = _data.intArray;
        if (ints.size() + 8 > kMaxUint16) {
            return _read.fail("colours lie beyond the 16-bit offsets");
        }
        _data.frameIntArray.push_back(static_cast<int16_t>(static_cast<uint16_t>(ints.size())));
        static const Value empty(rapidjson::kObjectType);
        const Value *color = _read.object(frame, "color");
        const Value &from = color != nullptr ? *color : empty;
        for (const char *key : {"aM", "rM", "gM", "bM"}) {
            ints.push_back(static_cast<int16_t>(std::lround(std::clamp(_read.number(from, key, 100.0F), 0.0F, 100.0F))));
        }
        for (const char *key : {"aO", "rO", "gO", "bO"}) {
            ints.push_back(static_cast<int16_t>(std::lround(std::clamp(_read.number(from, key, 0.0F), -255.0F, 255.0F))));
        }
        return !_read.failed();
    }

    bool parseDeforms(const Value &raw) {
        const Value *list = _read.array(raw, "ffd");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &entry : list->GetArray()) {
            if (!entry.IsObject()) {
                return _read.fail("a deform timeline is not an object");
            }
            const std::string slotName = _read.string(entry, "slot");
            std::string skinName = _read.string(entry, "skin");
            if (skinName.empty() && _armature.defaultSkin != nullptr) {
                skinName = _armature.defaultSkin->name;
            }
            const MeshDisplayData *mesh = _armature.getMesh(skinName, slotName, _read.string(entry, "name"));
            const Value *frames = _read.array(entry, "frame");
            if (_read.failed()) {
                return false;
            }
            if (mesh == nullptr || mesh->vertices.data != &_data || frames == nullptr || frames->Empty()) {
                continue; // a mesh since removed, or nothing to key
            }
            const VerticesData &vertices = mesh->vertices;
            const int vertexCount = _data.intArray[vertices.offset + IntEntry::MeshVertexCount];
            const std::size_t count = vertices.weight != nullptr ? vertices.weight->count * 2 : static_cast<std::size_t>(vertexCount) * 2;
            const std::size_t floatOffset = _data.frameFloatArray.size() - _animation.frameFloatOffset;
            if (_data.frameFloatArray.size() + count * frames->Size() > kMaxFrameFloats || count > static_cast<std::size_t>(INT16_MAX)) {
                return _read.fail("deform key frames hold more floats than allowed");
            }
            // Every float is keyed: the record names none unkeyed.
            const std::size_t record = _data.frameIntArray.size() - _animation.frameIntOffset;
            if (record > kMaxUint16 || floatOffset > kMaxUint16 || vertices.offset > kMaxUint16) {
                return _read.fail("a deform timeline lies beyond the 16-bit offsets");
            }
            for (const std::size_t entry16 : {static_cast<std::size_t>(vertices.offset), count, count, std::size_t{0}, floatOffset}) {
                _data.frameIntArray.push_back(static_cast<int16_t>(static_cast<uint16_t>(entry16)));
            }
            TimelineData *deform = addTimeline(
                TimelineType::SlotDeform, entry, *frames, static_cast<unsigned>(record), floatOffset,
                [&](const Value &f, bool last) { return writeTween(f, last); },
                [&](const Value &f, std::size_t) { return pushDeform(f, vertices, static_cast<std::size_t>(vertexCount), count); });
            if (!addTo(_animation.slotTimelines, slotName, deform)) {
                return false;
            }
        }
        return !_read.failed();
    }

    // Deltas in the file are per vertex, starting at float `offset`; a weighted mesh takes each
    // vertex's delta in every one of its bones' setup spaces.
    bool pushDeform(const Value &frame, const VerticesData &vertices, std::size_t vertexCount, std::size_t count) {
        std::vector<float> perVertex(vertexCount * 2, 0.0F);
        const int offset = _read.integer(frame, "offset", 0, 0, INT_MAX);
        if (const Value *deltas = _read.array(frame, "vertices")) {
            if (static_cast<std::size_t>(offset) + deltas->Size() > perVertex.size()) {
                return _read.fail("deform deltas run past the mesh's vertices");
            }
            std::size_t i = static_cast<std::size_t>(offset);
            for (const Value &item : deltas->GetArray()) {
                if (!_read.number(item, perVertex[i++])) {
                    return false;
                }
                perVertex[i - 1] *= _scale;
            }
        }
        auto &out = _data.frameFloatArray;
        if (vertices.weight == nullptr) {
            out.insert(out.end(), perVertex.begin(), perVertex.end());
            return true;
        }
        const auto found = _inverses.find(vertices.weight);
        const std::vector<Matrix> *inverses = found != _inverses.end() ? &found->second : nullptr;
        const auto &ints = _data.intArray;
        std::size_t at = vertices.weight->offset + IntEntry::WeightBoneIndices + static_cast<std::size_t>(ints[vertices.weight->offset]);
        std::size_t written = 0;
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const int n = ints[at++];
            for (int j = 0; j < n; ++j) {
                const std::size_t local = static_cast<std::size_t>(ints[at++]);
                const Matrix *m = inverses != nullptr && local < inverses->size() ? &(*inverses)[local] : nullptr;
                const float dx = perVertex[v * 2], dy = perVertex[v * 2 + 1];
                out.push_back(m != nullptr ? m->a * dx + m->c * dy : dx);
                out.push_back(m != nullptr ? m->b * dx + m->d * dy : dy);
                written += 2;
            }
        }
        return written == count || _read.fail("a weighted mesh's records disagree with its pair count");
    }

    bool parseConstraints(const Value &raw) {
        const Value *list = _read.array(raw, "ik");
        if (list == nullptr) {
            return !_read.failed();
        }
        for (const Value &entry : list->GetArray()) {
            const std::string name = entry.IsObject() ? _read.string(entry, "name") : std::string();
            const bool known = std::any_of(_armature.constraints.begin(), _armature.constraints.end(),
                                           [&](const IKConstraintData *c) { return c->name == name; });
            const Value *frames = entry.IsObject() ? _read.array(entry, "frame") : nullptr;
            if (_read.failed()) {
                return false;
            }
            if (!known || frames == nullptr) {
                continue; // a constraint since removed, or nothing to key
            }
            TimelineData *ik = addIntFrames(TimelineType::IKConstraint, entry, *frames, 2, [&](const Value &f) {
                _data.frameIntArray.push_back(_read.boolean(f, "bendPositive", true) ? 1 : 0);
                const float weight = std::clamp(_read.number(f, "weight", 1.0F), 0.0F, 1.0F);
                _data.frameIntArray.push_back(static_cast<int16_t>(std::lround(weight * 100.0F)));
                return !_read.failed();
            });
            if (!addTo(_animation.constraintTimelines, name, ik)) {
                return false;
            }
        }
        return !_read.failed();
    }

    struct Owners {
        bool collect{false};
        BoneData *bone{nullptr};
        SlotData *slot{nullptr};
    };
    // While one lives, the key frames its timeline reads give their actions these owners.
    struct ActionOwner {
        ActionOwner(AnimationWriter &writer, BoneData *bone, SlotData *slot) : _writer(writer), _saved(writer._actionOwner) {
            writer._actionOwner = {true, bone, slot};
        }
        ~ActionOwner() { _writer._actionOwner = _saved; }
        ActionOwner(const ActionOwner &) = delete;
        ActionOwner &operator=(const ActionOwner &) = delete;

    private:
        AnimationWriter &_writer;
        Owners _saved;
    };

    // The actions of one key frame, from every key an export may use: "action" (plays), "event"
    // and "events", "sound", and "actions" (play unless typed), each a name or a list. They join
    // the armature's actions and the action timeline's frame at the key frame's position.
    bool collectFrameActions(const Value &frame, BoneData *bone, SlotData *slot) {
        const struct {
            const char *key;
            ActionType type;
        } keys[] = {{"action", ActionType::Play},
                    {"event", ActionType::Frame},
                    {"events", ActionType::Frame},
                    {"sound", ActionType::Sound},
                    {"actions", ActionType::Play}};
        for (const auto &key : keys) {
            const auto it = frame.FindMember(key.key);
            if (it == frame.MemberEnd() || it->value.IsNull()) {
                continue;
            }
            const Value &value = it->value;
            const auto add = [&](const Value &item) {
                ActionData *action = item.IsObject() ? parseActionData(_read, item, _armature, key.type, bone, slot)
                                                     : namedAction(item, key.type, bone, slot);
                if (action == nullptr) {
                    return false;
                }
                if (_armature.actions.size() > static_cast<std::size_t>(INT16_MAX)) {
                    action->returnToPool();
                    return _read.fail("an armature holds more frame actions than 16-bit indices reach");
                }
                _actionFrames[_framePosition].push_back(static_cast<int16_t>(_armature.addFrameAction(action)));
                return true;
            };
            if (value.IsArray()) {
                for (const Value &item : value.GetArray()) {
                    if (!add(item)) {
                        return false;
                    }
                }
            } else if (!add(value)) {
                return false;
            }
        }
        return !_read.failed();
    }

    // An action given by its name alone (any value but an object, in its string form).
    ActionData *namedAction(const Value &item, ActionType type, BoneData *bone, SlotData *slot) {
        auto *action = BaseObject::borrowObject<ActionData>();
        action->type = type;
        action->name = json::textOf(item);
        action->bone = bone;
        action->slot = slot;
        return action;
    }

    // The animation's own key frames carry actions only; their positions are the animation's.
    bool parseAnimationFrames(const Value &raw) {
        const Value *frames = _read.array(raw, "frame");
        if (frames == nullptr) {
            return !_read.failed();
        }
        long position = 0;
        for (const Value &frame : frames->GetArray()) {
            if (!frame.IsObject()) {
                return _read.fail("a key frame is not an object");
            }
            _framePosition = static_cast<int>(std::min<long>(position, INT16_MAX));
            if (!collectFrameActions(frame, nullptr, nullptr)) {
                return false;
            }
            position += _read.integer(frame, "duration", 1, 0, INT16_MAX);
        }
        return !_read.failed();
    }

    // One key frame per position holding actions (and one at 0): [position, count, indices].
    bool writeActionTimeline() {
        if (_actionFrames.empty()) {
            return true;
        }
        _actionFrames.try_emplace(0);
        auto &timelines = _data.timelineArray;
        const std::size_t offset = timelines.size();
        if (_actionFrames.size() > kMaxUint16) {
            return _read.fail("a timeline lies beyond the 16-bit offsets");
        }
        timelines.insert(timelines.end(), {100, 0, static_cast<uint16_t>(_actionFrames.size()), 0, 0});
        for (const auto &[position, indices] : _actionFrames) {
            const std::size_t record = _data.frameArray.size() - _animation.frameOffset;
            if (record > kMaxUint16) {
                return _read.fail("an animation's key frames lie beyond the 16-bit offsets");
            }
            timelines.push_back(static_cast<uint16_t>(record));
            if (!push16(_data.frameArray, position) || !push16(_data.frameArray, static_cast<long>(indices.size()))) {
                return false;
            }
            _data.frameArray.insert(_data.frameArray.end(), indices.begin(), indices.end());
        }
        _animation.actionTimeline = BaseObject::borrowObject<TimelineData>();
        _animation.actionTimeline->type = TimelineType::Action;
        _animation.actionTimeline->offset = static_cast<unsigned>(offset);
        return true;
    }

    // The file moves slots by (setup index, offset) pairs; the frame lists, per place in draw
    // order, the setup index of the slot drawn there. The slots no pair moves keep their relative
    // order in the places left.
    bool parseZOrder(const Value &raw) {
        const Value *zOrder = _read.object(raw, "zOrder");
        const Value *frames = zOrder != nullptr ? _read.array(*zOrder, "frame") : nullptr;
        if (frames == nullptr) {
            return !_read.failed();
        }
        static const Value none(rapidjson::kObjectType);
        const int slotCount = static_cast<int>(_armature.sortedSlots.size());
        _animation.zOrderTimeline = addTimeline(
            TimelineType::ZOrder, none, *frames, 0, 0,
            [&](const Value &f, bool) {
                const Value *pairs = _read.array(f, "zOrder");
                if (pairs == nullptr || pairs->Empty()) {
                    return push16(_data.frameArray, 0);
                }
                if (pairs->Size() % 2 != 0 || pairs->Size() / 2 > static_cast<rapidjson::SizeType>(slotCount)) {
                    return _read.fail("a z-order frame holds an odd count or more pairs than slots");
                }
                std::vector<int> order(static_cast<std::size_t>(slotCount), -1);
                std::vector<bool> moved(static_cast<std::size_t>(slotCount), false);
                std::vector<int> unchanged;
                int original = 0;
                for (rapidjson::SizeType i = 0; i < pairs->Size(); i += 2) {
                    int slot = 0, offset = 0;
                    if (!_read.integer((*pairs)[i], 0, slotCount - 1, slot) ||
                        !_read.integer((*pairs)[i + 1], -slotCount, slotCount, offset)) {
                        return false;
                    }
                    const int target = slot + offset;
                    if (target < 0 || target >= slotCount || moved[static_cast<std::size_t>(slot)] ||
                        order[static_cast<std::size_t>(target)] >= 0) {
                        return _read.fail("a z-order frame moves a slot twice, off the list, or onto another");
                    }
                    moved[static_cast<std::size_t>(slot)] = true;
                    if (slot < original) {
                        continue; // listed out of order: it keeps its place among the unchanged
                    }
                    while (original < slot) {
                        unchanged.push_back(original++);
                    }
                    order[static_cast<std::size_t>(target)] = original++;
                }
                while (original < slotCount) {
                    unchanged.push_back(original++);
                }
                for (int i = slotCount - 1; i >= 0; --i) {
                    if (order[static_cast<std::size_t>(i)] < 0) {
                        order[static_cast<std::size_t>(i)] = unchanged.back();
                        unchanged.pop_back();
                    }
                }
                if (!push16(_data.frameArray, slotCount)) {
                    return false;
                }
                _data.frameArray.insert(_data.frameArray.end(), order.begin(), order.end());
                return true;
            },
            [](const Value &, std::size_t) { return true; });
        return !_read.failed();
    }

    json::Reader &_read;
    DragonBonesData &_data;
    ArmatureData &_armature;
    AnimationData &_animation;
    float _scale;
    const WeightInverses &_inverses;
    int _frameDuration{0};
    int _framePosition{0}; // of the key frame being written
    Owners _actionOwner; // of the actions of the frames being written
    std::map<int, std::vector<int16_t>> _actionFrames; // position -> indices into the armature's actions
};

} // namespace

ActionData *parseActionData(json::Reader &read, const json::Value &raw, const ArmatureData &armature, ActionType type,
                            BoneData *bone, SlotData *slot) {
    if (!raw.IsObject()) {
        read.fail("an action is not an object");
        return nullptr;
    }
    auto *action = BaseObject::borrowObject<ActionData>();
    const std::string play = read.string(raw, "gotoAndPlay");
    if (!play.empty()) {
        action->type = ActionType::Play;
        action->name = play;
    } else {
        action->type = typeOf(read, raw, type);
        action->name = read.string(raw, "name");
    }
    action->bone = raw.HasMember("bone") ? armature.getBone(read.string(raw, "bone")) : bone;
    action->slot = raw.HasMember("slot") ? armature.getSlot(read.string(raw, "slot")) : slot;
    if (const Value *ints = read.array(raw, "ints")) {
        for (const Value &item : ints->GetArray()) {
            read.integer(item, INT_MIN, INT_MAX, action->ints.emplace_back());
        }
    }
    if (const Value *floats = read.array(raw, "floats")) {
        for (const Value &item : floats->GetArray()) {
            read.number(item, action->floats.emplace_back());
        }
    }
    if (const Value *strings = read.array(raw, "strings")) {
        for (const Value &item : strings->GetArray()) {
            if (!item.IsString()) {
                read.fail("an action string is not a string");
                break;
            }
            action->strings.emplace_back(item.GetString(), item.GetStringLength());
        }
    }
    if (read.failed()) {
        action->returnToPool();
        return nullptr;
    }
    return action;
}

bool parseAnimationTimelines(json::Reader &read, const json::Value &raw, DragonBonesData &data, ArmatureData &armature,
                             AnimationData &animation, float scale, const WeightInverses &inverses) {
    return AnimationWriter(read, data, armature, animation, scale, inverses).parse(raw);
}

} // namespace dragonBones
