#pragma once

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>

namespace ox::json {

// JSON from outside the program (servers, files, script) nests no deeper than this. Building,
// copying, writing and freeing a document all recurse once per level, so depth is refused while
// the text is parsed, before any of that runs; the parse itself is iterative.
inline constexpr unsigned MAX_NESTING = 128;

struct ParseOutcome {
    rapidjson::ParseErrorCode code{rapidjson::kParseErrorNone};
    size_t offset{0};   // where the parse stopped
    bool tooDeep{false}; // stopped at an array or object past the nesting limit
    bool ok() const { return code == rapidjson::kParseErrorNone && !tooDeep; }
};

// A reading handler (a document's own, or any other), with a count of open arrays and objects.
template <typename Document>
class NestingLimit {
public:
    NestingLimit(Document &document, unsigned limit) : _document(document), _limit(limit) {}
    bool tooDeep() const { return _tooDeep; }

    bool Null() { return _document.Null(); }
    bool Bool(bool b) { return _document.Bool(b); }
    bool Int(int i) { return _document.Int(i); }
    bool Uint(unsigned i) { return _document.Uint(i); }
    bool Int64(int64_t i) { return _document.Int64(i); }
    bool Uint64(uint64_t i) { return _document.Uint64(i); }
    bool Double(double d) { return _document.Double(d); }
    bool RawNumber(const char *str, rapidjson::SizeType length, bool copy) {
        return _document.RawNumber(str, length, copy);
    }
    bool String(const char *str, rapidjson::SizeType length, bool copy) { return _document.String(str, length, copy); }
    bool Key(const char *str, rapidjson::SizeType length, bool copy) { return _document.Key(str, length, copy); }
    bool StartObject() { return enter() && _document.StartObject(); }
    bool EndObject(rapidjson::SizeType count) {
        --_depth;
        return _document.EndObject(count);
    }
    bool StartArray() { return enter() && _document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) {
        --_depth;
        return _document.EndArray(count);
    }

private:
    bool enter() {
        _tooDeep = ++_depth > _limit;
        return !_tooDeep;
    }

    Document &_document;
    unsigned _limit;
    unsigned _depth{0};
    bool _tooDeep{false};
};

// Parses length bytes of text into document, refusing nesting past maxNesting. On failure the
// document is null. Flags add to the iterative parse (kParseValidateEncodingFlag, ...).
template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
ParseOutcome parseBounded(Document &document, const char *text, size_t length, unsigned maxNesting = MAX_NESTING) {
    ParseOutcome outcome;
    NestingLimit<Document> limit(document, maxNesting);
    auto parse = [&](Document &) {
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>> reader;
        rapidjson::MemoryStream bytes(text, text ? length : 0);
        const rapidjson::ParseResult result = reader.Parse<Flags | rapidjson::kParseIterativeFlag>(bytes, limit);
        outcome.code = result.Code();
        outcome.offset = result.Offset();
        return !result.IsError();
    };
    document.SetNull();
    document.Populate(parse);
    outcome.tooDeep = limit.tooDeep();
    if (!outcome.ok()) document.SetNull();
    return outcome;
}

// Reads length bytes of text through handler (rapidjson's reading interface), refusing nesting past
// maxNesting; nothing is built but what the handler keeps. A handler that returns false ends the
// reading with kParseErrorTermination.
template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Handler>
ParseOutcome readBounded(Handler &handler, const char *text, size_t length, unsigned maxNesting = MAX_NESTING) {
    ParseOutcome outcome;
    NestingLimit<Handler> limit(handler, maxNesting);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>> reader;
    rapidjson::MemoryStream bytes(text, text ? length : 0);
    const rapidjson::ParseResult result = reader.Parse<Flags | rapidjson::kParseIterativeFlag>(bytes, limit);
    outcome.code = result.Code();
    outcome.offset = result.Offset();
    outcome.tooDeep = limit.tooDeep();
    return outcome;
}

} // namespace ox::json
