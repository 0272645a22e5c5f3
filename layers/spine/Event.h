#pragma once

#include "spine/Property.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"

namespace spine {

class EventData;

// One firing of an event at a time of an animation, with payloads of its own (a new event
// does not copy its data's payloads). The data outlives it.
class Event : public SpineObject {
public:
    Event(float time, const EventData &data) : _data(data), _time(time) {}

    const EventData &getData() const { return _data; }
    float getTime() const { return _time; }
    SPINE_PROPERTY(int, getIntValue, setIntValue, _intValue)
    SPINE_PROPERTY(float, getFloatValue, setFloatValue, _floatValue)
    const String &getStringValue() const { return _stringValue; }
    void setStringValue(const String &value) { _stringValue = value; }
    SPINE_PROPERTY(float, getVolume, setVolume, _volume)
    SPINE_PROPERTY(float, getBalance, setBalance, _balance)

private:
    const EventData &_data;
    const float _time;
    int _intValue{0};
    float _floatValue{0};
    String _stringValue;
    float _volume{1};
    float _balance{0};
};

} // namespace spine
