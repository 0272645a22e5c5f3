#pragma once

#include <cstddef>
#include <string>

namespace ox {

// Receives an XML document as a depth-first stream of callbacks. ctx is the SAXParser that is
// parsing; strings are only valid during the call.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    // atts holds name, value, name, value, ... in document order, then a null pointer.
    virtual void startElement(void *ctx, const char *name, const char **atts) = 0;
    virtual void endElement(void *ctx, const char *name) = 0;
    // s is the text with entities resolved and whitespace kept; len counts its bytes.
    virtual void textHandler(void *ctx, const char *s, int len) = 0;
};

class SAXParser {
public:
    SAXParser() = default;
    ~SAXParser() = default;

    // The encoding is taken from the document itself; always true.
    bool init(const char *encoding);
    void setDelegator(SAXDelegator *delegator) { _delegator = delegator; }

    // A malformed document is not an error: the delegate hears at most the part before the
    // error and the result is still true.
    bool parse(const char *xmlData, size_t dataLength);
    // Reads the file through the file utilities' search paths; false when it is missing or empty.
    bool parse(const std::string &filename);

    static void startElement(void *ctx, const unsigned char *name, const unsigned char **atts);
    static void endElement(void *ctx, const unsigned char *name);
    static void textHandler(void *ctx, const unsigned char *s, int len);

private:
    SAXDelegator *_delegator{nullptr};
};

} // namespace ox
