// Cost of the render module on the path script runs every frame.
// Ratio_frameFromScript: one frame's setup (10 passes with 3 queues of 3 scenes each, 20 value
// setters per vertex: 12 vec4, 4 floats, 4 matrices; every builder made and, by collection, freed)
// built by a script function through the module against the same frame built in C++ through the
// same pipeline's builders, interleaved in each iteration; reports cpp_ns, script_ns per frame and
// ratio = script / cpp.
// Ratio_setVec4: a queue builder's setVec4 from script through the module against a raw V8
// FunctionTemplate callback reading the same name and object and making the same native call;
// reports raw_ns, bound_ns per call and ratio = bound / raw.
// Ratio_graphFrameFromScript: the render-graph frame a game makes, its graph set up again by a
// script function every frame (20 passes over 50 managed targets, each clearing its target and
// sampling the previous pass's) and executed, against the same clears issued straight through gfx;
// reports frame_us, direct_us per frame and ratio = frame / direct.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bindings/auto-render/jsb_render_conversions.h"
#include "bindings/auto/jsb_assets_auto.h"
#include "bindings/auto/jsb_geometry_auto.h"
#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_gi_auto.h"
#include "bindings/auto/jsb_orvix_auto.h"
#include "bindings/auto/jsb_render_auto.h"
#include "bindings/auto/jsb_scene_auto.h"
#include "bindings/auto/jsb_scene_manual_auto.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/empty/EmptyDevice.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "scene/Camera.h"
#include "scene/SceneServices.h"
#include "support/DirectClears.h"
#include "support/FrameAgainstDirect.h"
#include "support/ScriptLoopEngine.h"
#include "LayoutFixture.h"

namespace {

using namespace ox;

constexpr int PASSES = 10;
constexpr int QUEUES = 3;
constexpr int SCENES = 3;
constexpr int SETTERS = 20;
constexpr int VEC4_CALLS = 10000;
constexpr int GRAPH_PASSES = 20;
constexpr int GRAPH_TARGETS = 50;
constexpr uint32_t GRAPH_SIZE = 256;

// The pipeline both sides build into: a layout with the pass stage, its phase and the uniforms.
struct Rig {
    render::Allocator alloc{render::pmr::get_default_resource()};
    render::LayoutGraphData layout{alloc};
    std::unique_ptr<render::NativePipeline> pipeline;
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};
    std::vector<std::string> names;
    std::unique_ptr<render::RenderPassBuilder> vec4Pass;
    std::unique_ptr<render::RenderQueueBuilder> vec4Queue;
    render::LayoutGraphData graphLayout{alloc};
    std::unique_ptr<render::NativePipeline> graphPipeline;
    bench::DirectClears clears{GRAPH_SIZE};

    Rig() {
        const uint32_t stage = addVertex(render::RenderStageTag{}, render::NULL_VERTEX, "forward", 0,
                                         render::PipelineLayoutData(alloc), render::RenderStageData(alloc), layout);
        addVertex(render::RenderPhaseTag{}, stage, "default", 0, render::PipelineLayoutData(alloc),
                  render::RenderPhaseData(alloc), layout);
        for (int i = 0; i < SETTERS; ++i) {
            names.push_back("ox_uniform_value_" + std::to_string(i));
            layout.uniformIndex.emplace(render::PmrString(names.back().c_str(), alloc),
                                        render::NameLocalID{static_cast<uint32_t>(i)});
        }
        pipeline = std::make_unique<render::NativePipeline>(alloc, &layout);
    }

    // The pipeline the graph frames run on, activated on the device, with its targets declared
    // and the baseline's clears made.
    void makeGraphPipeline(gfx::Device *device) {
        const uint32_t stage = addVertex(render::RenderStageTag{}, render::NULL_VERTEX, "Forward", 0,
                                         render::PipelineLayoutData(alloc), render::RenderStageData(alloc), graphLayout);
        addVertex(render::RenderPhaseTag{}, stage, "default", 0, render::PipelineLayoutData(alloc),
                  render::RenderPhaseData(alloc), graphLayout);
        render::test::addNames(graphLayout, {"ox_tex"}, {});
        graphPipeline = std::make_unique<render::NativePipeline>(alloc, &graphLayout);
        graphPipeline->activate(nullptr);
        for (int i = 0; i < GRAPH_TARGETS; ++i) {
            graphPipeline->addRenderTarget("rt" + std::to_string(i), gfx::Format::RGBA8, GRAPH_SIZE, GRAPH_SIZE,
                                           render::ResourceResidency::MANAGED);
        }
        for (int i = 0; i < GRAPH_PASSES; ++i) clears.add(device);
    }

    void setAll(render::Setter &setter) const {
        const Vec4 v(1, 2, 3, 4);
        const Mat4 m;
        for (int i = 0; i < SETTERS; ++i) {
            if (i % 5 == 4) {
                setter.setMat4(names[i], m);
            } else if (i % 5 == 3) {
                setter.setFloat(names[i], v.x);
            } else {
                setter.setVec4(names[i], v);
            }
        }
    }
    void frameInCpp() const {
        render::Pipeline &p = *pipeline;
        p.beginSetup();
        for (int i = 0; i < PASSES; ++i) {
            std::unique_ptr<render::RenderPassBuilder> pass(
                dynamic_cast<render::RenderPassBuilder *>(p.addRenderPass(256, 256, "forward")));
            setAll(*pass);
            for (int q = 0; q < QUEUES; ++q) {
                std::unique_ptr<render::RenderQueueBuilder> queue(pass->addQueue(render::QueueHint::NONE, "default"));
                setAll(*queue);
                for (int s = 0; s < SCENES; ++s) {
                    std::unique_ptr<render::SceneBuilder> scene(queue->addScene(camera.get(), render::SceneFlags::NON_BUILTIN));
                    setAll(*scene);
                }
            }
        }
        p.endSetup();
    }
};

Rig *rig = nullptr;

// --- the baseline of setVec4: a name and an object with x, y, z, w read straight from V8 ---
double field(v8::Local<v8::Context> context, v8::Local<v8::Object> obj, v8::Local<v8::String> key) {
    v8::Local<v8::Value> value;
    if (!obj->Get(context, key).ToLocal(&value)) return 0;
    return value->NumberValue(context).FromMaybe(0);
}

void rawSetVec4(const v8::FunctionCallbackInfo<v8::Value> &info) {
    v8::Isolate *isolate = info.GetIsolate();
    v8::Local<v8::Object> self = info.This();
    if (self->InternalFieldCount() != 1 || info.Length() != 2 || !info[1]->IsObject()) return;
    auto *setter = static_cast<render::Setter *>(self->GetAlignedPointerFromInternalField(0));
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    const v8::String::Utf8Value name(isolate, info[0]);
    v8::Local<v8::Object> obj = info[1].As<v8::Object>();
    const Vec4 v(static_cast<float>(field(context, obj, v8::String::NewFromUtf8Literal(isolate, "x"))),
                 static_cast<float>(field(context, obj, v8::String::NewFromUtf8Literal(isolate, "y"))),
                 static_cast<float>(field(context, obj, v8::String::NewFromUtf8Literal(isolate, "z"))),
                 static_cast<float>(field(context, obj, v8::String::NewFromUtf8Literal(isolate, "w"))));
    if (setter && *name) setter->setVec4(std::string(*name, name.length()), v);
}

void registerRaw(v8::Isolate *isolate, v8::Local<v8::Context> context) {
    v8::Local<v8::ObjectTemplate> tmpl = v8::ObjectTemplate::New(isolate);
    tmpl->SetInternalFieldCount(1);
    tmpl->Set(isolate, "setVec4", v8::FunctionTemplate::New(isolate, rawSetVec4));
    v8::Local<v8::Object> raw = tmpl->NewInstance(context).ToLocalChecked();
    raw->SetAlignedPointerInInternalField(0, rig->vec4Queue.get());
    context->Global()->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawQueue"), raw).Check();
    // The module's objects for the same pipeline, queue and camera.
    se::Value value;
    auto *global = se::ScriptEngine::getInstance()->getGlobalObject();
    rbind::retUnowned(value, static_cast<render::Pipeline *>(rig->pipeline.get()));
    global->setProperty("p", value);
    rbind::retUnowned(value, static_cast<render::Pipeline *>(rig->graphPipeline.get()));
    global->setProperty("gp", value);
    rbind::retUnowned(value, rig->vec4Queue.get());
    global->setProperty("boundQueue", value);
    bindgen::retPtr(value, rig->camera.get());
    global->setProperty("cam", value);
}

const char *const LOOPS = R"(
const names = []; for (let i = 0; i < 20; ++i) names.push('ox_uniform_value_' + i);
const vec = {x: 1, y: 2, z: 3, w: 4}, mat = new Float32Array(16);
mat[0] = mat[5] = mat[10] = mat[15] = 1;
function setAll(s) {
  for (let i = 0; i < 20; ++i) {
    if (i % 5 === 4) s.setMat4(names[i], mat); else if (i % 5 === 3) s.setFloat(names[i], 1); else s.setVec4(names[i], vec);
  }
}
function frame() {
  p.beginSetup();
  for (let i = 0; i < 10; ++i) {
    const pass = p.addRenderPass(256, 256, 'forward'); setAll(pass);
    for (let q = 0; q < 3; ++q) {
      const queue = pass.addQueue(0, 'default'); setAll(queue);
      for (let s = 0; s < 3; ++s) setAll(queue.addScene(cam, 0x8000));
    }
  }
  p.endSetup();
}
const targets = []; for (let i = 0; i < 50; ++i) targets.push('rt' + i);
function graphFrame() {
  gp.beginSetup();
  for (let i = 0; i < 20; ++i) {
    const pass = gp.addRenderPass(256, 256, 'Forward');
    pass.addRenderTarget(targets[i]);
    if (i > 0) pass.addTexture(targets[i - 1], 'ox_tex');
    pass.addQueue();
  }
  gp.endSetup();
}
var loops = {
  Raw: { vec4(n) { for (let i = 0; i < n; ++i) rawQueue.setVec4('ox_uniform_value_0', vec); } },
  Bound: { vec4(n) { for (let i = 0; i < n; ++i) boundQueue.setVec4('ox_uniform_value_0', vec); } },
};
)";

bench::ScriptLoopEngine &engine() {
    static bench::ScriptLoopEngine e = [] {
        auto *device = new gfx::EmptyDevice(); // the pipeline's default resources need one
        device->initialize(gfx::DeviceInfo{});
        rig = new Rig; // lives for the process, as the engine does
        rig->makeGraphPipeline(device);
        rig->pipeline->beginSetup();
        rig->vec4Pass.reset(dynamic_cast<render::RenderPassBuilder *>(rig->pipeline->addRenderPass(8, 8, "forward")));
        rig->vec4Queue.reset(rig->vec4Pass->addQueue());
        scene::installSceneServices();
        return bench::ScriptLoopEngine({register_all_orvix, register_all_gfx, register_all_assets, register_all_geometry,
                                        register_all_scene, register_all_gi, register_all_scene_manual,
                                        register_all_render},
                                       registerRaw, LOOPS);
    }();
    return e;
}

void Ratio_setVec4(benchmark::State &state) {
    static const char *const kinds[2] = {"Raw", "Bound"};
    static const char *const counters[2] = {"raw_ns", "bound_ns"};
    engine().runInterleaved(state, kinds, counters, "vec4", VEC4_CALLS);
}
BENCHMARK(Ratio_setVec4);

void Ratio_frameFromScript(benchmark::State &state) {
    engine();
    se::ScriptEngine *se = se::ScriptEngine::getInstance();
    v8::Isolate *isolate = se->getIsolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = se->_getContext();
    v8::Local<v8::Function> frame = context->Global()
                                        ->Get(context, v8::String::NewFromUtf8Literal(isolate, "frame"))
                                        .ToLocalChecked()
                                        .As<v8::Function>();
    double nanos[2] = {0, 0};
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        rig->frameInCpp();
        nanos[0] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
        v8::HandleScope iteration(isolate);
        begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(frame->Call(context, context->Global(), 0, nullptr).ToLocalChecked());
        nanos[1] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    }
    const auto frames = static_cast<double>(state.iterations());
    state.counters["cpp_ns"] = nanos[0] / frames;
    state.counters["script_ns"] = nanos[1] / frames;
    state.counters["ratio"] = nanos[1] / nanos[0];
    se->mainLoopUpdate();
}
BENCHMARK(Ratio_frameFromScript);

// Script's setup and the execution of its graph, against the clears issued directly.
struct ScriptGraphFrames {
    v8::Isolate *isolate;
    v8::Local<v8::Context> context;
    v8::Local<v8::Function> setup;
    gfx::Device *device{gfx::Device::getInstance()};

    void frame() {
        v8::HandleScope scope(isolate);
        benchmark::DoNotOptimize(setup->Call(context, context->Global(), 0, nullptr).ToLocalChecked());
        rig->graphPipeline->executeRenderGraph(rig->graphPipeline->renderGraph);
    }
    void baselineFrame() {
        gfx::CommandBuffer *cmd = device->getCommandBuffer();
        cmd->begin(nullptr, 0, nullptr);
        rig->clears.record(*cmd);
        cmd->end();
        device->flushCommands(&cmd, 1);
        device->getQueue()->submit(&cmd, 1);
    }
};

void Ratio_graphFrameFromScript(benchmark::State &state) {
    engine();
    se::ScriptEngine *se = se::ScriptEngine::getInstance();
    v8::Isolate *isolate = se->getIsolate();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = se->_getContext();
    ScriptGraphFrames frames{isolate, context,
                             context->Global()
                                 ->Get(context, v8::String::NewFromUtf8Literal(isolate, "graphFrame"))
                                 .ToLocalChecked()
                                 .As<v8::Function>()};
    frames.frame(); // warm-up: targets, render passes, pools
    frames.frame();
    bench::timeFrameAgainstDirect(state, frames, "frame_us");
    se->mainLoopUpdate();
}
BENCHMARK(Ratio_graphFrameFromScript);

} // namespace
