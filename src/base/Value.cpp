#include "base/Value.h"

#include "base/Utils.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <new>
#include <sstream>

namespace ox {

const Value Value::VALUE_NULL;

namespace {

constexpr float FLOAT_TOLERANCE = 1.1920929e-7F;
constexpr double DOUBLE_TOLERANCE = 2.220446049250313e-16;

// Truncates toward zero. A value outside the 64-bit range (or NaN) has no integer, so it
// yields 0 instead of undefined behaviour; callers then keep the low bits they need.
int64_t truncateToInt64(double v) {
    if (std::isnan(v) || v <= -9223372036854775808.0 || v >= 9223372036854775808.0) {
        return 0;
    }
    return static_cast<int64_t>(v);
}

template <typename T>
T *allocate() {
    return new (std::nothrow) T();
}

template <typename T, typename Arg>
T *allocate(Arg &&arg) {
    return new (std::nothrow) T(std::forward<Arg>(arg));
}

template <typename Map>
bool mapsEqual(const Map *a, const Map *b) {
    if (a == nullptr || b == nullptr) {
        return (a == nullptr || a->empty()) && (b == nullptr || b->empty());
    }
    if (a->size() != b->size()) {
        return false;
    }
    for (const auto &[key, value] : *a) {
        auto found = b->find(key);
        if (found == b->end() || found->second != value) {
            return false;
        }
    }
    return true;
}

void appendTabs(std::string &out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

void describe(const Value &value, int depth, std::string &out);

template <typename Entries, typename KeyText>
void describeEntries(const Entries &entries, int depth, char open, char close, KeyText keyText, std::string &out) {
    if (depth > 0) {
        out += '\n';
        appendTabs(out, depth);
    }
    out += open;
    out += '\n';
    for (const auto &entry : entries) {
        appendTabs(out, depth + 1);
        out += keyText(entry);
        out += ": ";
        describe(entry.second, depth + 1, out);
    }
    appendTabs(out, depth);
    out += close;
    out += '\n';
}

void describe(const Value &value, int depth, std::string &out) {
    switch (value.getType()) {
        case Value::Type::VECTOR: {
            if (depth > 0) {
                out += '\n';
                appendTabs(out, depth);
            }
            out += "[\n";
            const ValueVector &list = value.asValueVector();
            for (size_t i = 0; i < list.size(); ++i) {
                appendTabs(out, depth + 1);
                out += std::to_string(i);
                out += ": ";
                describe(list[i], depth + 1, out);
            }
            appendTabs(out, depth);
            out += "]\n";
            break;
        }
        case Value::Type::MAP:
            describeEntries(value.asValueMap(), depth, '{', '}', [](const auto &e) { return e.first; }, out);
            break;
        case Value::Type::INT_KEY_MAP:
            describeEntries(value.asIntKeyMap(), depth, '{', '}', [](const auto &e) { return std::to_string(e.first); }, out);
            break;
        default:
            out += value.asString();
            out += '\n';
            break;
    }
}

} // namespace

Value::Value(unsigned char v) : _type(Type::BYTE) { _field.byteVal = v; }
Value::Value(int v) : _type(Type::INTEGER) { _field.intVal = v; }
Value::Value(unsigned int v) : _type(Type::UNSIGNED) { _field.unsignedVal = v; }
Value::Value(float v) : _type(Type::FLOAT) { _field.floatVal = v; }
Value::Value(double v) : _type(Type::DOUBLE) { _field.doubleVal = v; }
Value::Value(bool v) : _type(Type::BOOLEAN) { _field.boolVal = v; }
Value::Value(const char *v) : _type(Type::STRING) { _field.strVal = allocate<std::string>(v != nullptr ? v : ""); }
Value::Value(const std::string &v) : _type(Type::STRING) { _field.strVal = allocate<std::string>(v); }
Value::Value(const ValueVector &v) : _type(Type::VECTOR) { _field.vectorVal = allocate<ValueVector>(v); }
Value::Value(ValueVector &&v) : _type(Type::VECTOR) { _field.vectorVal = allocate<ValueVector>(std::move(v)); }
Value::Value(const ValueMap &v) : _type(Type::MAP) { _field.mapVal = allocate<ValueMap>(v); }
Value::Value(ValueMap &&v) : _type(Type::MAP) { _field.mapVal = allocate<ValueMap>(std::move(v)); }
Value::Value(const ValueMapIntKey &v) : _type(Type::INT_KEY_MAP) { _field.intKeyMapVal = allocate<ValueMapIntKey>(v); }
Value::Value(ValueMapIntKey &&v) : _type(Type::INT_KEY_MAP) { _field.intKeyMapVal = allocate<ValueMapIntKey>(std::move(v)); }

Value::Value(const Value &other) { *this = other; }

Value::Value(Value &&other) noexcept : _field(other._field), _type(other._type) {
    other._field.bits = 0;
    other._type = Type::NONE;
}

Value::~Value() { clear(); }

Value &Value::operator=(const Value &other) {
    if (this == &other) {
        return *this;
    }
    reset(other._type);
    switch (other._type) {
        case Type::STRING:
            if (_field.strVal == nullptr) _field.strVal = allocate<std::string>();
            if (_field.strVal != nullptr && other._field.strVal != nullptr) *_field.strVal = *other._field.strVal;
            break;
        case Type::VECTOR:
            if (_field.vectorVal == nullptr) _field.vectorVal = allocate<ValueVector>();
            if (_field.vectorVal != nullptr && other._field.vectorVal != nullptr) *_field.vectorVal = *other._field.vectorVal;
            break;
        case Type::MAP:
            if (_field.mapVal == nullptr) _field.mapVal = allocate<ValueMap>();
            if (_field.mapVal != nullptr && other._field.mapVal != nullptr) *_field.mapVal = *other._field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            if (_field.intKeyMapVal == nullptr) _field.intKeyMapVal = allocate<ValueMapIntKey>();
            if (_field.intKeyMapVal != nullptr && other._field.intKeyMapVal != nullptr) {
                *_field.intKeyMapVal = *other._field.intKeyMapVal;
            }
            break;
        default:
            _field.bits = other._field.bits;
            break;
    }
    return *this;
}

Value &Value::operator=(Value &&other) noexcept {
    if (this == &other) {
        return *this;
    }
    clear();
    _field = other._field;
    _type = other._type;
    other._field.bits = 0;
    other._type = Type::NONE;
    return *this;
}

void Value::setScalar(Type type) {
    if (_type != type) {
        clear();
        _type = type;
    }
}

Value &Value::operator=(unsigned char v) { setScalar(Type::BYTE); _field.byteVal = v; return *this; }
Value &Value::operator=(int v) { setScalar(Type::INTEGER); _field.intVal = v; return *this; }
Value &Value::operator=(unsigned int v) { setScalar(Type::UNSIGNED); _field.unsignedVal = v; return *this; }
Value &Value::operator=(float v) { setScalar(Type::FLOAT); _field.floatVal = v; return *this; }
Value &Value::operator=(double v) { setScalar(Type::DOUBLE); _field.doubleVal = v; return *this; }
Value &Value::operator=(bool v) { setScalar(Type::BOOLEAN); _field.boolVal = v; return *this; }

Value &Value::operator=(const char *v) { return *this = std::string(v != nullptr ? v : ""); }

// Assigning into a value of the same kind reuses its container; otherwise a new one is made.
#define OX_VALUE_ASSIGN_CONTAINER(ArgType, TYPE, member, argExpr)        \
    Value &Value::operator=(ArgType v) {                                 \
        if (_type == Type::TYPE && _field.member != nullptr) {           \
            *_field.member = argExpr;                                    \
        } else {                                                         \
            clear();                                                     \
            _field.member = allocate<std::remove_pointer_t<decltype(_field.member)>>(argExpr); \
            _type = Type::TYPE;                                          \
        }                                                                \
        return *this;                                                    \
    }

OX_VALUE_ASSIGN_CONTAINER(const std::string &, STRING, strVal, v)
OX_VALUE_ASSIGN_CONTAINER(const ValueVector &, VECTOR, vectorVal, v)
OX_VALUE_ASSIGN_CONTAINER(ValueVector &&, VECTOR, vectorVal, std::move(v))
OX_VALUE_ASSIGN_CONTAINER(const ValueMap &, MAP, mapVal, v)
OX_VALUE_ASSIGN_CONTAINER(ValueMap &&, MAP, mapVal, std::move(v))
OX_VALUE_ASSIGN_CONTAINER(const ValueMapIntKey &, INT_KEY_MAP, intKeyMapVal, v)
OX_VALUE_ASSIGN_CONTAINER(ValueMapIntKey &&, INT_KEY_MAP, intKeyMapVal, std::move(v))

#undef OX_VALUE_ASSIGN_CONTAINER

bool Value::operator==(const Value &other) const {
    if (this == &other) return true;
    if (_type != other._type) return false;
    switch (_type) {
        case Type::NONE: return true;
        case Type::BYTE: return _field.byteVal == other._field.byteVal;
        case Type::BOOLEAN: return _field.boolVal == other._field.boolVal;
        case Type::INTEGER: return _field.intVal == other._field.intVal;
        case Type::UNSIGNED: return _field.unsignedVal == other._field.unsignedVal;
        case Type::FLOAT: return std::fabs(_field.floatVal - other._field.floatVal) <= FLOAT_TOLERANCE;
        case Type::DOUBLE: return std::fabs(_field.doubleVal - other._field.doubleVal) <= DOUBLE_TOLERANCE;
        case Type::STRING: {
            const std::string *a = _field.strVal;
            const std::string *b = other._field.strVal;
            if (a == nullptr || b == nullptr) return (a == nullptr || a->empty()) && (b == nullptr || b->empty());
            return *a == *b;
        }
        case Type::VECTOR: {
            const ValueVector *a = _field.vectorVal;
            const ValueVector *b = other._field.vectorVal;
            if (a == nullptr || b == nullptr) return (a == nullptr || a->empty()) && (b == nullptr || b->empty());
            return *a == *b;
        }
        case Type::MAP: return mapsEqual(_field.mapVal, other._field.mapVal);
        case Type::INT_KEY_MAP: return mapsEqual(_field.intKeyMapVal, other._field.intKeyMapVal);
    }
    return false;
}

unsigned char Value::asByte() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return static_cast<unsigned char>(_field.intVal);
        case Type::UNSIGNED: return static_cast<unsigned char>(_field.unsignedVal);
        case Type::FLOAT: return static_cast<unsigned char>(truncateToInt64(_field.floatVal));
        case Type::DOUBLE: return static_cast<unsigned char>(truncateToInt64(_field.doubleVal));
        case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
        case Type::STRING: return _field.strVal ? static_cast<unsigned char>(atoi(_field.strVal->c_str())) : 0;
        default: return 0;
    }
}

int Value::asInt() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return _field.intVal;
        case Type::UNSIGNED: return static_cast<int>(_field.unsignedVal);
        case Type::FLOAT: return static_cast<int>(truncateToInt64(_field.floatVal));
        case Type::DOUBLE: return static_cast<int>(truncateToInt64(_field.doubleVal));
        case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
        case Type::STRING: return _field.strVal ? atoi(_field.strVal->c_str()) : 0;
        default: return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return static_cast<unsigned int>(_field.intVal);
        case Type::UNSIGNED: return _field.unsignedVal;
        case Type::FLOAT: return static_cast<unsigned int>(truncateToInt64(_field.floatVal));
        case Type::DOUBLE: return static_cast<unsigned int>(truncateToInt64(_field.doubleVal));
        case Type::BOOLEAN: return _field.boolVal ? 1U : 0U;
        case Type::STRING: return _field.strVal ? static_cast<unsigned int>(strtoul(_field.strVal->c_str(), nullptr, 10)) : 0U;
        default: return 0;
    }
}

float Value::asFloat() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return static_cast<float>(_field.intVal);
        case Type::UNSIGNED: return static_cast<float>(_field.unsignedVal);
        case Type::FLOAT: return _field.floatVal;
        case Type::DOUBLE: return static_cast<float>(_field.doubleVal);
        case Type::BOOLEAN: return _field.boolVal ? 1.0F : 0.0F;
        case Type::STRING: return _field.strVal ? static_cast<float>(utils::atof(_field.strVal->c_str())) : 0.0F;
        default: return 0.0F;
    }
}

double Value::asDouble() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return _field.intVal;
        case Type::UNSIGNED: return _field.unsignedVal;
        case Type::FLOAT: return _field.floatVal;
        case Type::DOUBLE: return _field.doubleVal;
        case Type::BOOLEAN: return _field.boolVal ? 1.0 : 0.0;
        case Type::STRING: return _field.strVal ? utils::atof(_field.strVal->c_str()) : 0.0;
        default: return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal != 0;
        case Type::INTEGER: return _field.intVal != 0;
        case Type::UNSIGNED: return _field.unsignedVal != 0;
        case Type::FLOAT: return _field.floatVal != 0.0F;
        case Type::DOUBLE: return _field.doubleVal != 0.0;
        case Type::BOOLEAN: return _field.boolVal;
        // Any text counts as true, "0" and "false" included: callers rely on presence.
        case Type::STRING: return true;
        default: return false;
    }
}

std::string Value::asString() const {
    if (_type == Type::STRING) {
        return _field.strVal != nullptr ? *_field.strVal : std::string();
    }
    std::ostringstream out;
    switch (_type) {
        case Type::BYTE: out << static_cast<char>(_field.byteVal); break;
        case Type::INTEGER: out << _field.intVal; break;
        case Type::UNSIGNED: out << _field.unsignedVal; break;
        case Type::FLOAT: out << std::fixed << std::setprecision(7) << _field.floatVal; break;
        case Type::DOUBLE: out << std::fixed << std::setprecision(16) << _field.doubleVal; break;
        case Type::BOOLEAN: out << (_field.boolVal ? "true" : "false"); break;
        default: break;
    }
    return out.str();
}

std::string Value::getDescription() const {
    std::string out("\n");
    describe(*this, 0, out);
    return out;
}

void Value::clear() {
    switch (_type) {
        case Type::STRING: delete _field.strVal; break;
        case Type::VECTOR: delete _field.vectorVal; break;
        case Type::MAP: delete _field.mapVal; break;
        case Type::INT_KEY_MAP: delete _field.intKeyMapVal; break;
        default: break;
    }
    _field.bits = 0;
    _type = Type::NONE;
}

void Value::reset(Type type) {
    if (_type == type) {
        return;
    }
    clear();
    switch (type) {
        case Type::STRING: _field.strVal = allocate<std::string>(); break;
        case Type::VECTOR: _field.vectorVal = allocate<ValueVector>(); break;
        case Type::MAP: _field.mapVal = allocate<ValueMap>(); break;
        case Type::INT_KEY_MAP: _field.intKeyMapVal = allocate<ValueMapIntKey>(); break;
        default: break;
    }
    _type = type;
}

} // namespace ox
