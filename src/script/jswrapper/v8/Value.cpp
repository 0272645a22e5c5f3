#include "script/jswrapper/v8/Value.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/Utils.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/Object.h"

namespace se {

const Value Value::Null{Value::Type::Null};
const Value Value::Undefined{Value::Type::Undefined};
const ValueList EmptyValueArray;
ValueArrayPool gValueArrayPool;

namespace {

// Decimal prefix of the text like the standard string-to-double conversion, without its
// exceptions: no prefix gives 0, an overflow gives infinity.
double parseNumber(const std::string &text) { return ox::utils::strtodC(text.c_str()); }

// A number whose truncation leaves the 32-bit range reads as -2147483648 whichever side it lies
// on (what the processor's own conversion gives), not as the nearer bound: a huge light type or
// index never reads as the largest valid one.
int32_t truncateToInt32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483648.0 || d <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

int64_t truncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

} // namespace

Value::Value(Type type) { reset(type); }
Value::Value(bool v) { setBoolean(v); }
Value::Value(signed char v) { setNumber(v); }
Value::Value(unsigned char v) { setNumber(v); }
Value::Value(short v) { setNumber(v); }
Value::Value(unsigned short v) { setNumber(v); }
Value::Value(int v) { setNumber(v); }
Value::Value(unsigned int v) { setNumber(v); }
Value::Value(long long v) { setInt64(v); }
Value::Value(unsigned long long v) { setUint64(v); }
Value::Value(float v) { setNumber(v); }
Value::Value(double v) { setNumber(v); }
Value::Value(const char *v) { setString(v); }
Value::Value(const std::string &v) { setString(v); }
Value::Value(Object *object, bool autoRootd) { setObject(object, autoRootd); }
Value::Value(const HandleObject &object, bool autoRootd) { setObject(object.get(), autoRootd); }
Value::Value(const Value &other) { *this = other; }
Value::Value(Value &&other) noexcept { *this = std::move(other); }

Value &Value::operator=(const Value &other) {
    if (this == &other) return *this;
    if (other._borrowed) other.adoptBorrowed(); // the copy may outlive the call
    reset(other._type);
    switch (_type) {
        case Type::Number:
        case Type::BigInt:
        case Type::Boolean:
            _u.word = other._u.word;
            _unsignedBigInt = other._unsignedBigInt;
            break;
        case Type::String:
            if (_u.str) *_u.str = *other._u.str;
            break;
        case Type::Object:
            if (other._u.obj) {
                setObject(other._u.obj, other._autoRootd || other._heldByCall);
            } else {
                setObject(nullptr);
                reset(Type::Object);
            }
            break;
        default: _u.word = 0; break;
    }
    return *this;
}

Value &Value::operator=(Value &&other) noexcept {
    if (this == &other) return *this;
    if (other._borrowed) other.adoptBorrowed();
    reset(other._type);
    switch (_type) {
        case Type::Number:
        case Type::BigInt:
        case Type::Boolean:
            _u.word = other._u.word;
            _unsignedBigInt = other._unsignedBigInt;
            break;
        case Type::String:
            if (_u.str) *_u.str = std::move(*other._u.str);
            break;
        case Type::Object:
            releaseContent();
            _type = Type::Object;
            _u.obj = other._u.obj;
            _autoRootd = other._autoRootd;
            _heldByCall = other._heldByCall;
            other._u.obj = nullptr;
            other._autoRootd = false;
            other._heldByCall = false;
            // Moved out of the call's argument list: the value may outlive the call.
            rootHeldArgument();
            break;
        default: _u.word = 0; break;
    }
    other.setUndefined();
    return *this;
}

void Value::releaseContent() {
    if (_borrowed) {
        _borrowed = false;
    } else if (_type == Type::Object) {
        if (_u.obj) {
            if (_autoRootd) _u.obj->unroot();
            _u.obj->decRef();
        }
    } else if (_type == Type::String) {
        delete _u.str;
    }
    _u.word = 0;
    _autoRootd = false;
    _heldByCall = false;
}

void Value::rootHeldArgument() {
    if (!_heldByCall) return;
    _heldByCall = false;
    if (_u.obj) {
        _u.obj->root();
        _autoRootd = true;
    }
}

void Value::resetSlow(Type type) {
    releaseContent();
    _type = type;
    _unsignedBigInt = false;
    if (type == Type::String) {
        _u.str = new (std::nothrow) std::string();
        if (!_u.str) _type = Type::Null;
    }
}

void Value::setString(const char *v) {
    if (!v) {
        setNull();
        return;
    }
    reset(Type::String);
    if (_u.str) _u.str->assign(v);
}

void Value::setString(const std::string &v) {
    reset(Type::String);
    if (_u.str) _u.str->assign(v);
}

void Value::setString(std::string &&v) {
    reset(Type::String);
    if (_u.str) *_u.str = std::move(v);
}

void Value::setString(const std::string_view &v) {
    reset(Type::String);
    if (_u.str) _u.str->assign(v.substr(0, v.find('\0')));
}

void Value::setObject(Object *object, bool autoRootd) {
    if (!object) {
        setNull();
        return;
    }
    if (_borrowed) reset(Type::Undefined);
    if (_type == Type::String) {
        delete _u.str;
        _u.word = 0;
    } else if (_type != Type::Object) {
        _u.word = 0;
    }
    _type = Type::Object;
    rootHeldArgument();

    if (_u.obj == object) {
        if (autoRootd != _autoRootd) {
            autoRootd ? object->root() : object->unroot();
            _autoRootd = autoRootd;
        }
        return;
    }
    // Take the new object before letting go of the old one, which may be its only holder.
    object->incRef();
    if (autoRootd) object->root();
    if (Object *old = _u.obj) {
        if (_autoRootd) old->unroot();
        old->decRef();
    }
    _u.obj = object;
    _autoRootd = autoRootd;
}

void Value::setObject(const HandleObject &object, bool autoRootd) { setObject(object.get(), autoRootd); }

double Value::toDoubleSlow() const {
    switch (_type) {
        case Type::Number: return _u.number;
        case Type::BigInt: return static_cast<double>(_u.bigint);
        case Type::String: return parseNumber(toString());
        case Type::Boolean: return _u.b ? 1.0 : 0.0;
        default: return 0.0;
    }
}

int64_t Value::truncatedInt64() const { return truncateToInt64(toDouble()); }

int8_t Value::toInt8() const { return static_cast<int8_t>(truncateToInt32(toDouble())); }
uint8_t Value::toUint8() const { return static_cast<uint8_t>(truncatedInt64()); }
int16_t Value::toInt16() const { return static_cast<int16_t>(truncateToInt32(toDouble())); }
uint16_t Value::toUint16() const { return static_cast<uint16_t>(truncatedInt64()); }
int32_t Value::toInt32() const { return truncateToInt32(toDouble()); }
uint32_t Value::toUint32() const { return static_cast<uint32_t>(truncatedInt64()); }
long Value::toLong() const { return truncatedInt64(); }
unsigned long Value::toUlong() const { return static_cast<unsigned long>(truncatedInt64()); }

int64_t Value::toInt64() const { return _type == Type::BigInt ? _u.bigint : truncatedInt64(); }

uint64_t Value::toUint64() const {
    return static_cast<uint64_t>(_type == Type::BigInt ? _u.bigint : truncatedInt64());
}

std::string Value::toStringForce() const {
    switch (_type) {
        case Type::Undefined: return "undefined";
        case Type::Null: return "null";
        case Type::Number: {
            // As "%.17g" writes it, with a '.' whatever the process locale.
            char buf[50];
            const auto res = std::to_chars(buf, buf + sizeof(buf), _u.number, std::chars_format::general, 17);
            return std::string(buf, res.ptr);
        }
        case Type::Boolean: return _u.b ? "true" : "false";
        case Type::String: return toString();
        case Type::Object: return toObject() ? toObject()->toString() : "null";
        case Type::BigInt: return std::to_string(_u.bigint);
    }
    return "[[BadValueType]]";
}

ValueArrayPool::ValueArrayPool() {
    for (uint32_t level = 0; level < MAX_DEPTH; ++level) {
        initPool(level);
    }
}

void ValueArrayPool::initPool(uint32_t level) {
    for (uint32_t n = 0; n <= MAX_ARGS; ++n) {
        _levels[level][n].resize(n);
    }
}

ValueList *ValueArrayPool::getFresh(uint32_t argc, bool &needDelete) {
    needDelete = true;
    auto *list = new (std::nothrow) ValueList();
    if (list) list->resize(argc);
    return list;
}

} // namespace se
