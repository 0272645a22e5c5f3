// The device, its objects and the device manager of the graphics module, on the no-op device.
#include <gmock/gmock.h>

#include "bindings/auto/GfxScriptTest.h"
#include "gfx/device-manager/DeviceManager.h"
#include "gfx/empty/EmptyDevice.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using GfxDevice = GfxScriptTest;

TEST_F(GfxDevice, TheManagerGivesOneDeviceWhateverTheInfo) {
    EXPECT_EQ(text("device instanceof gfx.Device"), "true");
    // Metal could not start (failure injected by the fixture): the no-op device, unwrapped.
    EXPECT_NE(dynamic_cast<gfx::EmptyDevice *>(gfx::Device::getInstance()), nullptr);
    EXPECT_FALSE(gfx::Device::isSupportDetachDeviceThread);
    EXPECT_EQ(text("gfx.DeviceManager.create({bindingMappingInfo: {setIndices: [9]}}) === device"), "true");
    EXPECT_EQ(text("new gfx.DeviceManager() instanceof gfx.DeviceManager"), "true");
    EXPECT_THAT(logOf("gfx.DeviceManager.create(1, 2)"), HasSubstr("wrong number of arguments: 2"));
    EXPECT_EQ(text("typeof device.deviceName + typeof device.numDrawCalls + typeof device.gfxAPI"),
              "stringnumbernumber");
}

// A device native code made first (the engine's) is the one script gets.
TEST_F(ModuleScriptTest, TheManagerGivesScriptTheDeviceNativeCodeMade) {
    gfx::Device *native = gfx::DeviceManager::create(gfx::DeviceInfo{});
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(text("gfx.DeviceManager.create().deviceName"), native->getDeviceName());
    eval("var d = gfx.DeviceManager.create({});");
    se::Value device;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("d", &device));
    ASSERT_TRUE(device.isObject());
    EXPECT_EQ(device.toObject()->getPrivateData(), native);
    EXPECT_EQ(gfx::Device::getInstance(), native);
    // The script object's reference goes with the script engine at tear-down.
    native->destroy();
    native->release();
}

TEST_F(GfxDevice, CreatedObjectsAreOfTheirKindAndOwnedByScript) {
    const char *cases[][2] = {
        {"device.createQueue({type: 0})", "Queue"},
        {"device.createCommandBuffer(new gfx.CommandBufferInfo())", "CommandBuffer"},
        {"device.createShader({name: 'tri', stages: [{stage: 1, source: 'void main() {}'}]})", "Shader"},
        {"device.createRenderPass({colorAttachments: [{format: 1}]})", "RenderPass"},
        {"device.createInputAssembler({attributes: [{name: 'a_position', format: 1}]})", "InputAssembler"},
        {"device.createDescriptorSetLayout({bindings: [{binding: 0, count: 1}]})", "DescriptorSetLayout"},
        {"device.createPipelineLayout({})", "PipelineLayout"},
    };
    for (const auto &c : cases) {
        const std::string check = std::string("(() => { const o = ") + c[0] + "; return o instanceof gfx." + c[1] +
                                   " && o instanceof gfx.GFXObject && o.objectID > 0; })()";
        EXPECT_EQ(text(check.c_str()), "true") << c[0];
    }
    // Dropped by script, each object is freed with its script object (run under the leak checker).
    eval("for (let i = 0; i < 100; ++i) device.createShader({name: 's' + i});");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("device.createShader({name: 'again'}).objectType > 0"), "true");
}

TEST_F(GfxDevice, ObjectsTheDeviceKeepsAreSharedNotOwned) {
    EXPECT_EQ(text("device.queue === device.queue && device.queue instanceof gfx.Queue"), "true");
    EXPECT_EQ(text("device.getSampler({minFilter: 1}) === device.getSampler({minFilter: 1})"), "true");
    // Collecting the script objects leaves the device's own objects in place.
    eval("device.queue; device.commandBuffer; device.getSampler({});");
    engine->garbageCollect();
    engine->garbageCollect();
    EXPECT_EQ(text("device.queue instanceof gfx.Queue && device.commandBuffer instanceof gfx.CommandBuffer"), "true");
}

// The device's records are copies; its tables are read only inside their bounds.
TEST_F(GfxDevice, RecordsAreCopiesAndTablesAreBounded) {
    expectAll({
        {"(() => { const c = device.capabilities; c.maxTextureSize = 1; "
         "return device.capabilities.maxTextureSize !== 1 && c !== device.capabilities; })()",
         "true"},
        {"device.memoryStatus instanceof gfx.MemoryStatus", "true"},
        {"Array.isArray(device.bindingMappingInfo().setIndices)", "true"},
        {"[device.hasFeature(4294967295), device.hasFeature(10), device.getFormatFeatures(117), "
         "device.getFormatFeatures(-1)].join()",
         "false,false,0,0"},
        {"typeof device.getMaxSampleCount(1, 0, 0)", "number"},
    });
}

TEST_F(GfxDevice, WrongArgumentsFailTheCall) {
    const auto present = logOf("device.present(1)");
    EXPECT_THAT(present, HasSubstr("wrong number of arguments: 1, was expecting 0"));
    EXPECT_THAT(present, HasSubstr("Failed to invoke js_ox_gfx_Device_present"));
    EXPECT_EQ(logOf("gfx.Device.prototype.present.call({})"), "");
    // Infos of another class, or no object at all, create nothing.
    for (const char *bad : {"device.createShader(new gfx.BufferInfo())", "device.createQueue(3)",
                            "device.createRenderPass({colorAttachments: 'x'})"}) {
        const auto log = logOf((std::string("var made = ") + bad).c_str());
        EXPECT_THAT(log, HasSubstr("Error processing arguments")) << bad;
        EXPECT_EQ(text("String(made)"), "undefined") << bad;
    }
    EXPECT_THAT(logOf("device.getMaxSampleCount(1, 2)"), HasSubstr("wrong number of arguments: 2, was expecting 3"));
}

} // namespace
} // namespace ox::test
