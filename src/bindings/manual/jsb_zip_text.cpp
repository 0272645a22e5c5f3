// zipUtils on jsb and the global TextEncoder and TextDecoder.
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "base/UTF8.h"
#include "base/ZipUtils.h"
#include "script/jswrapper/v8/SeApi.h"
#include "script/jswrapper/v8/Utils.h"
#include "bindings/manual/internal/ScriptArgs.h"
#include "bindings/auto/jsb_global_manual_auto.h"
#include "bindings/auto/jsb_text_codecs_manual_auto.h"
#include "bindings/manual/internal/ScriptCodecs.h"

using ox::jsb_internal::byteArg;
using ox::jsb_internal::setArrayBufferResult;

namespace {

struct FreeDeleter {
    void operator()(unsigned char *p) const { std::free(p); }
};
using OwnedBytes = std::unique_ptr<unsigned char, FreeDeleter>;


// Reads the byte argument of a zipUtils function, or reports why not and fails.
#define ZIP_BYTES(funcName, value)                                                      \
    std::string storage;                                                                \
    const uint8_t *data = nullptr;                                                      \
    size_t length = 0;                                                                  \
    const char *bytesError = nullptr;                                                   \
    JSB_CHECK(byteArg(value, &storage, &data, &length, &bytesError), funcName, "%s", bytesError)

#define EXACT_ARGS(args, n)                    \
    if ((args).size() != (n)) {                \
        JSB_REPORT_ARGC((args).size(), (n));   \
        return false;                          \
    }

#define PATH_ARG(funcName, value) \
    JSB_CHECK((value).isString(), funcName, "path is invalid!"); \
    const std::string &path = (value).toString()

} // namespace

// The functions the declarations name (global.toml), defined on their object by its definer.
namespace ox::global_manual {

bool JSB_zipUtils_inflateMemory(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    if (args.empty()) {
        JSB_REPORT_ARGC(0, 1);
        return false;
    }
    JSB_CHECK(args.size() <= 2, "JSB_zipUtils_inflateMemory", "args number is not as expected!");
    JSB_CHECK(args.size() == 1 || args[1].isNumber(), "JSB_zipUtils_inflateMemory", "outLengthHint is invalid!");
    ZIP_BYTES("JSB_zipUtils_inflateMemory", args[0]);
    unsigned char *out = nullptr;
    uint32_t outLength = 0;
    if (args.size() == 1) {
        outLength = ox::ZipUtils::inflateMemory(data, static_cast<uint32_t>(length), &out);
    } else {
        outLength = ox::ZipUtils::inflateMemoryWithHint(data, static_cast<uint32_t>(length), &out, args[1].toUint32());
    }
    OwnedBytes owned(out);
    setArrayBufferResult(&s.result(), owned.get(), outLength);
    return true;
}

bool JSB_zipUtils_inflateGZipFile(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    PATH_ARG("JSB_zipUtils_inflateGZipFile", args[0]);
    unsigned char *out = nullptr;
    const int outLength = ox::ZipUtils::inflateGZipFile(path.c_str(), &out);
    OwnedBytes owned(out);
    setArrayBufferResult(&s.result(), owned.get(), outLength > 0 ? static_cast<size_t>(outLength) : 0);
    return true;
}

bool JSB_zipUtils_isGZipFile(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    PATH_ARG("JSB_zipUtils_isGZipFile", args[0]);
    s.result().setBoolean(ox::ZipUtils::isGZipFile(path.c_str()));
    return true;
}

bool JSB_zipUtils_isGZipBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    ZIP_BYTES("JSB_zipUtils_isGZipBuffer", args[0]);
    s.result().setBoolean(ox::ZipUtils::isGZipBuffer(data, static_cast<uint32_t>(length)));
    return true;
}

bool JSB_zipUtils_inflateOXZFile(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    PATH_ARG("JSB_zipUtils_inflateOXZFile", args[0]);
    unsigned char *out = nullptr;
    const int outLength = ox::ZipUtils::inflateOXZFile(path.c_str(), &out);
    OwnedBytes owned(out);
    setArrayBufferResult(&s.result(), owned.get(), outLength > 0 ? static_cast<size_t>(outLength) : 0);
    return true;
}

bool JSB_zipUtils_inflateOXZBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    ZIP_BYTES("JSB_zipUtils_inflateOXZBuffer", args[0]);
    unsigned char *out = nullptr;
    const int outLength = ox::ZipUtils::inflateOXZBuffer(data, static_cast<uint32_t>(length), &out);
    OwnedBytes owned(out);
    setArrayBufferResult(&s.result(), owned.get(), outLength > 0 ? static_cast<size_t>(outLength) : 0);
    return true;
}

bool JSB_zipUtils_isOXZFile(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    PATH_ARG("JSB_zipUtils_isOXZFile", args[0]);
    s.result().setBoolean(ox::ZipUtils::isOXZFile(path.c_str()));
    return true;
}

bool JSB_zipUtils_isOXZBuffer(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    ZIP_BYTES("JSB_zipUtils_isOXZBuffer", args[0]);
    s.result().setBoolean(ox::ZipUtils::isOXZBuffer(data, static_cast<uint32_t>(length)));
    return true;
}

bool JSB_zipUtils_setPvrEncryptionKeyPart(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 2);
    JSB_CHECK(args[0].isNumber() && args[1].isNumber(), "JSB_zipUtils_setPvrEncryptionKeyPart",
              "args is not as expected");
    ox::ZipUtils::setPvrEncryptionKeyPart(args[0].toInt32(), args[1].toUint32());
    return true;
}

bool JSB_zipUtils_setPvrEncryptionKey(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 4);
    JSB_CHECK(args[0].isNumber() && args[1].isNumber(), "JSB_zipUtils_setPvrEncryptionKey", "args is not as expected");
    ox::ZipUtils::setPvrEncryptionKey(args[0].toUint32(), args[1].toUint32(), args[2].toUint32(), args[3].toUint32());
    return true;
}

} // namespace ox::global_manual

namespace ox::text_codecs_manual {

// --- text codecs ---

// The codecs hold no native data; their script objects still need to reach their se::Object so
// that methods see the receiver.
void linkReceiver(se::State &s) {
    if (se::Object *self = s.receiver()) {
        se::internal::setPrivate(se::ScriptEngine::getInstance()->getIsolate(), self->_getWrap(), self);
    }
}

bool js_TextEncoder_constructor(se::State &s) { // NOLINT(readability-identifier-naming)
    linkReceiver(s);
    return true;
}
bool js_TextEncoder_finalize(se::State & /*s*/) { return true; }    // NOLINT(readability-identifier-naming)

bool js_TextEncoder_encode(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    JSB_CHECK(args[0].isString(), "js_TextEncoder_encode", "js_TextEncoder_encode, arg0 is not a string");
    const std::string &text = args[0].toString();
    se::HandleObject bytes(se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, text.data(), text.size()));
    s.result().setObject(bytes);
    return true;
}

bool js_TextDecoder_constructor(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    std::string encoding = "utf-8";
    if (!args.empty() && args[0].isString()) {
        std::string label = args[0].toString();
        for (char &c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (label == "utf-16" || label == "utf-16le") {
            encoding = "utf-16le";
        } else if (label != "utf-8" && label != "utf8" && label != "unicode-1-1-utf-8") {
            OX_LOGW("TextDecoder only supports utf-8 and utf-16, but got: %s", label.c_str());
        }
    }
    linkReceiver(s);
    se::Object *self = s.receiver();
    self->setProperty("encoding", se::Value(encoding));
    self->setProperty("fatal", se::Value(false));
    self->setProperty("ignoreBOM", se::Value(false));
    return true;
}
bool js_TextDecoder_finalize(se::State & /*s*/) { return true; } // NOLINT(readability-identifier-naming)

bool js_TextDecoder_decode(se::State &s) { // NOLINT(readability-identifier-naming)
    const auto &args = s.argList();
    EXACT_ARGS(args, 1);
    se::Object *view = args[0].isObject() ? args[0].toObject() : nullptr;
    JSB_CHECK(view && view->isTypedArray(), "js_TextDecoder_decode", "js_TextDecoder_decode, arg0 is not a Uint8Array");
    // The encoding is read first: its getter may be script that releases the array's buffer.
    se::Value encoding;
    if (!s.receiver() || !s.receiver()->getProperty("encoding", &encoding) || !encoding.isString()) {
        SE_REPORT_ERROR("TextDecoder.encoding is not a string");
        return true;
    }
    uint8_t *data = nullptr;
    size_t length = 0;
    JSB_CHECK(view->getTypedArrayData(&data, &length), "js_TextDecoder_decode",
              "js_TextDecoder_decode, get typedarray data failed!");
    if (encoding.toString() == "utf-8") {
        s.result().setString(std::string(reinterpret_cast<const char *>(data), length));
    } else if (encoding.toString() == "utf-16le") {
        std::u16string units(length / 2, u'\0');
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
        std::string utf8;
        ox::StringUtils::UTF16ToUTF8(units, utf8);
        s.result().setString(utf8);
    } else {
        SE_REPORT_ERROR("Wrong encoding: %s, only utf-8 & utf-16 are supported", encoding.toString().c_str());
    }
    return true;
}

} // namespace ox::text_codecs_manual

