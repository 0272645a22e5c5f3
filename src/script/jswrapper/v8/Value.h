#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace se {

class Object;
class HandleObject;

// One script value in native form. Strings are the only heap content; an Object value holds
// one reference on its object, and one root as well when it was set auto-rooted.
class Value final {
public:
    enum class Type : uint8_t { Undefined = 0, Null, Number, Boolean, String, Object, BigInt };

    static const Value Null;
    static const Value Undefined;

    Value() = default;
    explicit Value(Type type);
    Value(bool v);
    Value(signed char v);
    Value(unsigned char v);
    Value(short v);
    Value(unsigned short v);
    Value(int v);
    Value(unsigned int v);
    Value(long long v);
    Value(unsigned long long v);
    Value(float v);
    Value(double v);
    Value(const char *v);
    Value(const std::string &v);
    Value(Object *object, bool autoRootd = false);
    Value(const HandleObject &object, bool autoRootd = false);
    Value(const Value &other);
    Value(Value &&other) noexcept;
    ~Value() {
        if (holdsHeapContent()) releaseContent();
    }

    Value &operator=(const Value &other);
    Value &operator=(Value &&other) noexcept;

    void setUndefined() { reset(Type::Undefined); }
    void setNull() { reset(Type::Null); }
    void setBoolean(bool v) {
        reset(Type::Boolean);
        _u.word = 0;
        _u.b = v;
    }
    void setInt8(int8_t v) { setNumber(v); }
    void setUint8(uint8_t v) { setNumber(v); }
    void setInt16(int16_t v) { setNumber(v); }
    void setUint16(uint16_t v) { setNumber(v); }
    void setInt32(int32_t v) { setNumber(v); }
    void setUint32(uint32_t v) { setNumber(v); }
    void setFloat(float v) { setNumber(v); }
    void setDouble(double v) { setNumber(v); }
    void setNumber(double v) {
        reset(Type::Number);
        _u.number = v;
    }
    void setLong(long v) { setNumber(static_cast<double>(v)); }
    void setUlong(unsigned long v) { setNumber(static_cast<double>(v)); }
    void setUIntptr_t(unsigned long v) { setNumber(static_cast<double>(v)); }
    void setInt64(long long v) {
        reset(Type::BigInt);
        _u.bigint = v;
        _unsignedBigInt = false;
    }
    void setUint64(unsigned long long v) { setInt64(static_cast<long long>(v)); }
    // A 64-bit value that reaches script as an unsigned BigInt, also as the result of a native
    // call (which hands other BigInts to script as Numbers).
    void setUnsignedBigInt(uint64_t v) {
        setInt64(static_cast<long long>(v));
        _unsignedBigInt = true;
    }
    void setString(const char *v);
    void setString(const std::string &v);
    void setString(std::string &&v); // takes the text's storage
    void setString(const std::string_view &v);
    void setObject(Object *object, bool autoRootd = false);
    void setObject(const HandleObject &object, bool autoRootd = false);
    // An argument of the native call that is running: a V8 handle of the call keeps the script
    // object alive until the call returns, so no root is taken. A copy or a move of this value,
    // and any change of its object, takes a real root, so nothing that outlives the call holds
    // the object unrooted. Only the call wrappers make these, for the arguments they drop after
    // the call. Inline (defined in Object.h): it is on the path of every call.
    inline void setCallArgument(Object *object);
    // A number, boolean, null or undefined argument written into an argument list entry, which
    // holds nothing when a call converts into it (releaseCallArgument ran after its last use),
    // so there is no old content to let go first. Only the call wrappers write these.
    void setCallNumber(double v) {
        _u.number = v;
        _type = Type::Number;
    }
    void setCallBoolean(bool v) {
        _u.word = 0;
        _u.b = v;
        _type = Type::Boolean;
    }
    void setCallNullOrUndefined(Type type) {
        _u.word = 0;
        _type = type;
    }
    // Lets go of what an argument list entry holds after the call (a string, an object, a borrowed
    // handle), leaving it Undefined; a number, boolean, null or undefined entry holds nothing and
    // stays as it is, as every call converts into each entry it uses. Inline for the common kinds.
    inline void releaseCallArgument();
    // A string or plain object argument of the running call kept as the call's own V8 handle
    // (`slot`, the address a v8::Local holds): most bindings read such an argument once, and
    // reading it straight from V8 spares a native copy of the text or a native Object for the
    // script object. The value turns into an ordinary one (a string copy, a held Object) the
    // first time anything needs that form: toString, toObject, a copy or a move. Only the call
    // wrappers make these, for the arguments they drop before the call returns.
    void setBorrowedArgument(Type type, const void *slot) {
        reset(Type::Undefined);
        _type = type;
        _u.slot = slot;
        _borrowed = true;
    }
    bool isBorrowed() const { return _borrowed; }
    // The V8 slot of a borrowed argument (see setBorrowedArgument).
    const void *borrowedSlot() const { return _u.slot; }
    // The text of a String value written into out, reusing out's storage; a borrowed string is
    // read straight from V8.
    void copyStringTo(std::string *out) const;
    // Releases the content when the type changes; an unchanged type keeps it.
    void reset(Type type) {
        if (_type == type && !_borrowed) return;
        if (holdsHeapContent() || type == Type::String) {
            resetSlow(type);
            return;
        }
        _u.word = 0;
        _type = type;
        _unsignedBigInt = false;
    }

    bool toBoolean() const { return _u.b; }
    const std::string &toString() const {
        if (_borrowed) adoptBorrowed();
        return *_u.str;
    }
    Object *toObject() const {
        if (_borrowed) adoptBorrowed();
        return _u.obj;
    }

    int8_t toInt8() const;
    uint8_t toUint8() const;
    int16_t toInt16() const;
    uint16_t toUint16() const;
    int32_t toInt32() const;
    uint32_t toUint32() const;
    uint32_t toUint() const { return toUint32(); }
    int64_t toInt64() const;
    uint64_t toUint64() const;
    long toLong() const;
    unsigned long toUlong() const;
    float toFloat() const { return static_cast<float>(toDouble()); }
    double toDouble() const { return _type == Type::Number ? _u.number : toDoubleSlow(); }
    double toNumber() const { return toDouble(); }

    std::string toStringForce() const;

    Type getType() const { return _type; }
    bool isAutoRooted() const { return _autoRootd || _heldByCall || _borrowed; }
    // An argument of the running native call: the call's own V8 handle keeps it until it returns.
    bool isCallArgument() const { return _heldByCall || _borrowed; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNullOrUndefined() const { return _type == Type::Undefined || _type == Type::Null; }
    bool isNumber() const { return _type == Type::Number; }
    bool isBoolean() const { return _type == Type::Boolean; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }
    bool isBigInt() const { return _type == Type::BigInt; }
    bool isUnsignedBigInt() const { return _type == Type::BigInt && _unsignedBigInt; }

private:
    bool holdsHeapContent() const { return _type == Type::String || _type == Type::Object; }
    void releaseContent();
    void resetSlow(Type type);
    double toDoubleSlow() const;
    int64_t truncatedInt64() const;
    // Turns a borrowed argument into the ordinary form of its type. The value is never a
    // constant then (constants are never borrowed), so changing it here is sound.
    void adoptBorrowed() const;

    union {
        double number;
        bool b;
        std::string *str;
        Object *obj;
        int64_t bigint;
        uint64_t word;
        const void *slot; // of a borrowed argument
    } _u{.word = 0};
    Type _type{Type::Undefined};
    bool _autoRootd{false};
    bool _heldByCall{false};
    bool _unsignedBigInt{false};
    bool _borrowed{false};
    // A held argument becomes an ordinary rooted value.
    void rootHeldArgument();
};

using ValueList = std::vector<Value>;

// Handed out as the argument list of calls that carry none.
extern const ValueList EmptyValueArray;

// Prepared argument lists, so that an ordinary native call from script allocates none: one
// level per nesting depth of native calls, at each level one list per argument count.
class ValueArrayPool final {
public:
    static constexpr uint32_t MAX_DEPTH = 5;
    static constexpr uint32_t MAX_ARGS = 20;

    ValueArrayPool();

    // The list for a call with argc arguments at the current depth, or a fresh one (to be
    // deleted by the caller, as needDelete says) when the pool has none; null when out of memory.
    ValueList *get(uint32_t argc, bool &needDelete) {
        if (depth < MAX_DEPTH && argc <= MAX_ARGS) {
            needDelete = false;
            return &_levels[depth][argc];
        }
        return getFresh(argc, needDelete);
    }
    void initPool(uint32_t level);

    uint32_t depth{0};

private:
    ValueList *getFresh(uint32_t argc, bool &needDelete);

    ValueList _levels[MAX_DEPTH][MAX_ARGS + 1];
};

extern ValueArrayPool gValueArrayPool;

} // namespace se
