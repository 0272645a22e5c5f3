#include "platform/io/SAXParser.h"

#include <tinyxml2.h>

#include "base/FileUtils.h"

#include <cstring>
#include <vector>

namespace ox {

// Replays a parsed tinyxml2 document as SAX callbacks.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(SAXParser *parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLElement &element, const tinyxml2::XMLAttribute *firstAttribute) override {
        _attributes.clear();
        for (const tinyxml2::XMLAttribute *attr = firstAttribute; attr != nullptr; attr = attr->Next()) {
            _attributes.push_back(attr->Name());
            _attributes.push_back(attr->Value());
        }
        _attributes.push_back(nullptr);
        SAXParser::startElement(_parser, asBytes(element.Value()), reinterpret_cast<const unsigned char **>(_attributes.data()));
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement &element) override {
        SAXParser::endElement(_parser, asBytes(element.Value()));
        return true;
    }

    bool Visit(const tinyxml2::XMLText &text) override {
        const char *value = text.Value();
        SAXParser::textHandler(_parser, asBytes(value), static_cast<int>(std::strlen(value)));
        return true;
    }

private:
    static const unsigned char *asBytes(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

    SAXParser *_parser;
    // Reused across elements, so a document costs one growing array rather than one per element.
    std::vector<const char *> _attributes;
};

bool SAXParser::init(const char * /*encoding*/) { return true; }

bool SAXParser::parse(const char *xmlData, size_t dataLength) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(xmlData, dataLength);
    XmlSaxHander handler(this);
    return document.Accept(&handler);
}

bool SAXParser::parse(const std::string &filename) {
    FileUtils *files = FileUtils::getInstance();
    if (files == nullptr) {
        return false;
    }
    const Data data = files->getDataFromFile(filename);
    if (data.isNull()) {
        return false;
    }
    return parse(reinterpret_cast<const char *>(data.getBytes()), data.getSize());
}

void SAXParser::startElement(void *ctx, const unsigned char *name, const unsigned char **atts) {
    auto *parser = static_cast<SAXParser *>(ctx);
    if (parser->_delegator == nullptr) {
        return;
    }
    parser->_delegator->startElement(ctx, reinterpret_cast<const char *>(name), reinterpret_cast<const char **>(atts));
}

void SAXParser::endElement(void *ctx, const unsigned char *name) {
    auto *parser = static_cast<SAXParser *>(ctx);
    if (parser->_delegator == nullptr) {
        return;
    }
    parser->_delegator->endElement(ctx, reinterpret_cast<const char *>(name));
}

void SAXParser::textHandler(void *ctx, const unsigned char *s, int len) {
    auto *parser = static_cast<SAXParser *>(ctx);
    if (parser->_delegator == nullptr) {
        return;
    }
    parser->_delegator->textHandler(ctx, reinterpret_cast<const char *>(s), len);
}

} // namespace ox
