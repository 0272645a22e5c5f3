#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/frame-graph/DevicePass.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/DeviceTestFixture.h"

namespace ox::framegraph::test {

using gfx::test::Held;
using gfx::test::hold;
using Desc = RenderTargetAttachment::Descriptor;
using Usage = RenderTargetAttachment::Usage;

inline gfx::TextureInfo textureInfo(uint32_t width, uint32_t height, gfx::Format format = gfx::Format::RGBA8) {
    gfx::TextureInfo info;
    info.usage = gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED;
    info.format = format;
    info.width = width;
    info.height = height;
    return info;
}

inline Desc color(gfx::LoadOp loadOp = gfx::LoadOp::CLEAR, uint8_t slot = RenderTargetAttachment::AUTO_SLOT) {
    Desc desc;
    desc.loadOp = loadOp;
    desc.slot = slot;
    return desc;
}

inline Desc depthStencil(gfx::LoadOp loadOp = gfx::LoadOp::CLEAR) {
    Desc desc;
    desc.usage = Usage::DEPTH_STENCIL;
    desc.loadOp = loadOp;
    return desc;
}

inline StringHandle name(const char *text) { return FrameGraph::stringToHandle(text); }

struct NoData {};

// A frame graph over the recording device; passes record their name and the device objects
// their tables hold when they run.
class FrameGraphTest : public gfx::test::DeviceTest {
public:
    using Setup = std::function<void(PassNodeBuilder &)>;

    void TearDown() override {
        graph.reset();
        owned.clear();
        if (!deviceDestroyed) DeviceTest::TearDown();
    }

    void addPass(const char *passName, const Setup &setup, PassInsertPoint insertPoint = 0) {
        graph.addPass<NoData>(
            insertPoint, name(passName), [&](PassNodeBuilder &builder, NoData &) { setup(builder); },
            [this, passName](const NoData &, const DevicePassResourceTable &table) {
                ran.emplace_back(passName);
                tables.push_back(&table);
                subpassIndices.push_back(table.getSubpassIndex());
            });
    }

    TextureHandle import(const char *resourceName, gfx::Texture *texture) {
        return graph.importResource(name(resourceName), Texture{texture->getInfo(), texture});
    }

    Held<gfx::Texture> makeTexture(uint32_t width, uint32_t height, gfx::Format format = gfx::Format::RGBA8) {
        return hold(device->createTexture(textureInfo(width, height, format)));
    }

    // An imported render target that lives until the test ends.
    TextureHandle importTarget(const char *resourceName, uint32_t width = 64, uint32_t height = 32,
                               gfx::Format format = gfx::Format::RGBA8) {
        owned.push_back(makeTexture(width, height, format));
        return import(resourceName, owned.back().get());
    }

    TextureHandle transient(PassNodeBuilder &builder, const char *resourceName, uint32_t width = 64,
                            uint32_t height = 32) {
        return builder.createResource<Texture>(name(resourceName), textureInfo(width, height));
    }

    const PassNode *pass(const char *passName) const {
        for (const auto &node : graph.getPassNodes()) {
            if (node->getName() == name(passName)) return node.get();
        }
        return nullptr;
    }

    gfx::test::RecordingDevice &recorder() { return *device; }

    std::vector<std::string> callNames() {
        std::vector<std::string> names;
        for (const auto &record : device->log().take()) {
            if (record.name.rfind("CommandBuffer.", 0) == 0) names.push_back(record.name.substr(14));
        }
        return names;
    }

    void compileAndExecute() {
        graph.compile();
        graph.execute();
    }

    FrameGraph graph;
    std::vector<std::string> ran;
    std::vector<const DevicePassResourceTable *> tables;
    std::vector<uint32_t> subpassIndices;
    std::vector<Held<gfx::Texture>> owned;
    bool deviceDestroyed{false};
};

} // namespace ox::framegraph::test
