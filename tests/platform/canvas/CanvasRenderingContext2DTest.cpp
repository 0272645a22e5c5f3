#include "platform/canvas/CanvasRenderingContext2D.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using ox::CanvasRenderingContext2D;
using ox::ICanvasRenderingContext2D;

// Records every delegate call as a line of text.
class RecordingDelegate : public ICanvasRenderingContext2D::Delegate {
public:
    explicit RecordingDelegate(std::vector<std::string> *log) : _log(log) { _data.copy(reinterpret_cast<const unsigned char *>("px"), 2); }
    template <typename... A>
    void rec(const char *name, A... args) {
        std::ostringstream s;
        s << name;
        ((s << ' ' << args), ...);
        _log->push_back(s.str());
    }
    void recreateBuffer(float w, float h) override { rec("recreateBuffer", w, h); }
    void beginPath() override { rec("beginPath"); }
    void closePath() override { rec("closePath"); }
    void moveTo(float x, float y) override { rec("moveTo", x, y); }
    void lineTo(float x, float y) override { rec("lineTo", x, y); }
    void stroke() override { rec("stroke"); }
    void saveContext() override { rec("saveContext"); }
    void restoreContext() override { rec("restoreContext"); }
    void clearRect(float x, float y, float w, float h) override { rec("clearRect", x, y, w, h); }
    void fill() override { rec("fill"); }
    void rect(float x, float y, float w, float h) override { rec("rect", x, y, w, h); }
    void setLineCap(const std::string &t) override { rec("setLineCap", t); }
    void setLineJoin(const std::string &t) override { rec("setLineJoin", t); }
    void fillImageData(const ox::Data &, float, float, float, float) override { rec("fillImageData"); }
    void fillRect(float x, float y, float w, float h) override { rec("fillRect", x, y, w, h); }
    void fillText(const std::string &t, float x, float y, float m) override { rec("fillText", t, x, y, m); }
    void strokeText(const std::string &t, float x, float y, float m) override { rec("strokeText", t, x, y, m); }
    Size measureText(const std::string &t) override {
        rec("measureText", t);
        return {float(t.size()), 2};
    }
    void updateFont(const std::string &n, float s, bool b, bool i, bool o, bool c) override { rec("updateFont", n, s, b, i, o, c); }
    void setTextAlign(ICanvasRenderingContext2D::TextAlign a) override { rec("setTextAlign", int(a)); }
    void setTextBaseline(ICanvasRenderingContext2D::TextBaseline b) override { rec("setTextBaseline", int(b)); }
    void setFillStyle(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { rec("setFillStyle", int(r), int(g), int(b), int(a)); }
    void setStrokeStyle(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { rec("setStrokeStyle", int(r), int(g), int(b), int(a)); }
    void setLineWidth(float w) override { rec("setLineWidth", w); }
    void setShadowBlur(float v) override { rec("setShadowBlur", v); }
    void setShadowColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override { rec("setShadowColor", int(r), int(g), int(b), int(a)); }
    void setShadowOffsetX(float v) override { rec("setShadowOffsetX", v); }
    void setShadowOffsetY(float v) override { rec("setShadowOffsetY", v); }
    const ox::Data &getDataRef() const override {
        _log->push_back("getDataRef");
        return _data;
    }
    void flushData() override { rec("flushData"); }

private:
    std::vector<std::string> *_log;
    ox::Data _data;
};

struct CanvasFixture : ::testing::Test {
    std::vector<std::string> log;
    CanvasRenderingContext2D ctx{100, 50, std::make_unique<RecordingDelegate>(&log)};
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Calls = std::vector<std::string>;

TEST_F(CanvasFixture, FetchDataMakesTheBitmapOnceAndHandsItToTheCallback) {
    ctx.fetchData(); // no callback: still ensures the buffer and flushes
    EXPECT_EQ(take(), (Calls{"recreateBuffer 100 50", "flushData"}));
    std::string seen;
    ctx.setCanvasBufferUpdatedCallback([&](const ox::Data &d) { seen.assign(reinterpret_cast<char *>(d.getBytes()), d.getSize()); });
    ctx.fetchData();
    EXPECT_EQ(take(), (Calls{"flushData", "getDataRef"}));
    EXPECT_EQ(seen, "px");
}

TEST_F(CanvasFixture, SizeChangesReallocateLazilyAndOnlyWhenReallyDifferent) {
    ctx.fillRect(0, 0, 1, 1);
    take();
    ctx.setWidth(100.0000001F);
    ctx.setHeight(50);
    ctx.fillRect(0, 0, 1, 1);
    EXPECT_EQ(take(), (Calls{"fillRect 0 0 1 1"}));
    ctx.setWidth(101);
    EXPECT_TRUE(take().empty()); // the setter draws nothing
    ctx.beginPath();
    EXPECT_EQ(take(), (Calls{"recreateBuffer 101 50", "beginPath"}));
    ctx.setHeight(std::numeric_limits<float>::infinity());
    ctx.setHeight(std::numeric_limits<float>::infinity()); // infinite never counts as the same
    ctx.stroke();
    EXPECT_EQ(take().front(), "recreateBuffer 101 inf");
}

TEST_F(CanvasFixture, EmptyTextNeitherDrawsNorAllocates) {
    ctx.fillText("", 1, 2, 3);
    ctx.strokeText("", 1, 2, 3);
    EXPECT_TRUE(take().empty());
    ctx.strokeText("a", 1, 2, -1);
    EXPECT_EQ(take(), (Calls{"recreateBuffer 100 50", "strokeText a 1 2 -1"}));
    EXPECT_EQ(ctx.measureText("abc").width, 3);
    EXPECT_EQ(take(), (Calls{"measureText abc"})); // measuring leaves the buffer alone
}

TEST_F(CanvasFixture, FontTextsBecomeFamilySizeAndTraits) {
    struct Case {
        const char *font;
        const char *call;
    } cases[] = {
        {"bold 24px Helvetica", "updateFont Helvetica 24 1 0 0 0"},
        {"italic 12.5px sans-serif", "updateFont sans-serif 12.5 0 1 0 0"},
        {"bold 20px Arial", "updateFont Arial 20 1 0 0 0"},
        {"20px Bold", "updateFont Bold 20 1 0 0 0"},
        {"Italic 18px \"Open Sans\"", "updateFont \"Open Sans\" 18 0 1 0 0"},
        {"16px 微软雅黑", "updateFont Arial 30 0 0 0 0"},
        {"16px", "updateFont Arial 30 0 0 0 0"},
        {"bold\t 12.5px  my-font", "updateFont my-font 12.5 1 0 0 0"},
        {"x 12px 14px serif", "updateFont 14px 12 0 0 0 0"},
        {"12.px serif 3px \"Ab c\"", "updateFont \"Ab c\" 3 0 0 0 0"},
        {"9px \"Ab c\" ", "updateFont Arial 30 0 0 0 0"}, // a quoted name must end the text
    };
    for (const Case &c : cases) {
        ctx.setFont(c.font);
        Calls calls = take();
        ASSERT_FALSE(calls.empty()) << c.font;
        EXPECT_EQ(calls.back(), c.call) << c.font;
    }
    ctx.setFont(ctx.getFont()); // the same text again: only the buffer is ensured
    EXPECT_TRUE(take().empty());
    // Long texts from script are parsed without deep recursion.
    ctx.setFont(std::string(300000, '1') + " px");
    EXPECT_EQ(take().back(), "updateFont Arial 30 0 0 0 0");
    ctx.setFont("12px " + std::string(300000, 'a'));
    EXPECT_EQ(take().back().size(), std::string("updateFont  12 0 0 0 0").size() + 300000);
}

TEST_F(CanvasFixture, WordsAndColoursReachTheDelegateAsValues) {
    ctx.setTextAlign("right");
    ctx.setTextAlign("start"); // not a word the delegate knows: the previous one stays
    ctx.setTextAlign("middle");
    ctx.setTextAlign("Left");
    ctx.setTextBaseline("top");
    ctx.setTextBaseline("hanging");
    ctx.setTextBaseline("alphabetic");
    ctx.setFillStyle("rgba(255,0,0,0.5)");
    ctx.setStrokeStyle("#00ff00");
    ctx.setShadowColor("not a colour");
    ctx.setShadowBlur(4);
    ctx.setLineWidth(3);
    ctx.setLineCap("round");
    ctx.setGlobalCompositeOperation("copy");
    ctx.fill();
    ctx.rect(0, 0, 1, 1);
    EXPECT_EQ(take(), (Calls{"setTextAlign 2", "setTextAlign 1", "setTextBaseline 0", "setTextBaseline 3",
                             "setFillStyle 255 0 0 127", "setStrokeStyle 0 255 0 255", "setShadowColor 0 0 0 255",
                             "setShadowBlur 4", "setLineWidth 3", "recreateBuffer 100 50"}));
    EXPECT_EQ(ctx.createLinearGradient(0, 0, 1, 1), nullptr);
}

} // namespace
