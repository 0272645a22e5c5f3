// Any bytes read as a property list and replayed through the SAX parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "base/PropertyList.h"
#include "platform/io/SAXParser.h"

namespace {

// Reads every string it is handed, so a dangling or unterminated one shows up.
class Touch : public ox::SAXDelegator {
public:
    void startElement(void *, const char *name, const char **atts) override {
        total += std::strlen(name);
        for (const char **a = atts; *a != nullptr; ++a) {
            total += std::strlen(*a);
        }
    }
    void endElement(void *, const char *name) override { total += std::strlen(name); }
    void textHandler(void *, const char *s, int len) override {
        for (int i = 0; i < len; ++i) {
            total += static_cast<unsigned char>(s[i]);
        }
    }
    size_t total{0};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    ox::Value root;
    const bool taken = ox::plist::parse(text, size, root) && root.getType() == ox::Value::Type::MAP;
    ox::fuzz::verdict(taken);
    if (taken) {
        // What we write must read back to the same tree: writing it again gives the same text.
        ox::plist::valueMapCompact(root.asValueMap());
        std::string xml;
        if (ox::plist::serialize(root.asValueMap(), xml)) {
            ox::Value again;
            std::string xml2;
            if (!ox::plist::parse(xml.data(), xml.size(), again) || again.getType() != ox::Value::Type::MAP ||
                !ox::plist::serialize(again.asValueMap(), xml2) || xml2 != xml) {
                __builtin_trap();
            }
        }
    }
    ox::plist::getValueMapFromData(text, static_cast<int>(size));

    Touch touch;
    ox::SAXParser parser;
    parser.setDelegator(&touch);
    parser.parse(text, size);
    return 0;
}
