#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ox {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// Tagged variant for loosely typed data (property lists, configuration, script exchange).
// Scalars live inside the value; text and containers are owned through a pointer, so moves
// only copy the tag and the pointer.
class Value {
public:
    enum class Type : uint32_t {
        NONE = 0,
        BYTE,
        INTEGER,
        UNSIGNED,
        FLOAT,
        DOUBLE,
        BOOLEAN,
        STRING,
        VECTOR,
        MAP,
        INT_KEY_MAP,
    };

    static const Value VALUE_NULL;

    Value() = default;
    Value(unsigned char v);
    Value(int v);
    Value(unsigned int v);
    Value(float v);
    Value(double v);
    Value(bool v);
    Value(const char *v);
    Value(const std::string &v);
    Value(const ValueVector &v);
    Value(ValueVector &&v);
    Value(const ValueMap &v);
    Value(ValueMap &&v);
    Value(const ValueMapIntKey &v);
    Value(ValueMapIntKey &&v);
    Value(const Value &other);
    Value(Value &&other) noexcept;
    ~Value();

    Value &operator=(const Value &other);
    Value &operator=(Value &&other) noexcept;
    Value &operator=(unsigned char v);
    Value &operator=(int v);
    Value &operator=(unsigned int v);
    Value &operator=(float v);
    Value &operator=(double v);
    Value &operator=(bool v);
    Value &operator=(const char *v);
    Value &operator=(const std::string &v);
    Value &operator=(const ValueVector &v);
    Value &operator=(ValueVector &&v);
    Value &operator=(const ValueMap &v);
    Value &operator=(ValueMap &&v);
    Value &operator=(const ValueMapIntKey &v);
    Value &operator=(ValueMapIntKey &&v);

    bool operator==(const Value &other) const;
    bool operator!=(const Value &other) const { return !(*this == other); }

    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // No type check: the caller tests getType() first.
    ValueVector &asValueVector() { return *_field.vectorVal; }
    const ValueVector &asValueVector() const { return *_field.vectorVal; }
    ValueMap &asValueMap() { return *_field.mapVal; }
    const ValueMap &asValueMap() const { return *_field.mapVal; }
    ValueMapIntKey &asIntKeyMap() { return *_field.intKeyMapVal; }
    const ValueMapIntKey &asIntKeyMap() const { return *_field.intKeyMapVal; }

    bool isNull() const { return _type == Type::NONE; }
    Type getType() const { return _type; }

    std::string getDescription() const;

    void clear();
    // Keeps the content when the type is unchanged; otherwise clears and, for text and
    // containers, leaves an empty one of the new type.
    void reset(Type type);

private:
    void setScalar(Type type);

    union Field {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string *strVal;
        ValueVector *vectorVal;
        ValueMap *mapVal;
        ValueMapIntKey *intKeyMapVal;
        uint64_t bits;
    };

    Field _field{.bits = 0};
    Type _type{Type::NONE};
};

} // namespace ox
