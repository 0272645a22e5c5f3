#pragma once

// A gfx device for tests whose objects record every backend call made on them, in one journal
// shared by the device and all its objects. Tests check against it which backend calls arrived, in
// which order, with which arguments and on which thread.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "gfx/base/GFXDevice.h"
#include "gfx/support/CallLog.h"

namespace ox::gfx::test {

// The bytes a copy into a texture handed over, one block per layer of every region.
std::vector<std::vector<uint8_t>> uploadedBytes(const uint8_t *const *buffers, const Texture *texture,
                                                const BufferTextureCopy *regions, uint32_t count);

class RecordingDevice final : public Device {
public:
    RecordingDevice();
    ~RecordingDevice() override;

    CallLog &log() { return *_log; }
    // Capabilities, features and API a test wants the device to report.
    DeviceCaps &caps() { return _caps; }
    void setFeature(Feature feature, bool enabled) { _features[toNumber(feature)] = enabled; }
    void setFormatFeatures(Format format, FormatFeatureBit bits) { _formatFeatures[toNumber(format)] = bits; }
    void setGfxAPI(API api) { _api = api; }
    // copyTextureToBuffers fills every region's destination with this byte (and records the call).
    void setReadbackByte(uint8_t value) { _readbackByte = value; }
    // Makes doInit fail, as a backend without a usable GPU would.
    void setFailInit(bool fail) { _failInit = fail; }
    // Makes the factory of that kind of object return null, as a device out of memory would.
    void refuseCreating(ObjectType type, bool refuse) { _refused[toNumber(type)] = refuse; }
    // Makes doInit succeed without the queue, query pool and command buffer.
    void setInitWithoutQueue(bool without) { _initWithoutQueue = without; }
    // The result getQueryPoolResults stores into a pool from now on for this query.
    void setQueryResult(uint32_t id, uint64_t value);
    // While the gate is closed present() waits, holding up the thread that called it.
    void closeGate();
    void openGate();
    // What the last copyBuffersToTexture received: the bytes, one block per layer, and the regions.
    const std::vector<std::vector<uint8_t>> &uploads() const { return _uploads; }
    const std::vector<BufferTextureCopy> &uploadRegions() const { return _uploadRegions; }
    // Every region of every copyBuffersToTexture so far, with its bytes, in call order.
    struct Upload {
        const Texture *texture{nullptr};
        BufferTextureCopy region;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Upload> &allUploads() const { return _allUploads; }
    void clearUploads() { _allUploads.clear(); }

    OX_GFX_FACTORY_OVERRIDES

    OX_GFX_DEVICE_CALL_OVERRIDES


    void makeCurrent(bool bound) override;

protected:
    bool doInit(const DeviceInfo &info) override;
    // `object`, or null (deleting it) while its kind is refused.
    template <typename T>
    T *offer(ObjectType type, T *object) {
        if (!_refused[toNumber(type)]) return object;
        delete object;
        return nullptr;
    }
    void doDestroy() override;

private:
    // Shared with every object the device makes, so that objects outliving it still record safely.
    std::shared_ptr<CallLog> _log{std::make_shared<CallLog>()};
    uint8_t _readbackByte{0};
    bool _failInit{false};
    std::array<bool, 32> _refused{};
    bool _initWithoutQueue{false};
    std::mutex _queryMutex;
    std::map<uint32_t, uint64_t> _queryResults;
    std::mutex _gateMutex;
    std::condition_variable _gateCv;
    bool _gateOpen{true};
    std::vector<std::vector<uint8_t>> _uploads;
    std::vector<BufferTextureCopy> _uploadRegions;
    std::vector<Upload> _allUploads;
};

} // namespace ox::gfx::test
