#pragma once

#include "spine/Color.h"
#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

class BoneData;

// The numbers reach script.
enum BlendMode { BlendMode_Normal = 0, BlendMode_Additive, BlendMode_Multiply, BlendMode_Screen };

class SlotData : public SpineObject {
public:
    SlotData(int index, const String &name, BoneData &boneData) : _index(index), _name(name), _boneData(boneData) {}

    int getIndex() const { return _index; }
    const String &getName() const { return _name; }
    BoneData &getBoneData() const { return _boneData; }
    Color &getColor() { return _color; }
    Color &getDarkColor() { return _darkColor; }
    SPINE_PROPERTY(bool, hasDarkColor, setHasDarkColor, _hasDarkColor)
    const String &getAttachmentName() const { return _attachmentName; }
    void setAttachmentName(const String &name) { _attachmentName = name; }
    SPINE_PROPERTY(BlendMode, getBlendMode, setBlendMode, _blendMode)

private:
    int _index;
    String _name;
    BoneData &_boneData;
    Color _color{1, 1, 1, 1};
    Color _darkColor{0, 0, 0, 0};
    bool _hasDarkColor{false};
    String _attachmentName;
    BlendMode _blendMode{BlendMode_Normal};
};

} // namespace spine
