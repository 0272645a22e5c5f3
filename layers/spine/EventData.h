#pragma once

#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

class EventData : public SpineObject {
public:
    explicit EventData(const String &name) : _name(name) {}

    const String &getName() const { return _name; }
    SPINE_PROPERTY(int, getIntValue, setIntValue, _intValue)
    SPINE_PROPERTY(float, getFloatValue, setFloatValue, _floatValue)
    const String &getStringValue() const { return _stringValue; }
    void setStringValue(const String &value) { _stringValue = value; }
    const String &getAudioPath() const { return _audioPath; }
    void setAudioPath(const String &path) { _audioPath = path; }
    SPINE_PROPERTY(float, getVolume, setVolume, _volume)
    SPINE_PROPERTY(float, getBalance, setBalance, _balance)

private:
    String _name;
    int _intValue{0};
    float _floatValue{0};
    String _stringValue;
    String _audioPath;
    float _volume{1};
    float _balance{0};
};

} // namespace spine
