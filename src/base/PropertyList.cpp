#include "base/PropertyList.h"

#include "base/FileUtils.h"
#include "base/PropertyListBinary.h"
#include "base/PropertyListReading.h"

#include <fcntl.h>
#include <unistd.h>

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace ox::plist {

namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool isBlank(const char *s) { return trim(s).empty(); }

// The XML reader's state: where it is, what it cut, and why it gave up.
struct Reader {
    reading::Walk walk;
    std::string refusal;

    bool refuse(std::string why) {
        if (refusal.empty()) refusal = std::move(why);
        return false;
    }
};

// A piece of text for a refusal: quoted, and cut short when long.
std::string shown(std::string_view text) {
    constexpr size_t SHOWN = 40;
    return "\"" + std::string(text.substr(0, SHOWN)) + (text.size() > SHOWN ? "...\"" : "\"");
}

// The text of a leaf element (string, key, integer, real): its text and CDATA pieces joined.
bool leafText(Reader &r, const XMLElement &element, std::string &text) {
    text.clear();
    for (const XMLNode *child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToText() != nullptr) {
            text += child->Value();
        } else if (child->ToElement() != nullptr) {
            return r.refuse(std::string("has an element inside <") + element.Name() + ">");
        }
    }
    return true;
}

enum class Integer { READ, NOT_A_NUMBER, OUTSIDE_64_BITS };

// Decimal or 0x-hexadecimal, any value a 64-bit integer (signed or unsigned) holds, as its
// 64-bit two's complement.
Integer parseInteger(std::string_view s, uint64_t &bits, bool &fits32) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (s.empty() || end != s.data() + s.size() || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        return Integer::NOT_A_NUMBER;
    }
    if (ec == std::errc::result_out_of_range || (negative && magnitude > (uint64_t{1} << 63))) {
        return Integer::OUTSIDE_64_BITS;
    }
    bits = negative ? ~magnitude + 1 : magnitude;
    fits32 = magnitude <= (negative ? uint64_t{1} << 31 : uint64_t{INT32_MAX});
    return Integer::READ;
}

bool parseReal(Reader &r, std::string_view text, double &out) {
    std::string_view s = trim(text);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || end != s.data() + s.size() || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        return r.refuse("has the real " + shown(text) + ", which is no number");
    }
    if (ec == std::errc::result_out_of_range) {
        return r.refuse("has the real " + shown(text) + ", which lies outside the range of a double");
    }
    return true;
}

bool convert(Reader &r, const XMLElement &element, Value &out);

// Text between a container's elements may only be blank.
bool onlyBlankText(Reader &r, const XMLNode &child, const char *container) {
    const auto *text = child.ToText();
    if (text == nullptr || isBlank(text->Value())) return true;
    return r.refuse(std::string("has the text ") + shown(text->Value()) + " between the entries of " + container);
}

bool convertDict(Reader &r, const XMLElement &element, Value &out) {
    ValueMap map;
    std::string key;
    bool haveKey = false;
    for (const XMLNode *child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToText() != nullptr) {
            if (!onlyBlankText(r, *child, "a <dict>")) return false;
            continue;
        }
        const XMLElement *item = child->ToElement();
        if (item == nullptr) {
            continue; // comments and processing instructions
        }
        if (!haveKey) {
            if (std::strcmp(item->Name(), "key") != 0) {
                return r.refuse(std::string("has <") + item->Name() + "> where a <dict> needs a <key>");
            }
            if (!leafText(r, *item, key)) return false;
            haveKey = true;
            continue;
        }
        Value value;
        r.walk.enter(key);
        const bool converted = convert(r, *item, value);
        r.walk.leave();
        if (!converted) {
            return false;
        }
        map[key] = std::move(value);
        haveKey = false;
    }
    if (haveKey) {
        return r.refuse("has the key " + shown(key) + " without a value");
    }
    out = std::move(map);
    return true;
}

bool convertArray(Reader &r, const XMLElement &element, Value &out) {
    ValueVector vector;
    for (const XMLNode *child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->ToText() != nullptr) {
            if (!onlyBlankText(r, *child, "an <array>")) return false;
            continue;
        }
        if (const XMLElement *item = child->ToElement()) {
            r.walk.enter(vector.size());
            vector.emplace_back();
            const bool converted = convert(r, *item, vector.back());
            r.walk.leave();
            if (!converted) {
                return false;
            }
        }
    }
    out = std::move(vector);
    return true;
}

bool convert(Reader &r, const XMLElement &element, Value &out) {
    const std::string_view name = element.Name();
    std::string text;
    if (name == "dict") {
        return convertDict(r, element, out);
    }
    if (name == "array") {
        return convertArray(r, element, out);
    }
    if (name == "true" || name == "false") {
        out = name == "true";
        return true;
    }
    if (name == "date" || name == "data") {
        out = Value();
        return leafText(r, element, text);
    }
    if (name != "string" && name != "integer" && name != "real") {
        return r.refuse("has the element <" + std::string(name) + ">, which no property list holds");
    }
    if (!leafText(r, element, text)) {
        return false;
    }
    if (name == "string") {
        out = text;
        return true;
    }
    if (name == "integer") {
        uint64_t bits = 0;
        bool fits32 = false;
        switch (parseInteger(text, bits, fits32)) {
            case Integer::NOT_A_NUMBER: return r.refuse("has the integer " + shown(text) + ", which is no number");
            case Integer::OUTSIDE_64_BITS:
                return r.refuse("has the integer " + shown(text) + ", which lies outside 64 bits");
            case Integer::READ: break;
        }
        out = reading::low32(bits);
        if (!fits32) r.walk.cut(out.asInt());
        return true;
    }
    double value = 0;
    if (!parseReal(r, text, value)) {
        return false;
    }
    out = value;
    return true;
}

// ---- writing ----

void appendReference(std::string &xml, char c) { xml += "&#" + std::to_string(static_cast<int>(c)) + ";"; }

void appendEscaped(std::string &xml, const std::string &text) {
    // XML readers skip a text of spaces, tabs and line feeds alone: its first is written as a
    // reference, which they keep.
    const bool blank = !text.empty() && text.find_first_not_of(" \t\n") == std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (blank && i == 0) {
            appendReference(xml, c);
            continue;
        }
        switch (c) {
            case '&': xml += "&amp;"; break;
            case '<': xml += "&lt;"; break;
            case '>': xml += "&gt;"; break;
            case '\t':
            case '\n': xml += c; break;
            default:
                // Other control characters (a binary list may hold them) are no XML text: alone,
                // a form feed or vertical tab is skipped as space, and a carriage return becomes
                // a line feed. Written as references they read back as they were.
                if (static_cast<unsigned char>(c) < 0x20) {
                    appendReference(xml, c);
                } else {
                    xml += c;
                }
        }
    }
}

template <typename Number>
void appendNumber(std::string &xml, Number value) {
    if constexpr (std::is_floating_point_v<Number>) {
        if (std::isnan(value)) {
            xml += "nan";
            return;
        }
        if (std::isinf(value)) {
            xml += value > 0 ? "+infinity" : "-infinity";
            return;
        }
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    xml.append(buffer, result.ptr);
}

void indent(std::string &xml, int depth) { xml.append(static_cast<size_t>(depth), '\t'); }

bool appendValue(std::string &xml, const Value &value, int depth);

bool appendMap(std::string &xml, const ValueMap &map, int depth) {
    if (map.empty()) {
        xml += "<dict/>\n";
        return true;
    }
    // Sorted keys keep the file stable from one write to the next.
    std::vector<const ValueMap::value_type *> entries;
    entries.reserve(map.size());
    for (const auto &entry : map) {
        entries.push_back(&entry);
    }
    std::sort(entries.begin(), entries.end(), [](auto *a, auto *b) { return a->first < b->first; });
    xml += "<dict>\n";
    for (const auto *entry : entries) {
        indent(xml, depth + 1);
        xml += "<key>";
        appendEscaped(xml, entry->first);
        xml += "</key>\n";
        indent(xml, depth + 1);
        if (!appendValue(xml, entry->second, depth + 1)) {
            return false;
        }
    }
    indent(xml, depth);
    xml += "</dict>\n";
    return true;
}

bool appendVector(std::string &xml, const ValueVector &vector, int depth) {
    if (vector.empty()) {
        xml += "<array/>\n";
        return true;
    }
    xml += "<array>\n";
    for (const Value &item : vector) {
        indent(xml, depth + 1);
        if (!appendValue(xml, item, depth + 1)) {
            return false;
        }
    }
    indent(xml, depth);
    xml += "</array>\n";
    return true;
}

template <typename Number>
void appendLeaf(std::string &xml, const char *tag, Number value) {
    xml += '<';
    xml += tag;
    xml += '>';
    appendNumber(xml, value);
    xml += "</";
    xml += tag;
    xml += ">\n";
}

bool appendValue(std::string &xml, const Value &value, int depth) {
    switch (value.getType()) {
        case Value::Type::BYTE: appendLeaf(xml, "integer", static_cast<unsigned>(value.asByte())); return true;
        case Value::Type::INTEGER: appendLeaf(xml, "integer", value.asInt()); return true;
        case Value::Type::UNSIGNED: appendLeaf(xml, "integer", value.asUnsignedInt()); return true;
        case Value::Type::FLOAT: appendLeaf(xml, "real", value.asFloat()); return true;
        case Value::Type::DOUBLE: appendLeaf(xml, "real", value.asDouble()); return true;
        case Value::Type::BOOLEAN: xml += value.asBool() ? "<true/>\n" : "<false/>\n"; return true;
        case Value::Type::STRING:
            xml += "<string>";
            appendEscaped(xml, value.asString());
            xml += "</string>\n";
            return true;
        case Value::Type::VECTOR: return appendVector(xml, value.asValueVector(), depth);
        case Value::Type::MAP: return appendMap(xml, value.asValueMap(), depth);
        default: return false; // none and integer-keyed maps have no property-list form
    }
}

template <typename Container>
bool serializeRoot(const Container &root, std::string &xml) {
    xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n";
    bool ok = false;
    if constexpr (std::is_same_v<Container, ValueMap>) {
        ok = appendMap(xml, root, 0);
    } else {
        ok = appendVector(xml, root, 0);
    }
    xml += "</plist>\n";
    return ok;
}

bool writeAll(int fd, const std::string &content) {
    const char *p = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes a sibling temporary file and renames it over the target, so readers see either the
// old file or the whole new one.
bool writeAtomically(const std::string &fullPath, const std::string &content) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = fullPath + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), fullPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool parse(const char *data, size_t length, Value &root) {
    if (data == nullptr || length == 0) {
        return false;
    }
    if (isBinary(data, length)) {
        return parseBinary(data, length, root);
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (const tinyxml2::XMLError error = document.Parse(data, length); error != tinyxml2::XML_SUCCESS) {
        reading::refuse("XML", length,
                        error == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED
                            ? "nests its elements deeper than " + std::to_string(TINYXML2_MAX_ELEMENT_DEPTH)
                            : std::string("is no well-formed XML: ") + document.ErrorStr());
        return false;
    }
    const XMLElement *element = document.RootElement();
    if (element != nullptr && std::strcmp(element->Name(), "plist") == 0) {
        element = element->FirstChildElement();
    }
    Reader reader;
    if (element == nullptr) {
        reader.refuse("holds no object");
    } else if (convert(reader, *element, root)) {
        reader.walk.reportCuts("XML", length);
        return true;
    }
    reading::refuse("XML", length, reader.refusal);
    return false;
}

ValueMap getValueMapFromData(const char *data, int size) {
    Value root;
    if (size <= 0 || !parse(data, static_cast<size_t>(size), root) || root.getType() != Value::Type::MAP) {
        return {};
    }
    return std::move(root.asValueMap());
}

ValueMap getValueMapFromFile(const std::string &filename) {
    FileUtils *files = FileUtils::getInstance();
    if (files == nullptr) {
        return {};
    }
    const Data data = files->getDataFromFile(filename);
    return getValueMapFromData(reinterpret_cast<const char *>(data.getBytes()), static_cast<int>(data.getSize()));
}

ValueVector getValueVectorFromFile(const std::string &filename) {
    FileUtils *files = FileUtils::getInstance();
    if (files == nullptr) {
        return {};
    }
    const std::string fullPath = files->fullPathForFilename(filename);
    if (fullPath.empty()) {
        return {};
    }
    const Data data = files->getDataFromFile(fullPath);
    Value root;
    if (!parse(reinterpret_cast<const char *>(data.getBytes()), data.getSize(), root) ||
        root.getType() != Value::Type::VECTOR) {
        return {};
    }
    return std::move(root.asValueVector());
}

void valueMapCompact(ValueMap &valueMap) {
    for (auto it = valueMap.begin(); it != valueMap.end();) {
        Value &value = it->second;
        if (value.getType() == Value::Type::NONE) {
            it = valueMap.erase(it);
            continue;
        }
        if (value.getType() == Value::Type::MAP) {
            valueMapCompact(value.asValueMap());
        } else if (value.getType() == Value::Type::VECTOR) {
            valueVectorCompact(value.asValueVector());
        }
        ++it;
    }
}

void valueVectorCompact(ValueVector &valueVector) {
    std::erase_if(valueVector, [](const Value &v) { return v.getType() == Value::Type::NONE; });
    for (Value &value : valueVector) {
        if (value.getType() == Value::Type::MAP) {
            valueMapCompact(value.asValueMap());
        } else if (value.getType() == Value::Type::VECTOR) {
            valueVectorCompact(value.asValueVector());
        }
    }
}

bool serialize(const ValueMap &valueMap, std::string &xml) { return serializeRoot(valueMap, xml); }
bool serialize(const ValueVector &valueVector, std::string &xml) { return serializeRoot(valueVector, xml); }

bool writeValueMapToFile(ValueMap &valueMap, const std::string &fullPath) {
    valueMapCompact(valueMap);
    std::string xml;
    return serialize(valueMap, xml) && writeAtomically(fullPath, xml);
}

bool writeValueVectorToFile(const ValueVector &valueVector, const std::string &fullPath) {
    std::string xml;
    return serialize(valueVector, xml) && writeAtomically(fullPath, xml);
}

} // namespace ox::plist
