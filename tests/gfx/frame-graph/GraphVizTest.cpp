#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "gfx/frame-graph/GraphCases.h"
#include "support/TempDir.h"

#ifndef OX_DOT_PROGRAM
#define OX_DOT_PROGRAM "dot"
#endif

namespace ox::framegraph::test {
namespace {

using B = PassNodeBuilder;

class GraphVizTest : public FrameGraphTest {
protected:
    std::string path() const { return _dir.file("framegraph.dot"); }

    std::string exported() {
        graph.exportGraphViz(path());
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // True when graphviz reads the file without complaint.
    bool dotParses() const {
        const std::string command = std::string(OX_DOT_PROGRAM) + " -Tcanon '" + path() + "' -o /dev/null";
        return std::system(command.c_str()) == 0;
    }

private:
    ox::test::TempDir _dir;
};

const char *const HEADER =
    "digraph framegraph {\n"
    "rankdir = LR\n"
    "bgcolor = black\n"
    "node [shape=rectangle, fontname=\"helvetica\", fontsize=10]\n\n";

TEST_F(GraphVizTest, EmptyGraph) {
    graph.compile();
    EXPECT_EQ(exported(), std::string(HEADER) + "\n\n\n}\n");
}

TEST_F(GraphVizTest, MergedChain) {
    TextureHandle i = importTarget("I");
    addPass("A", [&](B &b) { i = b.write(i, color()); });
    addPass("B", [&](B &b) { i = b.write(i, color(gfx::LoadOp::LOAD)); });
    graph.compile();
    EXPECT_EQ(exported(), std::string(HEADER) +
                              "\"P0\" [label=\"A & B\\nrefs: 2\\nseq: 0\\ndevice pass id: 1\", style=filled, "
                              "fillcolor=darkorange]\n"
                              "\n"
                              "\"R0_0\"[label=\"I\\n(version: 0)\\nrefs:1\", style=filled, fillcolor=palegreen]\n"
                              "\"R0_1\"[label=\"I\\n(version: 1)\\nrefs:1\\nClear, Store\\nWriteMask: 0xff\", "
                              "style=filled, fillcolor=palegreen]\n"
                              "\n"
                              "P0 -> { R0_1 } [color=red]\n"
                              "\n"
                              "R0_0 -> { } [color=green]\n"
                              "R0_1 -> { } [color=green]\n"
                              "R0_0 -> { P0 } [color=red4]\n"
                              "R0_1 -> { } [color=red4]\n"
                              "}\n");
}

TEST_F(GraphVizTest, ImportedUnreadTargetAndTransientRead) {
    TextureHandle t;
    addPass("A", [&](B &b) {
        Desc desc = color(gfx::LoadOp::DISCARD);
        desc.writeMask = 0x0F;
        t = b.write(transient(b, "T"), desc);
    });
    addPass("B", [&](B &b) {
        b.read(t);
        b.write(importTarget("I"), color());
    });
    graph.compile();
    EXPECT_EQ(exported(), std::string(HEADER) +
                              "\"P0\" [label=\"A\\nrefs: 1\\nseq: 0\\ndevice pass id: 1\", style=filled, "
                              "fillcolor=darkorange]\n"
                              "\"P1\" [label=\"B\\nrefs: 1\\nseq: 1\\ndevice pass id: 2\", style=filled, "
                              "fillcolor=darkorange]\n"
                              "\n"
                              "\"R0_0\"[label=\"T\\n(version: 0)\\nrefs:1\", style=filled, fillcolor=pink]\n"
                              "\"R0_1\"[label=\"T\\n(version: 1)\\nrefs:1\\nDontCare, Store\\nWriteMask: 0xf\", "
                              "style=filled, fillcolor=skyblue]\n"
                              "\"R1_0\"[label=\"I\\n(version: 0)\\nrefs:0\", style=filled, fillcolor=palegreen4]\n"
                              "\"R1_1\"[label=\"I\\n(version: 1)\\nrefs:0\\nClear, Store\\nWriteMask: 0xff\", "
                              "style=filled, fillcolor=palegreen4]\n"
                              "\n"
                              "P0 -> { R0_1 } [color=red]\n"
                              "P1 -> { R1_1 } [color=red]\n"
                              "\n"
                              "R0_0 -> { } [color=green]\n"
                              "R0_1 -> { P1 } [color=green]\n"
                              "R1_0 -> { } [color=green]\n"
                              "R1_1 -> { } [color=green]\n"
                              "R0_0 -> { P0 } [color=red4]\n"
                              "R0_1 -> { } [color=red4]\n"
                              "R1_0 -> { P1 } [color=red4]\n"
                              "R1_1 -> { } [color=red4]\n"
                              "}\n");
}

// Graphs whose versions could share a name: a resource written more than 255 times, and a
// presented result whose versions the move hands to the target's resource.
TEST_F(GraphVizTest, EveryResourceNodeHasANameOfItsOwn) {
    const auto declaredNames = [](const std::string &text) {
        std::vector<std::string> names;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("\"R", 0) == 0) names.push_back(line.substr(1, line.find('"', 1) - 1));
        }
        return names;
    };
    const std::function<void()> builds[] = {
        [&] {
            addPass("Many", [&](B &b) {
                Handle h = b.createResource<Buffer>(name("B"), gfx::BufferInfo{});
                for (int i = 0; i < 300; ++i) h = b.write(h);
                b.markSideEffect();
            });
        },
        [&] {
            TextureHandle scene;
            addPass("Scene", [&](B &b) { scene = b.write(transient(b, "Scene"), color()); });
            owned.push_back(makeTexture(64, 32));
            graph.present(scene, owned.back().get(), true);
        },
    };
    for (const auto &build : builds) {
        build();
        graph.compile();
        const std::string text = exported();
        std::vector<std::string> names = declaredNames(text);
        ASSERT_EQ(names.size(), graph.getResourceNodes().size()) << text;
        std::sort(names.begin(), names.end());
        EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end()) << text;
        EXPECT_TRUE(dotParses());
        graph.reset();
        owned.clear();
    }
}

TEST_F(GraphVizTest, DotParsesEveryExport) {
    for (const GraphCase &graphCase : graphCases()) {
        SCOPED_TRACE(graphCase.name);
        graphCase.build(*this);
        graph.compile();
        exported();
        EXPECT_TRUE(dotParses());
        graph.reset();
        owned.clear();
    }
    TextureHandle quoted;
    addPass("say \"hi\" \\", [&](B &b) { quoted = b.write(transient(b, "a \"quoted\\\" name\\"), color()); });
    addPass("reader", [&](B &b) {
        b.read(quoted);
        b.markSideEffect();
    });
    graph.compile();
    EXPECT_NE(exported().find("label=\"say \\\"hi\\\" \\\\\\nrefs"), std::string::npos);
    EXPECT_TRUE(dotParses());
}

} // namespace
} // namespace ox::framegraph::test
