#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/FileUtils.h"
#include "platform/io/SAXParser.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Writes every callback as one line, so a whole document's stream compares as a list.
class Recorder : public ox::SAXDelegator {
public:
    void startElement(void *ctx, const char *name, const char **atts) override {
        std::string line = std::string("start ") + name + " [";
        for (const char **a = atts; *a != nullptr; a += 2) {
            line += std::string(a[0]) + "=" + a[1] + (a[2] != nullptr ? "," : "");
        }
        events.push_back(line + "]");
        contexts.push_back(ctx);
    }
    void endElement(void *ctx, const char *name) override {
        events.push_back(std::string("end ") + name);
        contexts.push_back(ctx);
    }
    void textHandler(void *ctx, const char *s, int len) override {
        events.push_back("text '" + std::string(s, static_cast<size_t>(len)) + "' " + std::to_string(len));
        contexts.push_back(ctx);
    }
    std::vector<std::string> events;
    std::vector<void *> contexts;
};

using Events = std::vector<std::string>;

struct Case {
    const char *name;
    std::string xml;
    Events expected;
};

TEST(SAXParserTest, DeliversDocumentDepthFirst) {
    const Case cases[] = {
        {"no attributes gives a bare terminator", "<a/>", {"start a []", "end a"}},
        {"attributes in document order", R"(<a z="1" b="two"/>)", {"start a [z=1,b=two]", "end a"}},
        {"entities resolved and counted resolved",
         "<t>x &amp; y &lt;&#65;&gt;</t>",
         {"start t []", "text 'x & y <A>' 9", "end t"}},
        {"whitespace kept", "<t>  two  spaces </t>", {"start t []", "text '  two  spaces ' 14", "end t"}},
        {"nested elements and mixed text",
         "<r k=\"v\"><a>1</a>mid<b><c/></b></r>",
         {"start r [k=v]", "start a []", "text '1' 1", "end a", "text 'mid' 3", "start b []", "start c []", "end c",
          "end b", "end r"}},
        {"CDATA is text", "<t><![CDATA[<raw>&]]></t>", {"start t []", "text '<raw>&' 6", "end t"}},
        {"declaration and comments are skipped", "<?xml version=\"1.0\"?><!-- c --><a/>", {"start a []", "end a"}},
        {"multi-byte text counts bytes", "<t>é</t>", {"start t []", "text 'é' 2", "end t"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        ox::SAXParser parser;
        ASSERT_TRUE(parser.init("UTF-8"));
        parser.setDelegator(&recorder);
        EXPECT_TRUE(parser.parse(c.xml.data(), c.xml.size()));
        EXPECT_EQ(recorder.events, c.expected);
        for (void *ctx : recorder.contexts) {
            EXPECT_EQ(ctx, &parser);
        }
    }
}

TEST(SAXParserTest, ParsesExactlyTheGivenLength) {
    const std::string xml = "<a/><garbage";
    Recorder recorder;
    ox::SAXParser parser;
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parse(xml.data(), 4));
    EXPECT_EQ(recorder.events, (Events{"start a []", "end a"}));
}

TEST(SAXParserTest, MalformedOrEmptyInputStillSucceeds) {
    // The XML reader drops a document it cannot finish, so nothing reaches the delegate.
    const std::string inputs[] = {"<a><b></a>", "<a", "", "<a></b>", "<a x=1/>", std::string("\0<a/>", 5)};
    for (const std::string &xml : inputs) {
        SCOPED_TRACE(xml);
        Recorder recorder;
        ox::SAXParser parser;
        parser.setDelegator(&recorder);
        EXPECT_TRUE(parser.parse(xml.data(), xml.size()));
        EXPECT_EQ(recorder.events, Events{});
    }
}

TEST(SAXParserTest, ParserWithoutDelegateIgnoresCallbacks) {
    ox::SAXParser parser;
    const std::string xml = "<a x=\"1\">t</a>";
    EXPECT_TRUE(parser.parse(xml.data(), xml.size()));
}

TEST(SAXParserTest, ParsesFilesThroughFileUtilities) {
    ASSERT_NE(ox::createFileUtils(), nullptr);
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "ox-sax-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "doc.xml") << "<a k=\"v\">t</a>";
    std::ofstream(dir / "empty.xml").close();

    Recorder recorder;
    ox::SAXParser parser;
    parser.setDelegator(&recorder);
    EXPECT_FALSE(parser.parse((dir / "missing.xml").string()));
    EXPECT_FALSE(parser.parse((dir / "empty.xml").string()));
    EXPECT_EQ(recorder.events, Events{});
    EXPECT_TRUE(parser.parse((dir / "doc.xml").string()));
    EXPECT_EQ(recorder.events, (Events{"start a [k=v]", "text 't' 1", "end a"}));
    fs::remove_all(dir);
}

} // namespace
