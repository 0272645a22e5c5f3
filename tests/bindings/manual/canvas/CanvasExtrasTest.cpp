#include "BindingTestSupport.h"

#include "bindings/auto/jsb_orvix_manual_auto.h"
#include "platform/canvas/CanvasRenderingContext2D.h"

#include <sstream>

namespace {

using se::test::logLines;
using se::test::runScript;

// Records what reaches the native context.
class RecordingContext : public ox::CanvasRenderingContext2D {
public:
    RecordingContext() : CanvasRenderingContext2D(4, 2) { ++alive; }
    ~RecordingContext() override { --alive; }
    static inline int alive = 0;
    std::vector<std::string> calls;
    template <typename... A>
    void rec(const char *name, A... args) {
        std::ostringstream s;
        s << name;
        ((s << ' ' << args), ...);
        calls.push_back(s.str());
    }
    void fillRect(float x, float y, float w, float h) override { rec("fillRect", x, y, w, h); }
    void fillText(const std::string &t, float x, float y, float m) override { rec("fillText", t, x, y, m); }
    void strokeText(const std::string &t, float x, float y, float m) override { rec("strokeText", t, x, y, m); }
    Size measureText(const std::string &t) override {
        rec("measureText", t);
        return {float(t.size()) * 10, 12};
    }
    void setLineWidth(float v) override { rec("lineWidth", v); }
    void setLineJoin(const std::string &v) override { rec("lineJoin", v); }
    void setFillStyle(const std::string &v) override { rec("fillStyle", v); }
    void setFont(const std::string &v) override { rec("font", v); }
    void setLineCap(const std::string &v) override { rec("lineCap", v); }
    void setTextAlign(const std::string &v) override { rec("textAlign", v); }
    void setTextBaseline(const std::string &v) override { rec("textBaseline", v); }
    void setStrokeStyle(const std::string &v) override { rec("strokeStyle", v); }
    void setGlobalCompositeOperation(const std::string &v) override { rec("globalCompositeOperation", v); }
    void setShadowBlur(float v) override { rec("shadowBlur", v); }
    void setShadowColor(const std::string &v) override { rec("shadowColor", v); }
    void setShadowOffsetX(float v) override { rec("shadowOffsetX", v); }
    void setShadowOffsetY(float v) override { rec("shadowOffsetY", v); }
};

se::Class *gCanvasClass = nullptr;
RecordingContext *gLast = nullptr;

// The canvas context's hand-written members, on the test's own canvas class.
using ox::canvas_manual::js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback;
using ox::canvas_manual::js_engine_CanvasRenderingContext2D_fillRect;
using ox::canvas_manual::js_engine_CanvasRenderingContext2D_fillText;
using ox::canvas_manual::js_engine_CanvasRenderingContext2D_measureText;
using ox::canvas_manual::js_engine_CanvasRenderingContext2D_strokeText;
SE_BIND_FUNC(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback)
SE_BIND_FUNC(js_engine_CanvasRenderingContext2D_fillRect)
SE_BIND_FUNC(js_engine_CanvasRenderingContext2D_fillText)
SE_BIND_FUNC(js_engine_CanvasRenderingContext2D_measureText)
SE_BIND_FUNC(js_engine_CanvasRenderingContext2D_strokeText)

bool js_TestCanvas_ctor(se::State &s) {
    auto ctx = std::make_shared<RecordingContext>();
    gLast = ctx.get();
    std::shared_ptr<ox::ICanvasRenderingContext2D> base = ctx;
    s.receiver()->setPrivateObject(new se::SharedPtrPrivateObject<ox::ICanvasRenderingContext2D>(std::move(base)));
    return true;
}
bool js_TestCanvas_finalize(se::State &) { return true; }
SE_BIND_FINALIZE_FUNC(js_TestCanvas_finalize)
SE_BIND_CTOR(js_TestCanvas_ctor, gCanvasClass, js_TestCanvas_finalize)

bool registerTestCanvas(se::Object *global) {
    gCanvasClass = se::Class::create("Canvas", global, nullptr, SE_ENTRY(js_TestCanvas_ctor));
    gCanvasClass->defineFinalizeFunction(SE_ENTRY(js_TestCanvas_finalize));
    if (!gCanvasClass->install()) return false;
    se::Object *proto = gCanvasClass->getProto();
    proto->defineFunction("_setCanvasBufferUpdatedCallback",
                          SE_ENTRY(js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback));
    proto->defineFunction("fillText", SE_ENTRY(js_engine_CanvasRenderingContext2D_fillText));
    proto->defineFunction("strokeText", SE_ENTRY(js_engine_CanvasRenderingContext2D_strokeText));
    proto->defineFunction("fillRect", SE_ENTRY(js_engine_CanvasRenderingContext2D_fillRect));
    return proto->defineFunction("measureText", SE_ENTRY(js_engine_CanvasRenderingContext2D_measureText));
}

class CanvasExtras : public se::test::EngineTest {
protected:
    se::ScriptEngine::RegisterCallback registrar() override { return registerTestCanvas; }
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(run("var c = new Canvas(); true").ok);
        ctx = gLast;
        ctx->calls.clear();
    }
    se::test::ScriptResult run(const std::string &src) { return runScript(src); }
    std::vector<std::string> take() { return std::exchange(ctx->calls, {}); }
    RecordingContext *ctx{nullptr};
};

using Calls = std::vector<std::string>;

TEST_F(CanvasExtras, AttributesApplyInTheirOrderBeforeTheDrawing) {
    run("c.fillRect(1, 2, 3, 4, {shadowOffsetY: 2, shadowOffsetX: 1, shadowColor: 'red', shadowBlur: 3,"
        " globalCompositeOperation: 'copy', strokeStyle: '#fff', textBaseline: 'top', textAlign: 'left',"
        " lineCap: 'round', font: '12px Arial', fillStyle: 'blue', lineJoin: 'bevel', lineWidth: 2})");
    EXPECT_EQ(take(), (Calls{"lineWidth 2", "lineJoin bevel", "fillStyle blue", "font 12px Arial", "lineCap round",
                             "textAlign left", "textBaseline top", "strokeStyle #fff", "globalCompositeOperation copy",
                             "shadowBlur 3", "shadowColor red", "shadowOffsetX 1", "shadowOffsetY 2", "fillRect 1 2 3 4"}));
    run("c.fillText('a', 1, 2, undefined, {font: '9px serif'})");
    EXPECT_EQ(take(), (Calls{"font 9px serif", "fillText a 1 2 -1"})); // only what the object holds
    run("c.strokeText(42, 1, 2, null, {fillStyle: 5, textAlign: 'right'})");
    EXPECT_EQ(take(), (Calls{"textAlign right", "strokeText 42 1 2 0"})); // a number is no colour text
    run("c.fillText(null, 1, 2, 7, {})");
    EXPECT_EQ(take(), (Calls{"fillText  1 2 7"})); // null text is the empty text
}

TEST_F(CanvasExtras, BadTextLogsButKeepsTheAttributes) {
    auto lines = logLines([&] { run("c.fillText({}, 1, 2, 3, {font: '10px x'})"); });
    EXPECT_EQ(take(), (Calls{"font 10px x"}));
    EXPECT_TRUE(se::test::hasLine(lines, "Error processing arguments"));
    EXPECT_TRUE(se::test::hasLine(lines, "Function: js_engine_CanvasRenderingContext2D_fillText"));
    lines = logLines([&] { run("c.fillRect(1, 2, 3, 4, 5)"); });
    EXPECT_TRUE(se::test::hasLine(lines, "no attributes set."));
    EXPECT_TRUE(take().empty());
}

TEST_F(CanvasExtras, MeasureTextReturnsASizeObject) {
    auto r = run("var m = c.measureText('abc', {font: '20px a'}); m.width + ',' + m.height + ',' + m.type");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.toString(), "30,12,6");
    auto lines = logLines([&] { run("c.measureText('abc')"); });
    EXPECT_TRUE(se::test::hasLine(lines, "wrong number of arguments: 1, was expecting 2"));
    lines = logLines([&] { run("Canvas.prototype.measureText.call({}, 'a', {})"); });
    EXPECT_TRUE(se::test::hasLine(lines, "Invalid Native Object"));
}

TEST_F(CanvasExtras, BufferCallbackGetsItsOwnCopyUntilCleared) {
    ASSERT_TRUE(run("var got = []; c._setCanvasBufferUpdatedCallback(function (px) {"
                    " got.push(px === null ? null : px.length); if (px) px[0] = 99; this.seen = true; }); true")
                    .ok);
    for (const auto &l : logLines([&] { ctx->fetchData(); ctx->fetchData(); })) ADD_FAILURE() << l;
    auto r = run("got.join(',') + ':' + c.seen");
    EXPECT_EQ(r.value.toString(), "32,32:true");
    // The canvas pixels are untouched by what script did to its copy.
    std::vector<unsigned char> first;
    ctx->setCanvasBufferUpdatedCallback([&](const ox::Data &d) { first.assign(d.getBytes(), d.getBytes() + d.getSize()); });
    ctx->fetchData();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], 0);
    run("c._setCanvasBufferUpdatedCallback(function (px) { got.push('again'); })");
    run("c._setCanvasBufferUpdatedCallback(null)");
    ctx->fetchData();
    EXPECT_EQ(run("got.length").value.toInt32(), 2);
}

TEST_F(CanvasExtras, CanvasWithABufferCallbackIsCollected) {
    const int before = RecordingContext::alive;
    ASSERT_TRUE(run("(function () { var k = new Canvas(); k._setCanvasBufferUpdatedCallback(function (px) { k.px = px; }); })();"
                    " true")
                    .ok);
    EXPECT_EQ(RecordingContext::alive, before + 1);
    collectGarbage();
    EXPECT_EQ(RecordingContext::alive, before);
}

} // namespace
