#include "SkelWriter.h"

#include <cmath>
#include <cstring>
#include <string>

#include "spine/BoneData.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/ConstraintData.h"
#include "spine/EventData.h"
#include "spine/Event.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"

namespace spine::test {

void putVarint(std::vector<uint8_t> &out, int32_t value, bool optimizePositive) {
    auto v = static_cast<uint32_t>(value);
    if (!optimizePositive) {
        v = (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31);
    }
    do {
        uint8_t b = v & 0x7f;
        v >>= 7;
        if (v != 0) {
            b |= 0x80;
        }
        out.push_back(b);
    } while (v != 0);
}

void putString(std::vector<uint8_t> &out, const char *text) {
    if (text == nullptr) {
        putVarint(out, 0);
        return;
    }
    const size_t n = std::strlen(text);
    putVarint(out, static_cast<int32_t>(n + 1));
    out.insert(out.end(), text, text + n);
}

void putInt(std::vector<uint8_t> &out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void putFloat(std::vector<uint8_t> &out, float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putInt(out, bits);
}

namespace {

int32_t rgba(const Color &c) {
    auto channel = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)) & 0xff; };
    return static_cast<int32_t>(channel(c.r) << 24 | channel(c.g) << 16 | channel(c.b) << 8 | channel(c.a));
}

class Writer {
public:
    Writer(SkeletonData &data, bool nonessential, const rapidjson::Value *animations)
        : _data(data), _nonessential(nonessential), _animations(animations) {}

    std::vector<uint8_t> write() {
        std::vector<uint8_t> head;
        putString(head, _data.getHash().buffer());
        putString(head, _data.getVersion().buffer());
        putFloat(head, _data.getX());
        putFloat(head, _data.getY());
        putFloat(head, _data.getWidth());
        putFloat(head, _data.getHeight());
        head.push_back(_nonessential ? 1 : 0);
        if (_nonessential) {
            putFloat(head, _data.getFps());
            putString(head, _data.getImagesPath().buffer());
            putString(head, _data.getAudioPath().buffer());
        }
        writeBody();
        putVarint(head, static_cast<int32_t>(_strings.size()));
        for (const std::string &s : _strings) {
            putString(head, s.c_str());
        }
        head.insert(head.end(), _out.begin(), _out.end());
        return head;
    }

private:
    void ref(const String &s) {
        if (s.isNull()) {
            putVarint(_out, 0);
            return;
        }
        for (size_t i = 0; i < _strings.size(); ++i) {
            if (_strings[i] == s.buffer()) {
                putVarint(_out, static_cast<int32_t>(i + 1));
                return;
            }
        }
        _strings.emplace_back(s.buffer(), s.length());
        putVarint(_out, static_cast<int32_t>(_strings.size()));
    }
    void varint(size_t v) { putVarint(_out, static_cast<int32_t>(v)); }
    void f(float v) { putFloat(_out, v); }
    void b(bool v) { _out.push_back(v ? 1 : 0); }
    void bones(Vector<BoneData *> &list) {
        varint(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            varint(static_cast<size_t>(list[i]->getIndex()));
        }
    }
    template <typename T>
    void indices(Vector<ConstraintData *> &constraints, Vector<T *> &all) {
        std::vector<size_t> found;
        for (size_t i = 0; i < constraints.size(); ++i) {
            for (size_t j = 0; j < all.size(); ++j) {
                if (all[j] == constraints[i]) {
                    found.push_back(j);
                }
            }
        }
        varint(found.size());
        for (size_t j : found) {
            varint(j);
        }
    }

    void writeBody() {
        Vector<BoneData *> &allBones = _data.getBones();
        varint(allBones.size());
        for (size_t i = 0; i < allBones.size(); ++i) {
            BoneData &bone = *allBones[i];
            putString(_out, bone.getName().buffer());
            if (i > 0) {
                varint(static_cast<size_t>(bone.getParent()->getIndex()));
            }
            f(bone.getRotation());
            f(bone.getX());
            f(bone.getY());
            f(bone.getScaleX());
            f(bone.getScaleY());
            f(bone.getShearX());
            f(bone.getShearY());
            f(bone.getLength());
            varint(static_cast<size_t>(bone.getTransformMode()));
            b(bone.isSkinRequired());
            if (_nonessential) {
                putInt(_out, -1);
            }
        }
        Vector<SlotData *> &slots = _data.getSlots();
        varint(slots.size());
        for (size_t i = 0; i < slots.size(); ++i) {
            SlotData &slot = *slots[i];
            putString(_out, slot.getName().buffer());
            varint(static_cast<size_t>(slot.getBoneData().getIndex()));
            putInt(_out, rgba(slot.getColor()));
            putInt(_out, slot.hasDarkColor() ? static_cast<int32_t>(static_cast<uint32_t>(rgba(slot.getDarkColor())) >> 8)
                                              : -1);
            ref(slot.getAttachmentName());
            varint(static_cast<size_t>(slot.getBlendMode()));
        }
        Vector<IkConstraintData *> &ik = _data.getIkConstraints();
        varint(ik.size());
        for (size_t i = 0; i < ik.size(); ++i) {
            IkConstraintData &c = *ik[i];
            putString(_out, c.getName().buffer());
            varint(c.getOrder());
            b(c.isSkinRequired());
            bones(c.getBones());
            varint(static_cast<size_t>(c.getTarget()->getIndex()));
            f(c.getMix());
            f(c.getSoftness());
            _out.push_back(static_cast<uint8_t>(static_cast<int8_t>(c.getBendDirection())));
            b(c.getCompress());
            b(c.getStretch());
            b(c.getUniform());
        }
        Vector<TransformConstraintData *> &transform = _data.getTransformConstraints();
        varint(transform.size());
        for (size_t i = 0; i < transform.size(); ++i) {
            TransformConstraintData &c = *transform[i];
            putString(_out, c.getName().buffer());
            varint(c.getOrder());
            b(c.isSkinRequired());
            bones(c.getBones());
            varint(static_cast<size_t>(c.getTarget()->getIndex()));
            b(c.isLocal());
            b(c.isRelative());
            for (float v : {c.getOffsetRotation(), c.getOffsetX(), c.getOffsetY(), c.getOffsetScaleX(),
                            c.getOffsetScaleY(), c.getOffsetShearY(), c.getRotateMix(), c.getTranslateMix(),
                            c.getScaleMix(), c.getShearMix()}) {
                f(v);
            }
        }
        Vector<PathConstraintData *> &path = _data.getPathConstraints();
        varint(path.size());
        for (size_t i = 0; i < path.size(); ++i) {
            PathConstraintData &c = *path[i];
            putString(_out, c.getName().buffer());
            varint(c.getOrder());
            b(c.isSkinRequired());
            bones(c.getBones());
            varint(static_cast<size_t>(c.getTarget()->getIndex()));
            varint(static_cast<size_t>(c.getPositionMode()));
            varint(static_cast<size_t>(c.getSpacingMode()));
            varint(static_cast<size_t>(c.getRotateMode()));
            for (float v : {c.getOffsetRotation(), c.getPosition(), c.getSpacing(), c.getRotateMix(),
                            c.getTranslateMix()}) {
                f(v);
            }
        }
        Skin *defaultSkin = _data.getDefaultSkin();
        if (defaultSkin == nullptr) {
            varint(0);
        } else {
            writeSkinAttachments(*defaultSkin);
        }
        Vector<Skin *> &skins = _data.getSkins();
        varint(skins.size() - (defaultSkin != nullptr ? 1 : 0));
        for (size_t i = 0; i < skins.size(); ++i) {
            Skin &skin = *skins[i];
            if (&skin == defaultSkin) {
                continue;
            }
            ref(skin.getName());
            bones(skin.getBones());
            indices(skin.getConstraints(), _data.getIkConstraints());
            indices(skin.getConstraints(), _data.getTransformConstraints());
            indices(skin.getConstraints(), _data.getPathConstraints());
            writeSkinAttachments(skin);
        }
        Vector<EventData *> &events = _data.getEvents();
        varint(events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EventData &e = *events[i];
            ref(e.getName());
            putVarint(_out, e.getIntValue(), false);
            f(e.getFloatValue());
            putString(_out, e.getStringValue().buffer());
            putString(_out, e.getAudioPath().buffer());
            if (!e.getAudioPath().isNull()) {
                f(e.getVolume());
                f(e.getBalance());
            }
        }
        writeAnimations();
    }

    // --- Animations, from the JSON (keys with "time" and "curve" as the JSON reader reads them).
    using Json = rapidjson::Value;
    static float num(const Json &m, const char *key, float fallback) {
        return m.HasMember(key) && m[key].IsNumber() ? m[key].GetFloat() : fallback;
    }
    static int32_t hexColor(const Json &m, const char *key, bool hasAlpha) {
        if (!m.HasMember(key)) {
            return -1;
        }
        const auto v = static_cast<uint32_t>(std::stoul(m[key].GetString(), nullptr, 16));
        return static_cast<int32_t>(hasAlpha ? v : v & 0xffffff);
    }
    template <typename T>
    static size_t indexOf(Vector<T *> &items, const char *name) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->getName() == String(name)) {
                return i;
            }
        }
        return 0;
    }
    void curve(const Json &key, bool last) {
        if (last) {
            return;
        }
        if (!key.HasMember("curve")) {
            _out.push_back(0);
        } else if (key["curve"].IsString()) {
            _out.push_back(1);
        } else {
            _out.push_back(2);
            f(key["curve"].GetFloat());
            f(num(key, "c2", 0));
            f(num(key, "c3", 1));
            f(num(key, "c4", 1));
        }
    }
    // Type byte, key count, then per key what `each` writes and the curve.
    template <typename Each>
    void keys(uint8_t type, const Json &list, bool curves, Each each) {
        if (type != 0xff) {
            _out.push_back(type);
        }
        varint(list.Size());
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
            f(num(list[i], "time", 0));
            each(list[i]);
            if (curves) {
                curve(list[i], i + 1 == list.Size());
            }
        }
    }
    template <typename Each>
    void named(const Json &animation, const char *section, Each each) {
        if (!animation.HasMember(section)) {
            varint(0);
            return;
        }
        const Json &map = animation[section];
        varint(map.MemberCount());
        for (const auto &m : map.GetObject()) {
            each(m.name.GetString(), m.value);
        }
    }
    void writeAnimations() {
        if (_animations == nullptr) {
            varint(0);
            return;
        }
        varint(_animations->MemberCount());
        for (const auto &a : _animations->GetObject()) {
            putString(_out, a.name.GetString());
            writeAnimation(a.value);
        }
    }
    void writeAnimation(const Json &anim) {
        named(anim, "slots", [&](const char *slot, const Json &timelines) {
            varint(indexOf(_data.getSlots(), slot));
            varint(timelines.MemberCount());
            for (const auto &t : timelines.GetObject()) {
                const std::string type = t.name.GetString();
                if (type == "attachment") {
                    keys(0, t.value, false, [&](const Json &k) {
                        ref(k.HasMember("name") && k["name"].IsString() ? String(k["name"].GetString()) : String());
                    });
                } else if (type == "color") {
                    keys(1, t.value, true, [&](const Json &k) { putInt(_out, hexColor(k, "color", true)); });
                } else {
                    keys(2, t.value, true, [&](const Json &k) {
                        putInt(_out, hexColor(k, "light", true));
                        putInt(_out, hexColor(k, "dark", false));
                    });
                }
            }
        });
        named(anim, "bones", [&](const char *bone, const Json &timelines) {
            varint(indexOf(_data.getBones(), bone));
            varint(timelines.MemberCount());
            for (const auto &t : timelines.GetObject()) {
                const std::string type = t.name.GetString();
                if (type == "rotate") {
                    keys(0, t.value, true, [&](const Json &k) { f(num(k, "angle", 0)); });
                    continue;
                }
                const float fallback = type == "scale" ? 1 : 0;
                keys(type == "translate" ? 1 : type == "scale" ? 2 : 3, t.value, true, [&](const Json &k) {
                    f(num(k, "x", fallback));
                    f(num(k, "y", fallback));
                });
            }
        });
        named(anim, "ik", [&](const char *name, const Json &list) {
            varint(indexOf(_data.getIkConstraints(), name));
            keys(0xff, list, true, [&](const Json &k) {
                f(num(k, "mix", 1));
                f(num(k, "softness", 0));
                _out.push_back(k.HasMember("bendPositive") && !k["bendPositive"].GetBool() ? 0xff : 1);
                b(k.HasMember("compress") && k["compress"].GetBool());
                b(k.HasMember("stretch") && k["stretch"].GetBool());
            });
        });
        named(anim, "transform", [&](const char *name, const Json &list) {
            varint(indexOf(_data.getTransformConstraints(), name));
            keys(0xff, list, true, [&](const Json &k) {
                for (const char *mix : {"rotateMix", "translateMix", "scaleMix", "shearMix"}) {
                    f(num(k, mix, 1));
                }
            });
        });
        named(anim, "path", [&](const char *name, const Json &timelines) {
            varint(indexOf(_data.getPathConstraints(), name));
            varint(timelines.MemberCount());
            for (const auto &t : timelines.GetObject()) {
                const std::string type = t.name.GetString();
                if (type == "mix") {
                    keys(2, t.value, true, [&](const Json &k) {
                        f(num(k, "rotateMix", 1));
                        f(num(k, "translateMix", 1));
                    });
                } else {
                    keys(type == "position" ? 0 : 1, t.value, true, [&](const Json &k) { f(num(k, type.c_str(), 0)); });
                }
            }
        });
        named(anim, "deform", [&](const char *skin, const Json &slots) {
            varint(indexOf(_data.getSkins(), skin));
            varint(slots.MemberCount());
            for (const auto &slot : slots.GetObject()) {
                varint(indexOf(_data.getSlots(), slot.name.GetString()));
                varint(slot.value.MemberCount());
                for (const auto &attachment : slot.value.GetObject()) {
                    ref(String(attachment.name.GetString()));
                    keys(0xff, attachment.value, true, [&](const Json &k) {
                        if (!k.HasMember("vertices")) {
                            varint(0);
                            return;
                        }
                        const Json &v = k["vertices"];
                        varint(v.Size());
                        varint(static_cast<size_t>(num(k, "offset", 0)));
                        for (const auto &x : v.GetArray()) {
                            f(x.GetFloat());
                        }
                    });
                }
            }
        });
        if (anim.HasMember("drawOrder")) {
            keys(0xff, anim["drawOrder"], false, [&](const Json &k) {
                if (!k.HasMember("offsets")) {
                    varint(0);
                    return;
                }
                varint(k["offsets"].Size());
                for (const auto &o : k["offsets"].GetArray()) {
                    varint(indexOf(_data.getSlots(), o["slot"].GetString()));
                    putVarint(_out, static_cast<int32_t>(num(o, "offset", 0)));
                }
            });
        } else {
            varint(0);
        }
        if (anim.HasMember("events")) {
            keys(0xff, anim["events"], false, [&](const Json &k) {
                EventData &data = *_data.getEvents()[indexOf(_data.getEvents(), k["name"].GetString())];
                varint(indexOf(_data.getEvents(), k["name"].GetString()));
                putVarint(_out, static_cast<int32_t>(num(k, "int", static_cast<float>(data.getIntValue()))), false);
                f(num(k, "float", data.getFloatValue()));
                b(k.HasMember("string"));
                if (k.HasMember("string")) {
                    putString(_out, k["string"].GetString());
                }
                if (!data.getAudioPath().isNull()) {
                    f(num(k, "volume", 1));
                    f(num(k, "balance", 0));
                }
            });
        } else {
            varint(0);
        }
    }

    void writeSkinAttachments(Skin &skin) {
        std::vector<std::vector<Skin::AttachmentMap::Entry *>> bySlot(_data.getSlots().size());
        for (auto it = skin.getAttachments(); it.hasNext();) {
            Skin::AttachmentMap::Entry &entry = it.next();
            bySlot[entry._slotIndex].push_back(&entry);
        }
        size_t used = 0;
        for (const auto &list : bySlot) {
            used += list.empty() ? 0 : 1;
        }
        varint(used);
        for (size_t slot = 0; slot < bySlot.size(); ++slot) {
            if (bySlot[slot].empty()) {
                continue;
            }
            varint(slot);
            varint(bySlot[slot].size());
            for (Skin::AttachmentMap::Entry *entry : bySlot[slot]) {
                ref(entry->_name);
                writeAttachment(*entry->_attachment);
            }
        }
    }

    void vertices(VertexAttachment &a) {
        Vector<size_t> &bones = a.getBones();
        Vector<float> &v = a.getVertices();
        b(bones.size() > 0);
        if (bones.size() == 0) {
            for (size_t i = 0; i < v.size(); ++i) {
                f(v[i]);
            }
            return;
        }
        for (size_t i = 0, w = 0; i < bones.size();) {
            const size_t n = bones[i++];
            varint(n);
            for (size_t k = 0; k < n; ++k, ++i, w += 3) {
                varint(bones[i]);
                f(v[w]);
                f(v[w + 1]);
                f(v[w + 2]);
            }
        }
    }

    // Where a mesh sits in the skins: the skin's name (none for the default) and entry name.
    void findMesh(MeshAttachment *mesh, String &skinName, String &entryName) {
        for (size_t i = 0; i < _data.getSkins().size(); ++i) {
            Skin &skin = *_data.getSkins()[i];
            for (auto it = skin.getAttachments(); it.hasNext();) {
                Skin::AttachmentMap::Entry &entry = it.next();
                if (entry._attachment == mesh) {
                    skinName = &skin == _data.getDefaultSkin() ? String() : skin.getName();
                    entryName = entry._name;
                    return;
                }
            }
        }
    }

    void writeAttachment(Attachment &a) {
        ref(a.getName());
        const RTTI &type = a.getRTTI();
        if (type.isExactly(RegionAttachment::rtti)) {
            auto &r = static_cast<RegionAttachment &>(a);
            _out.push_back(0);
            ref(r.getPath());
            for (float v : {r.getRotation(), r.getX(), r.getY(), r.getScaleX(), r.getScaleY(), r.getWidth(),
                            r.getHeight()}) {
                f(v);
            }
            putInt(_out, rgba(r.getColor()));
        } else if (type.isExactly(BoundingBoxAttachment::rtti)) {
            auto &box = static_cast<BoundingBoxAttachment &>(a);
            _out.push_back(1);
            varint(box.getWorldVerticesLength() / 2);
            vertices(box);
            if (_nonessential) {
                putInt(_out, rgba(box.getColor()));
            }
        } else if (type.isExactly(MeshAttachment::rtti)) {
            auto &mesh = static_cast<MeshAttachment &>(a);
            const bool linked = mesh.getParentMesh() != nullptr;
            _out.push_back(linked ? 3 : 2);
            ref(mesh.getPath());
            putInt(_out, rgba(mesh.getColor()));
            if (linked) {
                String skinName, parentName;
                findMesh(mesh.getParentMesh(), skinName, parentName);
                ref(skinName);
                ref(parentName);
                b(mesh.getDeformAttachment() != &mesh);
            } else {
                varint(mesh.getRegionUVs().size() / 2);
                for (size_t i = 0; i < mesh.getRegionUVs().size(); ++i) {
                    f(mesh.getRegionUVs()[i]);
                }
                varint(mesh.getTriangles().size());
                for (size_t i = 0; i < mesh.getTriangles().size(); ++i) {
                    _out.push_back(static_cast<uint8_t>(mesh.getTriangles()[i] >> 8));
                    _out.push_back(static_cast<uint8_t>(mesh.getTriangles()[i]));
                }
                vertices(mesh);
                varint(static_cast<size_t>(mesh.getHullLength() / 2));
                if (_nonessential) {
                    varint(mesh.getEdges().size());
                    for (size_t i = 0; i < mesh.getEdges().size(); ++i) {
                        _out.push_back(static_cast<uint8_t>(mesh.getEdges()[i] >> 8));
                        _out.push_back(static_cast<uint8_t>(mesh.getEdges()[i]));
                    }
                }
            }
            if (_nonessential) {
                f(mesh.getWidth());
                f(mesh.getHeight());
            }
        } else if (type.isExactly(PathAttachment::rtti)) {
            auto &p = static_cast<PathAttachment &>(a);
            _out.push_back(4);
            b(p.isClosed());
            b(p.isConstantSpeed());
            varint(p.getWorldVerticesLength() / 2);
            vertices(p);
            for (size_t i = 0; i < p.getLengths().size(); ++i) {
                f(p.getLengths()[i]);
            }
            if (_nonessential) {
                putInt(_out, rgba(p.getColor()));
            }
        } else if (type.isExactly(PointAttachment::rtti)) {
            auto &p = static_cast<PointAttachment &>(a);
            _out.push_back(5);
            f(p.getRotation());
            f(p.getX());
            f(p.getY());
            if (_nonessential) {
                putInt(_out, rgba(p.getColor()));
            }
        } else if (type.isExactly(ClippingAttachment::rtti)) {
            auto &c = static_cast<ClippingAttachment &>(a);
            _out.push_back(6);
            varint(c.getEndSlot() != nullptr ? static_cast<size_t>(c.getEndSlot()->getIndex()) : 0);
            varint(c.getWorldVerticesLength() / 2);
            vertices(c);
            if (_nonessential) {
                putInt(_out, rgba(c.getColor()));
            }
        }
    }

    SkeletonData &_data;
    bool _nonessential;
    const rapidjson::Value *_animations;
    std::vector<uint8_t> _out;
    std::vector<std::string> _strings;
};

} // namespace

std::vector<uint8_t> writeSkel(SkeletonData &data, bool nonessential, const rapidjson::Value *animations) {
    return Writer(data, nonessential, animations).write();
}

} // namespace spine::test
