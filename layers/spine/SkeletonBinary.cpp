#include "spine/SkeletonBinary.h"

#include <cstdint>
#include <cstring>

#include "base/Log.h"
#include "spine/AttachmentLoader.h"
#include "spine/BoneData.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/ConstraintData.h"
#include "spine/EventData.h"
#include "spine/Extension.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/ReaderSupport.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"
#include "spine/BinaryReader.h"

namespace spine {

namespace {

enum AttachmentType { Region, BoundingBox, Mesh, LinkedMesh, Path, Point, Clipping };

} // namespace

namespace binary {

bool BinaryReader::readHeader() {
    _data->setHash(_in.string());
    _data->setVersion(_in.string());
    const String &version = _data->getVersion();
    if (!version.isEmpty() && (version.length() < 3 || std::memcmp(version.buffer(), "3.8", 3) != 0)) {
        return fail(reader::describe("unsupported Spine version", version));
    }
    _data->setX(_in.floatValue());
    _data->setY(_in.floatValue());
    _data->setWidth(_in.floatValue());
    _data->setHeight(_in.floatValue());
    _nonessential = _in.boolean();
    if (_nonessential) {
        _data->setFps(_in.floatValue());
        _data->setImagesPath(_in.string());
        _data->setAudioPath(_in.string());
    }
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        _strings.add(_in.string());
    }
    return inputOk();
}

bool BinaryReader::readBones() {
    Vector<BoneData *> &bones = _data->getBones();
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        const String name = _in.string();
        // Parents are earlier bones, so the hierarchy has no cycles.
        BoneData *parent = i == 0 ? nullptr : bones[_in.index(i)];
        if (!_in.ok()) {
            break;
        }
        auto *data = new (__FILE__, __LINE__) BoneData(static_cast<int>(i), name, parent);
        bones.add(data);
        data->setRotation(_in.floatValue());
        data->setX(_in.floatValue() * _scale);
        data->setY(_in.floatValue() * _scale);
        data->setScaleX(_in.floatValue());
        data->setScaleY(_in.floatValue());
        data->setShearX(_in.floatValue());
        data->setShearY(_in.floatValue());
        data->setLength(_in.floatValue() * _scale);
        const int32_t mode = _in.varint(true);
        if (mode < TransformMode_Normal || mode > TransformMode_NoScaleOrReflection) {
            _in.refuse("a transform mode is out of range");
            break;
        }
        data->setTransformMode(static_cast<TransformMode>(mode));
        data->setSkinRequired(_in.boolean());
        if (_nonessential) {
            _in.intValue(); // editor colour
        }
    }
    return inputOk();
}

bool BinaryReader::readSlots() {
    Vector<SlotData *> &slots = _data->getSlots();
    const size_t n = _in.count();
    if (n > Skin::MaxSlotIndex + 1) {
        return fail(String("too many slots"));
    }
    for (size_t i = 0; i < n && _in.ok(); ++i) {
        const String name = _in.string();
        BoneData *boneData = bone();
        if (boneData == nullptr) {
            break;
        }
        auto *data = new (__FILE__, __LINE__) SlotData(static_cast<int>(i), name, *boneData);
        slots.add(data);
        _in.color(data->getColor());
        const auto dark = static_cast<uint32_t>(_in.intValue());
        if (dark != 0xffffffffU) {
            data->getDarkColor().set(static_cast<float>((dark >> 16) & 0xff) / 255.0f,
                                     static_cast<float>((dark >> 8) & 0xff) / 255.0f,
                                     static_cast<float>(dark & 0xff) / 255.0f, 1);
            data->setHasDarkColor(true);
        }
        data->setAttachmentName(stringRef());
        const int32_t blend = _in.varint(true);
        if (blend < BlendMode_Normal || blend > BlendMode_Screen) {
            _in.refuse("a blend mode is out of range");
            break;
        }
        data->setBlendMode(static_cast<BlendMode>(blend));
    }
    return inputOk();
}

bool BinaryReader::readIk() {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        auto *data = new (__FILE__, __LINE__) IkConstraintData(_in.string());
        _data->getIkConstraints().add(data);
        data->setOrder(_in.number(0x7fffffff));
        data->setSkinRequired(_in.boolean());
        readBonesOf(data->getBones());
        data->setTarget(bone());
        data->setMix(_in.floatValue());
        data->setSoftness(_in.floatValue() * _scale);
        data->setBendDirection(_in.sbyte());
        data->setCompress(_in.boolean());
        data->setStretch(_in.boolean());
        data->setUniform(_in.boolean());
        if (_in.ok() && (data->getBones().size() == 0 || data->getBones().size() > 2)) {
            return fail(reader::describe("IK constraint needs one or two bones", data->getName()));
        }
    }
    return inputOk();
}

bool BinaryReader::readTransform() {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        auto *data = new (__FILE__, __LINE__) TransformConstraintData(_in.string());
        _data->getTransformConstraints().add(data);
        data->setOrder(_in.number(0x7fffffff));
        data->setSkinRequired(_in.boolean());
        readBonesOf(data->getBones());
        data->setTarget(bone());
        data->setLocal(_in.boolean());
        data->setRelative(_in.boolean());
        data->setOffsetRotation(_in.floatValue());
        data->setOffsetX(_in.floatValue() * _scale);
        data->setOffsetY(_in.floatValue() * _scale);
        data->setOffsetScaleX(_in.floatValue());
        data->setOffsetScaleY(_in.floatValue());
        data->setOffsetShearY(_in.floatValue());
        data->setRotateMix(_in.floatValue());
        data->setTranslateMix(_in.floatValue());
        data->setScaleMix(_in.floatValue());
        data->setShearMix(_in.floatValue());
    }
    return inputOk();
}

bool BinaryReader::readPath() {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        auto *data = new (__FILE__, __LINE__) PathConstraintData(_in.string());
        _data->getPathConstraints().add(data);
        data->setOrder(_in.number(0x7fffffff));
        data->setSkinRequired(_in.boolean());
        readBonesOf(data->getBones());
        const size_t target = _in.index(_data->getSlots().size());
        if (!_in.ok()) {
            break;
        }
        data->setTarget(_data->getSlots()[target]);
        const int32_t position = _in.varint(true), spacing = _in.varint(true), rotate = _in.varint(true);
        if (position < 0 || position > PositionMode_Percent || spacing < 0 || spacing > SpacingMode_Percent ||
            rotate < 0 || rotate > RotateMode_ChainScale) {
            _in.refuse("a path constraint mode is out of range");
            break;
        }
        data->setPositionMode(static_cast<PositionMode>(position));
        data->setSpacingMode(static_cast<SpacingMode>(spacing));
        data->setRotateMode(static_cast<RotateMode>(rotate));
        data->setOffsetRotation(_in.floatValue());
        const float positionValue = _in.floatValue();
        data->setPosition(position == PositionMode_Fixed ? positionValue * _scale : positionValue);
        const float spacingValue = _in.floatValue();
        data->setSpacing(spacing == SpacingMode_Length || spacing == SpacingMode_Fixed ? spacingValue * _scale
                                                                                       : spacingValue);
        data->setRotateMix(_in.floatValue());
        data->setTranslateMix(_in.floatValue());
    }
    return inputOk();
}

bool BinaryReader::readSkin(bool defaultSkin, Skin *&out) {
    out = nullptr;
    Skin *skin = nullptr;
    if (defaultSkin) {
        const size_t slotCount = _in.count();
        if (slotCount == 0) {
            return inputOk();
        }
        skin = new (__FILE__, __LINE__) Skin(String("default"));
        _data->getSkins().add(skin);
        out = skin;
        return readSkinEntries(*skin, slotCount);
    }
    skin = new (__FILE__, __LINE__) Skin(stringRef());
    _data->getSkins().add(skin);
    out = skin;
    readBonesOf(skin->getBones());
    auto readConstraints = [&](auto &list) {
        for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
            const size_t index = _in.index(list.size());
            if (_in.ok()) {
                skin->getConstraints().add(list[index]);
            }
        }
    };
    readConstraints(_data->getIkConstraints());
    readConstraints(_data->getTransformConstraints());
    readConstraints(_data->getPathConstraints());
    return readSkinEntries(*skin, _in.count());
}

bool BinaryReader::readSkinEntries(Skin &skin, size_t slotCount) {
    for (size_t s = 0; s < slotCount && _in.ok(); ++s) {
        const size_t slotIndex = _in.index(_data->getSlots().size());
        for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
            const String name = stringRef();
            // A second entry would replace the first while linked meshes may still name it.
            if (_in.ok() && skin.getAttachment(slotIndex, name) != nullptr) {
                _in.refuse("an attachment is listed twice in a skin");
            }
            Attachment *attachment = _in.ok() ? readAttachment(skin, slotIndex, name) : nullptr;
            if (attachment == nullptr) {
                return inputOk() && false;
            }
            skin.setAttachment(slotIndex, name, attachment);
        }
    }
    return inputOk();
}

bool BinaryReader::readVertexValues(size_t vertexCount, Vector<float> &values) {
    if (!_in.boolean()) {
        if (vertexCount * 2 > _in.left() / 4) {
            _in.refuse("vertices run past the end");
            return false;
        }
        values.ensureCapacity(vertexCount * 2);
        for (size_t i = 0; i < vertexCount * 2; ++i) {
            values.add(_in.floatValue());
        }
    } else {
        // Weighted: rebuilt into the flat form the shared check takes.
        for (size_t v = 0; v < vertexCount && _in.ok(); ++v) {
            const size_t bones = _in.count(13);
            values.add(static_cast<float>(bones));
            for (size_t b = 0; b < bones && _in.ok(); ++b) {
                values.add(static_cast<float>(_in.index(_data->getBones().size())));
                values.add(_in.floatValue());
                values.add(_in.floatValue());
                values.add(_in.floatValue());
            }
        }
    }
    return _in.ok();
}

Attachment *BinaryReader::readAttachment(Skin &skin, size_t slotIndex, const String &attachmentName) {
    const String name = stringRefOr(attachmentName);
    Attachment *attachment = nullptr;
    switch (_in.byte()) {
    case Region: attachment = readRegion(skin, name); break;
    case BoundingBox: attachment = readShape(skin, name, reader::Shape::BoundingBox); break;
    case Clipping: attachment = readShape(skin, name, reader::Shape::Clipping); break;
    case Path: attachment = readShape(skin, name, reader::Shape::Path); break;
    case Mesh: attachment = readMesh(skin, slotIndex, name, false); break;
    case LinkedMesh: attachment = readMesh(skin, slotIndex, name, true); break;
    case Point: attachment = readPoint(skin, name); break;
    default: _in.refuse("an attachment type is unknown"); break;
    }
    // Null: the stream failed (said here), or the kind's function said why.
    if (attachment == nullptr) {
        inputOk();
        return nullptr;
    }
    _loader->configureAttachment(attachment);
    return attachment;
}

Attachment *BinaryReader::readRegion(Skin &skin, const String &name) {
    reader::RegionFields fields;
    fields.path = stringRefOr(name);
    fields.rotation = _in.floatValue();
    fields.x = _in.floatValue();
    fields.y = _in.floatValue();
    fields.scaleX = _in.floatValue();
    fields.scaleY = _in.floatValue();
    fields.width = _in.floatValue();
    fields.height = _in.floatValue();
    _in.color(fields.color.color);
    fields.color.present = true;
    return _in.ok() ? reader::newRegion(site(skin, 0), name, fields) : nullptr;
}

Attachment *BinaryReader::readShape(Skin &skin, const String &name, reader::Shape shape) {
    reader::ShapeFields fields;
    fields.shape = shape;
    if (shape == reader::Shape::Clipping) {
        const size_t end = _in.index(_data->getSlots().size());
        fields.endSlot = _in.ok() ? _data->getSlots()[end] : nullptr;
    }
    if (shape == reader::Shape::Path) {
        fields.closed = _in.boolean();
        fields.constantSpeed = _in.boolean();
    }
    fields.vertexCount = _in.count(4);
    if (!_in.ok() || !readVertexValues(fields.vertexCount, fields.vertices)) {
        return nullptr;
    }
    if (shape == reader::Shape::Path) {
        const size_t lengthCount = fields.vertexCount / 3;
        if (lengthCount > _in.left() / 4) {
            _in.refuse("path lengths run past the end");
            return nullptr;
        }
        for (size_t i = 0; i < lengthCount; ++i) {
            fields.lengths.add(_in.floatValue());
        }
    }
    if (_nonessential) {
        _in.color(fields.color.color);
        fields.color.present = true;
    }
    return _in.ok() ? reader::newShape(site(skin, 0), name, fields) : nullptr;
}

Attachment *BinaryReader::readMesh(Skin &skin, size_t slotIndex, const String &name, bool linked) {
    reader::MeshFields fields;
    fields.path = stringRefOr(name);
    _in.color(fields.color.color);
    fields.color.present = true;
    fields.linked = linked;
    if (linked) {
        fields.skin = stringRef();
        fields.parent = stringRef();
        fields.inheritDeform = _in.boolean();
    } else {
        fields.vertexCount = _in.count(8);
        if (!_in.ok() || fields.vertexCount > reader::MaxMeshVertices) {
            _in.refuse("a mesh has too many vertices");
            return nullptr;
        }
        for (size_t i = 0; i < fields.vertexCount * 2; ++i) {
            fields.uvs.add(_in.floatValue());
        }
        for (size_t n = _in.count(2), i = 0; i < n; ++i) {
            fields.triangles.add(static_cast<unsigned short>(_in.shortValue()));
        }
        if (!_in.ok() || !readVertexValues(fields.vertexCount, fields.vertices)) {
            return nullptr;
        }
        fields.hull = _in.number(reader::MaxMeshVertices);
        if (_nonessential) {
            for (size_t n = _in.count(2), i = 0; i < n; ++i) {
                fields.edges.add(static_cast<unsigned short>(_in.shortValue()));
            }
        }
    }
    if (_nonessential) {
        fields.width = _in.floatValue();
        fields.height = _in.floatValue();
        fields.hasSize = true;
    }
    return _in.ok() ? reader::newMesh(site(skin, slotIndex), name, fields, _linkedMeshes) : nullptr;
}

Attachment *BinaryReader::readPoint(Skin &skin, const String &name) {
    reader::PointFields fields;
    fields.rotation = _in.floatValue();
    fields.x = _in.floatValue();
    fields.y = _in.floatValue();
    if (_nonessential) {
        _in.color(fields.color.color);
        fields.color.present = true;
    }
    return _in.ok() ? reader::newPoint(site(skin, 0), name, fields) : nullptr;
}

bool BinaryReader::readEvents() {
    for (size_t n = _in.count(), i = 0; i < n && _in.ok(); ++i) {
        auto *data = new (__FILE__, __LINE__) EventData(stringRef());
        _data->getEvents().add(data);
        data->setIntValue(_in.varint(false));
        data->setFloatValue(_in.floatValue());
        data->setStringValue(_in.string());
        data->setAudioPath(_in.string());
        if (!data->getAudioPath().isNull()) {
            data->setVolume(_in.floatValue());
            data->setBalance(_in.floatValue());
        }
    }
    return inputOk();
}

SkeletonData *BinaryReader::read() {
    _data = new (__FILE__, __LINE__) SkeletonData();
    Skin *defaultSkin = nullptr;
    bool ok = readHeader() && readBones() && readSlots() && readIk() && readTransform() && readPath() &&
              readSkin(true, defaultSkin);
    if (ok) {
        _data->setDefaultSkin(defaultSkin);
        for (size_t n = _in.count(), i = 0; ok && i < n && _in.ok(); ++i) {
            Skin *skin = nullptr;
            ok = readSkin(false, skin);
        }
        ok = ok && inputOk() && reader::resolveLinkedMeshes(*_data, _linkedMeshes, _error) && readEvents();
        ok = ok && readAnimations();
    }
    return reader::finishRead(ok, _data, _error);
}

} // namespace binary

SkeletonData *SkeletonBinary::readSkeletonData(const unsigned char *binary, int length) {
    _error.clear();
    if (binary == nullptr || length < 0 || _attachmentLoader == nullptr) {
        _error = _attachmentLoader == nullptr ? "no attachment loader" : "no skeleton data";
        return nullptr;
    }
    SkeletonData *data =
        binary::BinaryReader(_attachmentLoader, _scale, _error, binary, static_cast<size_t>(length)).read();
    if (data == nullptr) {
        OX_LOGE("spine: binary skeleton refused: %s", _error.buffer());
    }
    return data;
}

SkeletonData *SkeletonBinary::readSkeletonDataFile(const String &path) {
    int length = 0;
    char *bytes = readFile(path, length);
    if (bytes == nullptr) {
        return nullptr;
    }
    SkeletonData *data = readSkeletonData(reinterpret_cast<unsigned char *>(bytes), length);
    SpineExtension::free(bytes, __FILE__, __LINE__);
    return data;
}

} // namespace spine
