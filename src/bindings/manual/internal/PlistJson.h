#pragma once

#include <string>

#include "platform/io/SAXParser.h"

namespace ox::jsb_internal {

// Turns a property list into JSON text while the parser walks it: dict and array become object
// and array, key/string/true/false/integer/real their JSON forms. Keys and strings are escaped
// and numbers are checked, so no text of the document can change the JSON's structure; elements
// without a JSON form (date, data) add nothing, which leaves text that does not parse.
class JSPlistDelegator final : public SAXDelegator {
public:
    JSPlistDelegator() = default;
    ~JSPlistDelegator() override;

    SAXParser *getParser() { return &_parser; }
    std::string parseText(const std::string &text);
    std::string parse(const std::string &path);

    void startElement(void *ctx, const char *name, const char **atts) override;
    void endElement(void *ctx, const char *name) override;
    void textHandler(void *ctx, const char *s, int len) override;

private:
    std::string run(bool fromFile, const std::string &input);

    SAXParser _parser;
    std::string _result;
    bool _isStoringCharacters{false};
    std::string _currentValue;
};

// The one delegator of the process, made on first use.
JSPlistDelegator &plistDelegator();

} // namespace ox::jsb_internal
