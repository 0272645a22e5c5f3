// Gfx calls from script through the generated and hand-written gfx bindings against raw V8
// FunctionTemplate callbacks making the same native calls on the same objects (the no-op device),
// in one isolate and one run, each side's loops its own function literals:
// - Ratio_draw: CommandBuffer.draw(inputAssembler), DRAWS_PER_LOOP per iteration; raw_ns and
//   gen_ns per call, ratio = gen / raw, and native_ns: the same draws made from C++ directly.
// - Ratio_frame: the calls a frame of the showcase makes (a read-back, two passes of three
//   draws with their uniforms, flush and submit), with the object literals it passes; the raw
//   callbacks read the same fields of every literal (by names made once, as lean V8 code does).
//   raw_ns and gen_ns per frame, ratio = gen / raw.
// - Ratio_viewport: CommandBuffer.setViewport with a new object literal on every call, the
//   conversion of a small record of fixed shape; per call.
#include <benchmark/benchmark.h>
#include <v8.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bindings/auto/jsb_gfx_auto.h"
#include "bindings/auto/jsb_gfx_manual_auto.h"
#include "script/jswrapper/v8/SeApi.h"
#include "script/jswrapper/v8/Utils.h"
#include "gfx/device-manager/DeviceManager.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXQueue.h"
#include "support/InterleavedLoops.h"

namespace {

constexpr int DRAWS_PER_LOOP = 10000;
constexpr int FRAMES_PER_LOOP = 500;
constexpr int VIEWPORTS_PER_LOOP = 1000;

// --- the baseline: the same native calls straight from V8 ---
// As a hand-written V8 method reads its objects: every object it is given was made from its own
// one-field templates, so the field is read without asking how many the object has.
template <typename T>
T *rawNative(v8::Local<v8::Value> v) {
    if (!v->IsObject()) return nullptr;
    return static_cast<T *>(v.As<v8::Object>()->GetAlignedPointerFromInternalField(0));
}

// The names the raw callbacks read, made once (internalized), as V8 code that reads records keeps them.
enum Key {
    X, Y, Z, W, WIDTH, HEIGHT, DEPTH,
    VERTEX_COUNT, FIRST_VERTEX, INDEX_COUNT, FIRST_INDEX, VERTEX_OFFSET, INSTANCE_COUNT, FIRST_INSTANCE,
    BUFF_OFFSET, BUFF_STRIDE, BUFF_TEX_HEIGHT, TEX_OFFSET, TEX_EXTENT, TEX_SUBRES,
    MIP_LEVEL, BASE_ARRAY_LAYER, LAYER_COUNT, LEFT, TOP, MIN_DEPTH, MAX_DEPTH, KEY_COUNT
};
const char *const KEY_NAMES[KEY_COUNT] = {
    "x", "y", "z", "w", "width", "height", "depth",
    "vertexCount", "firstVertex", "indexCount", "firstIndex", "vertexOffset", "instanceCount", "firstInstance",
    "buffOffset", "buffStride", "buffTexHeight", "texOffset", "texExtent", "texSubres",
    "mipLevel", "baseArrayLayer", "layerCount", "left", "top", "minDepth", "maxDepth"};
v8::Eternal<v8::String> gKeys[KEY_COUNT];

void makeKeys(v8::Isolate *isolate) {
    for (int k = 0; k < KEY_COUNT; ++k) {
        gKeys[k].Set(isolate, v8::String::NewFromUtf8(isolate, KEY_NAMES[k], v8::NewStringType::kInternalized).ToLocalChecked());
    }
}

double rawNumber(v8::Local<v8::Value> v) { return v->IsNumber() ? v.As<v8::Number>()->Value() : 0.0; }
uint32_t rawU32(v8::Local<v8::Value> v) {
    const double d = rawNumber(v);
    return std::isfinite(d) ? static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::trunc(d), 4294967296.0))) : 0U;
}

// Reads key of obj into *out when present (undefined leaves it).
template <typename T>
void rawField(v8::Local<v8::Context> context, v8::Local<v8::Object> obj, Key key, T *out) {
    v8::Local<v8::Value> v;
    if (!obj->Get(context, gKeys[key].Get(context->GetIsolate())).ToLocal(&v) || v->IsUndefined()) return;
    if constexpr (std::is_floating_point_v<T>) {
        *out = static_cast<T>(rawNumber(v));
    } else {
        *out = static_cast<T>(rawU32(v));
    }
}

template <typename Fill>
void rawRecord(v8::Local<v8::Context> context, v8::Local<v8::Object> obj, Key key, Fill fill) {
    v8::Local<v8::Value> v;
    if (obj->Get(context, gKeys[key].Get(context->GetIsolate())).ToLocal(&v) && v->IsObject()) fill(v.As<v8::Object>());
}

ox::gfx::Rect rawRect(v8::Local<v8::Context> context, v8::Local<v8::Value> v) {
    ox::gfx::Rect r;
    if (!v->IsObject()) return r;
    v8::Local<v8::Object> o = v.As<v8::Object>();
    rawField(context, o, X, &r.x);
    rawField(context, o, Y, &r.y);
    rawField(context, o, WIDTH, &r.width);
    rawField(context, o, HEIGHT, &r.height);
    return r;
}

template <typename T, typename Element>
std::vector<T> rawList(v8::Local<v8::Context> context, v8::Local<v8::Value> v, Element element) {
    std::vector<T> list;
    if (!v->IsArray()) return list;
    v8::Local<v8::Array> array = v.As<v8::Array>();
    list.resize(array->Length());
    for (uint32_t i = 0; i < list.size(); ++i) {
        v8::Local<v8::Value> e;
        if (array->Get(context, i).ToLocal(&e)) list[i] = element(e);
    }
    return list;
}

void rawDraw(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    auto *ia = info.Length() == 1 ? rawNative<ox::gfx::InputAssembler>(info[0]) : nullptr;
    if (cmd && ia) cmd->draw(ia);
}

void rawDrawWithInfo(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    if (!cmd || info.Length() != 1 || !info[0]->IsObject()) return;
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    v8::Local<v8::Object> o = info[0].As<v8::Object>();
    ox::gfx::DrawInfo d;
    rawField(context, o, VERTEX_COUNT, &d.vertexCount);
    rawField(context, o, FIRST_VERTEX, &d.firstVertex);
    rawField(context, o, INDEX_COUNT, &d.indexCount);
    rawField(context, o, FIRST_INDEX, &d.firstIndex);
    rawField(context, o, VERTEX_OFFSET, &d.vertexOffset);
    rawField(context, o, INSTANCE_COUNT, &d.instanceCount);
    rawField(context, o, FIRST_INSTANCE, &d.firstInstance);
    cmd->draw(d);
}

void rawBeginRenderPass(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    if (!cmd || info.Length() != 6) return;
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    auto *pass = rawNative<ox::gfx::RenderPass>(info[0]);
    auto *fbo = rawNative<ox::gfx::Framebuffer>(info[1]);
    const ox::gfx::Rect area = rawRect(context, info[2]);
    const std::vector<ox::gfx::Color> colors = rawList<ox::gfx::Color>(context, info[3], [&](v8::Local<v8::Value> e) {
        ox::gfx::Color c;
        if (!e->IsObject()) return c;
        v8::Local<v8::Object> o = e.As<v8::Object>();
        rawField(context, o, X, &c.x);
        rawField(context, o, Y, &c.y);
        rawField(context, o, Z, &c.z);
        rawField(context, o, W, &c.w);
        return c;
    });
    if (pass && fbo) cmd->beginRenderPass(pass, fbo, area, colors, static_cast<float>(rawNumber(info[4])), rawU32(info[5]));
}

void rawSetViewport(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    if (!cmd || info.Length() != 1 || !info[0]->IsObject()) return;
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    v8::Local<v8::Object> o = info[0].As<v8::Object>();
    ox::gfx::Viewport vp;
    rawField(context, o, LEFT, &vp.left);
    rawField(context, o, TOP, &vp.top);
    rawField(context, o, WIDTH, &vp.width);
    rawField(context, o, HEIGHT, &vp.height);
    rawField(context, o, MIN_DEPTH, &vp.minDepth);
    rawField(context, o, MAX_DEPTH, &vp.maxDepth);
    cmd->setViewport(vp);
}

void rawEndRenderPass(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This())) cmd->endRenderPass();
}

void rawBegin(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This())) cmd->begin(nullptr, 0, nullptr);
}

void rawEnd(const v8::FunctionCallbackInfo<v8::Value> &info) {
    if (auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This())) cmd->end();
}

void rawBindPipelineState(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    if (cmd && info.Length() == 1) cmd->bindPipelineState(rawNative<ox::gfx::PipelineState>(info[0]));
}

void rawBindDescriptorSet(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    if (cmd && info.Length() == 2) cmd->bindDescriptorSet(rawU32(info[0]), rawNative<ox::gfx::DescriptorSet>(info[1]));
}

void rawBindInputAssembler(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *cmd = rawNative<ox::gfx::CommandBuffer>(info.This());
    if (cmd && info.Length() == 1) cmd->bindInputAssembler(rawNative<ox::gfx::InputAssembler>(info[0]));
}

// The bytes a typed array views.
bool rawBytes(v8::Local<v8::Value> v, uint8_t **data, size_t *length) {
    if (!v->IsTypedArray()) return false;
    v8::Local<v8::TypedArray> view = v.As<v8::TypedArray>();
    *data = static_cast<uint8_t *>(view->Buffer()->Data()) + view->ByteOffset();
    *length = view->ByteLength();
    return true;
}

void rawUpdate(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *buffer = rawNative<ox::gfx::Buffer>(info.This());
    uint8_t *data = nullptr;
    size_t length = 0;
    if (buffer && info.Length() == 1 && rawBytes(info[0], &data, &length)) buffer->update(data, static_cast<uint32_t>(length));
}

std::vector<ox::gfx::CommandBuffer *> rawCommandBuffers(const v8::FunctionCallbackInfo<v8::Value> &info) {
    return rawList<ox::gfx::CommandBuffer *>(info.GetIsolate()->GetCurrentContext(), info[0], [](v8::Local<v8::Value> e) {
        return rawNative<ox::gfx::CommandBuffer>(e);
    });
}

void rawFlushCommands(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *device = rawNative<ox::gfx::Device>(info.This());
    if (!device || info.Length() != 1) return;
    const std::vector<ox::gfx::CommandBuffer *> cmds = rawCommandBuffers(info);
    device->flushCommands(cmds.data(), static_cast<uint32_t>(cmds.size()));
}

void rawSubmit(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *queue = rawNative<ox::gfx::Queue>(info.This());
    if (!queue || info.Length() != 1) return;
    queue->submit(rawCommandBuffers(info));
}

void rawCopyTextureToBuffers(const v8::FunctionCallbackInfo<v8::Value> &info) {
    auto *device = rawNative<ox::gfx::Device>(info.This());
    if (!device || info.Length() != 3) return;
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    auto *texture = rawNative<ox::gfx::Texture>(info[0]);
    const std::vector<uint8_t *> blocks = rawList<uint8_t *>(context, info[1], [](v8::Local<v8::Value> e) {
        uint8_t *data = nullptr;
        size_t length = 0;
        return rawBytes(e, &data, &length) ? data : nullptr;
    });
    const std::vector<ox::gfx::BufferTextureCopy> regions =
        rawList<ox::gfx::BufferTextureCopy>(context, info[2], [&](v8::Local<v8::Value> e) {
            ox::gfx::BufferTextureCopy r;
            if (!e->IsObject()) return r;
            v8::Local<v8::Object> o = e.As<v8::Object>();
            rawField(context, o, BUFF_OFFSET, &r.buffOffset);
            rawField(context, o, BUFF_STRIDE, &r.buffStride);
            rawField(context, o, BUFF_TEX_HEIGHT, &r.buffTexHeight);
            rawRecord(context, o, TEX_OFFSET, [&](v8::Local<v8::Object> t) {
                rawField(context, t, X, &r.texOffset.x);
                rawField(context, t, Y, &r.texOffset.y);
                rawField(context, t, Z, &r.texOffset.z);
            });
            rawRecord(context, o, TEX_EXTENT, [&](v8::Local<v8::Object> t) {
                rawField(context, t, WIDTH, &r.texExtent.width);
                rawField(context, t, HEIGHT, &r.texExtent.height);
                rawField(context, t, DEPTH, &r.texExtent.depth);
            });
            rawRecord(context, o, TEX_SUBRES, [&](v8::Local<v8::Object> t) {
                rawField(context, t, MIP_LEVEL, &r.texSubres.mipLevel);
                rawField(context, t, BASE_ARRAY_LAYER, &r.texSubres.baseArrayLayer);
                rawField(context, t, LAYER_COUNT, &r.texSubres.layerCount);
            });
            return r;
        });
    if (texture && blocks.size() >= regions.size()) {
        device->copyTextureToBuffers(texture, blocks.data(), regions.data(), static_cast<uint32_t>(regions.size()));
    }
}

struct RawMethod {
    const char *name;
    v8::FunctionCallback callback;
};

// A raw object holding `native` in its one internal field, with the given methods.
v8::Local<v8::Object> rawHolder(v8::Isolate *isolate, v8::Local<v8::Context> context, void *native,
                                std::initializer_list<RawMethod> methods = {}) {
    v8::Local<v8::ObjectTemplate> tmpl = v8::ObjectTemplate::New(isolate);
    tmpl->SetInternalFieldCount(1);
    for (const RawMethod &m : methods) tmpl->Set(isolate, m.name, v8::FunctionTemplate::New(isolate, m.callback));
    v8::Local<v8::Object> obj = tmpl->NewInstance(context).ToLocalChecked();
    obj->SetAlignedPointerInInternalField(0, native);
    return obj;
}

const char *const SETUP = R"(
var device = gfx.DeviceManager.create();
var cmd = device.commandBuffer;
var ia = device.createInputAssembler({attributes: [{name: 'a_position', format: 32}]});
ia.vertexCount = 3;
var target = device.createTexture({type: 1, usage: 0x10 | 0x1 | 0x4, format: 35, width: 16, height: 16}, false);
var rp = device.createRenderPass({colorAttachments: [{format: 35, loadOp: 1, storeOp: 0}]});
var fbo = device.createFramebuffer({renderPass: rp, colorTextures: [target]});
var setLayout = device.createDescriptorSetLayout({bindings: [{binding: 0, descriptorType: 1, count: 1, stageFlags: 1}]});
var pipelineLayout = device.createPipelineLayout({setLayouts: [setLayout]});
var shader = device.createShader({name: 'bench', stages: [], attributes: [{name: 'a_position', format: 21, location: 0}]});
var pso = device.createPipelineState({shader: shader, pipelineLayout: pipelineLayout, renderPass: rp,
    inputState: {attributes: [{name: 'a_position', format: 21}]}, primitive: 7});
var draws = [0, 1, 2].map(() => {
  const uniformBuffer = device.createBuffer({usage: 0x4 | 0x2, memUsage: 0x1 | 0x2, size: 32, stride: 32}, false);
  const set = device.createDescriptorSet({layout: setLayout});
  set.bindBuffer(0, uniformBuffer);
  set.update();
  return {uniformBuffer, set, uniforms: new Float32Array(8), indexCount: 6};
});
var texels = [new Uint8Array(4)];
var texelRegion = [{texExtent: {width: 1, height: 1, depth: 1}, texSubres: {layerCount: 1}}];
)";

// The frame of the showcase's painter, over the objects `o` (the generated ones or the raw ones).
const char *const LOOPS = R"(
function makeFrame(o) {
  return function frame(n) {
    const cmd = o.cmd;
    for (let i = 0; i < n; ++i) {
      o.device.copyTextureToBuffers(o.target, o.texels, o.texelRegion);
      cmd.begin();
      cmd.beginRenderPass(o.rp, o.fbo, {x: 0, y: 0, width: 16, height: 16}, [{x: 0.1, y: 0.2, z: 0.3, w: 1}], 1, 0);
      for (let d = 0; d < 2; ++d) {
        const draw = o.draws[d];
        draw.uniformBuffer.update(draw.uniforms);
        cmd.bindPipelineState(o.pso);
        cmd.bindDescriptorSet(0, draw.set);
        cmd.bindInputAssembler(o.ia);
        cmd.drawWithInfo({indexCount: draw.indexCount, instanceCount: 1});
      }
      cmd.endRenderPass();
      cmd.beginRenderPass(o.rp, o.fbo, {x: 0, y: 0, width: 16, height: 16}, [{x: 0, y: 0, z: 0, w: 1}], 1, 0);
      const last = o.draws[2];
      last.uniformBuffer.update(last.uniforms);
      cmd.bindPipelineState(o.pso);
      cmd.bindDescriptorSet(0, last.set);
      cmd.bindInputAssembler(o.ia);
      cmd.drawWithInfo({indexCount: last.indexCount, instanceCount: 1});
      cmd.endRenderPass();
      cmd.end();
      o.device.flushCommands([cmd]);
      o.queue.submit([cmd]);
    }
    return 0;
  };
}
function makeDraw(o) {
  return function draw(n) { const cmd = o.cmd, ia = o.ia; for (let i = 0; i < n; ++i) cmd.draw(ia); return 0; };
}
function makeViewport(o) {
  return function viewport(n) {
    const cmd = o.cmd;
    for (let i = 0; i < n; ++i) cmd.setViewport({left: 0, top: 0, width: 16 + (i & 7), height: 16, minDepth: 0, maxDepth: 1});
    return 0;
  };
}
const genObjects = {device, cmd, queue: device.queue, ia, target, rp, fbo, pso, draws, texels, texelRegion};
var loops = {
  Raw: {draw: ownLiterals(makeDraw)(rawObjects), frame: ownLiterals(makeFrame)(rawObjects),
        viewport: ownLiterals(makeViewport)(rawObjects)},
  Gen: {draw: ownLiterals(makeDraw)(genObjects), frame: ownLiterals(makeFrame)(genObjects),
        viewport: ownLiterals(makeViewport)(genObjects)},
};
)";

class BenchEngine {
public:
    static BenchEngine &get() {
        static BenchEngine instance;
        return instance;
    }

    void run(benchmark::State &state, const char *loop, int callsPerLoop) {
        static const char *const kinds[2] = {"Raw", "Gen"};
        static const char *const counters[2] = {"raw_ns", "gen_ns"};
        v8::HandleScope scope(_engine->getIsolate());
        ox::bench::runInterleavedLoops(state, _engine->getIsolate(), _engine->_getContext(), kinds, counters, loop,
                                       callsPerLoop);
        _engine->mainLoopUpdate();
    }

    // One side alone (for instruction counts of each: callgrind --toggle-collect on its function).
    void runOne(benchmark::State &state, const char *kind, const char *loop, int callsPerLoop) {
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        v8::Local<v8::Object> group;
        v8::Local<v8::Function> fn = ox::bench::loopFunction(isolate, context, kind, loop, &group);
        v8::Local<v8::Value> argv[] = {v8::Integer::New(isolate, callsPerLoop)};
        for (auto _ : state) {
            v8::HandleScope iteration(isolate);
            benchmark::DoNotOptimize(fn->Call(context, group, 1, argv).ToLocalChecked());
        }
        state.counters["ns_per_loop_call"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * callsPerLoop * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        _engine->mainLoopUpdate();
    }

    void runDraw(benchmark::State &state) {
        run(state, "draw", DRAWS_PER_LOOP);
        // The same draws from C++, as many loops as the script sides ran.
        const auto loops = static_cast<int64_t>(state.iterations());
        const auto begin = std::chrono::steady_clock::now();
        for (int64_t l = 0; l < loops; ++l) {
            for (int i = 0; i < DRAWS_PER_LOOP; ++i) {
                benchmark::DoNotOptimize(_ia);
                _cmd->draw(_ia);
            }
        }
        const double nanos = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
        state.counters["native_ns"] = nanos / (static_cast<double>(loops) * DRAWS_PER_LOOP);
    }

private:
    BenchEngine() : _engine(std::make_unique<se::ScriptEngine>()) {
        _engine->addRegisterCallback(register_all_gfx);
        _engine->addRegisterCallback(register_all_gfx_manual);
        ox::bench::optimiseOnTheCallingThread();
        _engine->start();
        v8::Isolate *isolate = _engine->getIsolate();
        v8::HandleScope scope(isolate);
        v8::Local<v8::Context> context = _engine->_getContext();
        makeKeys(isolate);
        // The no-op device, so the figures are the bindings' own cost: script gets this one.
        ox::gfx::Device *device = nullptr;
        ox::gfx::DeviceManager::createEmptyDevice(ox::gfx::DeviceInfo{}, &device);
        run(context, SETUP);
        _cmd = ox::gfx::Device::getInstance()->getCommandBuffer();
        _ia = static_cast<ox::gfx::InputAssembler *>(nativeOf("ia"));
        run(context, "var rawObjects = {};");
        v8::Local<v8::Object> raw = global("rawObjects").As<v8::Object>();
        auto put = [&](const char *name, v8::Local<v8::Value> value) {
            raw->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(), value).Check();
        };
        put("cmd", rawHolder(isolate, context, _cmd,
                             {{"draw", rawDraw},
                              {"drawWithInfo", rawDrawWithInfo},
                              {"begin", rawBegin},
                              {"end", rawEnd},
                              {"beginRenderPass", rawBeginRenderPass},
                              {"endRenderPass", rawEndRenderPass},
                              {"setViewport", rawSetViewport},
                              {"bindPipelineState", rawBindPipelineState},
                              {"bindDescriptorSet", rawBindDescriptorSet},
                              {"bindInputAssembler", rawBindInputAssembler}}));
        put("device", rawHolder(isolate, context, ox::gfx::Device::getInstance(),
                                {{"copyTextureToBuffers", rawCopyTextureToBuffers}, {"flushCommands", rawFlushCommands}}));
        put("queue", rawHolder(isolate, context, ox::gfx::Device::getInstance()->getQueue(), {{"submit", rawSubmit}}));
        for (const char *name : {"ia", "target", "rp", "fbo", "pso"}) put(name, rawHolder(isolate, context, nativeOf(name)));
        // The draws: raw buffers and sets over the same native objects, the same uniform arrays.
        v8::Local<v8::Array> genDraws = global("draws").As<v8::Array>();
        v8::Local<v8::Array> rawDraws = v8::Array::New(isolate, static_cast<int>(genDraws->Length()));
        for (uint32_t i = 0; i < genDraws->Length(); ++i) {
            v8::Local<v8::Object> gen = genDraws->Get(context, i).ToLocalChecked().As<v8::Object>();
            v8::Local<v8::Object> draw = v8::Object::New(isolate);
            auto field = [&](const char *name) {
                return gen->Get(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked()).ToLocalChecked();
            };
            auto setField = [&](const char *name, v8::Local<v8::Value> value) {
                draw->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(), value).Check();
            };
            setField("uniformBuffer", rawHolder(isolate, context, nativeOfValue(field("uniformBuffer")), {{"update", rawUpdate}}));
            setField("set", rawHolder(isolate, context, nativeOfValue(field("set"))));
            setField("uniforms", field("uniforms"));
            setField("indexCount", field("indexCount"));
            rawDraws->Set(context, i, draw).Check();
        }
        put("draws", rawDraws);
        put("texels", global("texels"));
        put("texelRegion", global("texelRegion"));
        ox::bench::runLoopScript(isolate, context, LOOPS);
    }

    v8::Local<v8::Value> global(const char *name) {
        v8::Isolate *isolate = _engine->getIsolate();
        v8::Local<v8::Context> context = _engine->_getContext();
        return context->Global()->Get(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked()).ToLocalChecked();
    }
    static void *nativeOfValue(v8::Local<v8::Value> v) {
        se::Value value;
        se::internal::jsToSeValue(v8::Isolate::GetCurrent(), v, &value);
        return value.isObject() ? value.toObject()->getPrivateData() : nullptr;
    }
    void *nativeOf(const char *name) { return nativeOfValue(global(name)); }
    static void run(v8::Local<v8::Context> context, const char *source) {
        v8::Isolate *isolate = context->GetIsolate();
        v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source).ToLocalChecked())
            .ToLocalChecked()
            ->Run(context)
            .ToLocalChecked();
    }

    std::unique_ptr<se::ScriptEngine> _engine;
    ox::gfx::CommandBuffer *_cmd{nullptr};
    ox::gfx::InputAssembler *_ia{nullptr};
};

void Ratio_draw(benchmark::State &state) { BenchEngine::get().runDraw(state); }
void Ratio_frame(benchmark::State &state) { BenchEngine::get().run(state, "frame", FRAMES_PER_LOOP); }
void Ratio_viewport(benchmark::State &state) { BenchEngine::get().run(state, "viewport", VIEWPORTS_PER_LOOP); }
void Raw_frame(benchmark::State &state) { BenchEngine::get().runOne(state, "Raw", "frame", FRAMES_PER_LOOP); }
void Gen_frame(benchmark::State &state) { BenchEngine::get().runOne(state, "Gen", "frame", FRAMES_PER_LOOP); }
BENCHMARK(Ratio_draw);
BENCHMARK(Ratio_frame);
BENCHMARK(Ratio_viewport);
BENCHMARK(Raw_frame);
BENCHMARK(Gen_frame);

} // namespace
