#pragma once

// The binary skeleton reader shared by the files that read the setup data and the animations.
// Internal to the runtime: only its own sources include it.
#include <cstdint>
#include <cstring>

#include "spine/Color.h"
#include "spine/AttachmentFields.h"
#include "spine/ReaderSupport.h"
#include "spine/SkeletonData.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Attachment;
class AttachmentLoader;
class BoneData;
class CurveTimeline;
class Skin;
class VertexAttachment;

namespace binary {

// Bytes with a read position; every read checks what is left and latches the first failure.
class Input {
public:
    Input(const unsigned char *data, size_t length) : _cursor(data), _end(data + length) {}

    bool ok() const { return _ok; }
    size_t left() const { return static_cast<size_t>(_end - _cursor); }
    const char *problem() const { return _problem; }
    bool refuse(const char *problem) {
        if (_ok) {
            _ok = false;
            _problem = problem;
        }
        _cursor = _end;
        return false;
    }

    uint8_t byte() {
        if (_cursor >= _end) {
            refuse("the data ends early");
            return 0;
        }
        return *_cursor++;
    }
    bool boolean() { return byte() != 0; }
    int8_t sbyte() { return static_cast<int8_t>(byte()); }
    int16_t shortValue() {
        const unsigned hi = byte();
        return static_cast<int16_t>((hi << 8) | byte());
    }
    int32_t intValue() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | byte();
        }
        return static_cast<int32_t>(v);
    }
    float floatValue() {
        const int32_t bits = intValue();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // 7 bits a byte, low group first; at most 5 bytes.
    int32_t varint(bool optimizePositive) {
        uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = byte();
            value |= static_cast<uint32_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) {
                return optimizePositive ? static_cast<int32_t>(value)
                                        : static_cast<int32_t>((value >> 1) ^ (0U - (value & 1)));
            }
        }
        refuse("a varint is longer than 5 bytes");
        return 0;
    }
    // A count of items that each take at least `minBytes` bytes: bounded by what is left.
    size_t count(size_t minBytes = 1) {
        const int32_t n = varint(true);
        if (n < 0 || static_cast<size_t>(n) > left() / (minBytes == 0 ? 1 : minBytes)) {
            refuse("a count exceeds the data left");
            return 0;
        }
        return static_cast<size_t>(n);
    }
    // A plain number up to `limit`.
    size_t number(size_t limit) {
        const int32_t n = varint(true);
        if (n < 0 || static_cast<size_t>(n) > limit) {
            refuse("a number is out of range");
            return 0;
        }
        return static_cast<size_t>(n);
    }
    // An index below `size`.
    size_t index(size_t size) {
        const int32_t n = varint(true);
        if (n < 0 || static_cast<size_t>(n) >= size) {
            refuse("an index is out of range");
            return 0;
        }
        return static_cast<size_t>(n);
    }
    // Varint length n: 0 = no string, 1 = empty, else n - 1 UTF-8 bytes.
    String string() {
        const int32_t n = varint(true);
        if (n <= 0) {
            return String();
        }
        const auto bytes = static_cast<size_t>(n - 1);
        if (bytes > left()) {
            refuse("a string runs past the end");
            return String();
        }
        String s(reinterpret_cast<const char *>(_cursor), bytes);
        _cursor += bytes;
        return s;
    }
    void color(Color &out) {
        const auto v = static_cast<uint32_t>(intValue());
        out.r = static_cast<float>((v >> 24) & 0xff) / 255.0f;
        out.g = static_cast<float>((v >> 16) & 0xff) / 255.0f;
        out.b = static_cast<float>((v >> 8) & 0xff) / 255.0f;
        out.a = static_cast<float>(v & 0xff) / 255.0f;
    }

private:
    const unsigned char *_cursor;
    const unsigned char *_end;
    bool _ok{true};
    const char *_problem{nullptr};
};

class BinaryReader {
public:
    BinaryReader(AttachmentLoader *loader, float scale, String &error, const unsigned char *data, size_t length)
        : _loader(loader), _scale(scale), _error(error), _in(data, length) {}

    SkeletonData *read();

private:
    bool fail(const String &message) {
        if (_error.isEmpty()) {
            _error = message;
        }
        return false;
    }
    bool inputOk() { return _in.ok() || fail(String(_in.problem())); }
    // An entry of the string table, or no string for 0.
    String stringRef() {
        const int32_t n = _in.varint(true);
        if (n == 0) {
            return String();
        }
        if (n < 0 || static_cast<size_t>(n) > _strings.size()) {
            _in.refuse("a string-table index is out of range");
            return String();
        }
        return _strings[static_cast<size_t>(n - 1)];
    }
    BoneData *bone() {
        Vector<BoneData *> &bones = _data->getBones();
        const size_t i = _in.index(bones.size());
        return _in.ok() ? bones[i] : nullptr;
    }
    void readBonesOf(Vector<BoneData *> &bones) {
        for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
            if (BoneData *b = bone()) {
                bones.add(b);
            }
        }
    }

    bool readHeader();
    bool readBones();
    bool readSlots();
    bool readIk();
    bool readTransform();
    bool readPath();
    bool readSkin(bool defaultSkin, Skin *&out);
    // Per slot: its index, then its attachments by entry name.
    bool readSkinEntries(Skin &skin, size_t slotCount);
    // A string-table entry, or `fallback` for none.
    String stringRefOr(const String &fallback) {
        String s = stringRef();
        return s.isNull() ? fallback : s;
    }
    // An attachment: its kind's fields read from the stream, then made as both readers make them.
    Attachment *readAttachment(Skin &skin, size_t slotIndex, const String &attachmentName);
    Attachment *readRegion(Skin &skin, const String &name);
    Attachment *readShape(Skin &skin, const String &name, reader::Shape shape);
    Attachment *readMesh(Skin &skin, size_t slotIndex, const String &name, bool linked);
    Attachment *readPoint(Skin &skin, const String &name);
    // A vertex list in the form reader::setVertices takes; false when the stream fails.
    bool readVertexValues(size_t vertexCount, Vector<float> &values);
    reader::AttachmentSite site(Skin &skin, size_t slotIndex) {
        return {*_loader, skin, slotIndex, _data->getBones().size(), _scale, "the attachment loader declined", _error};
    }
    bool readEvents();

    // Animations (SkeletonBinaryAnimations.cpp).
    struct Made;
    bool readAnimations();
    bool readAnimation(const String &name);
    bool readSlotTimelines(Made &made);
    bool readBoneTimelines(Made &made);
    bool readConstraintTimelines(Made &made);
    bool readPathTimelines(Made &made);
    bool readDeformTimelines(Made &made);
    bool readDrawOrderTimeline(Made &made);
    bool readEventTimeline(Made &made);
    void readCurve(CurveTimeline &timeline, size_t frameIndex);
    // Per key: its time, what `readKey(frame, time)` reads, then the curve to the next key.
    // The time of the last key.
    template <typename ReadKey>
    float readCurveKeys(CurveTimeline &timeline, int frameCount, ReadKey readKey);

    AttachmentLoader *_loader;
    float _scale;
    String &_error;
    Input _in;
    SkeletonData *_data{nullptr};
    bool _nonessential{false};
    Vector<String> _strings;
    Vector<reader::LinkedMesh> _linkedMeshes;
};

} // namespace binary
} // namespace spine
