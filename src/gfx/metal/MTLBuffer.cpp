#include "gfx/metal/MTLBuffer.h"

#include "base/Log.h"
#include "gfx/metal/MTLCommandEncoder.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLTransfers.h"
#include "gfx/metal/MTLGPUGarbageCollectionPool.h"
#include "gfx/metal/MTLUtils.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace ox::gfx {

namespace {

constexpr uint32_t SLICES = FRAMES_IN_FLIGHT;

bool usesSlices(MemoryUsageBit memUsage) { return hasFlag(memUsage, MemoryUsageBit::HOST); }

bool holdsData(BufferUsageBit usage) {
    return hasFlag(usage, BufferUsageBit::INDEX | BufferUsageBit::VERTEX | BufferUsageBit::UNIFORM |
                              BufferUsageBit::STORAGE);
}

void retire(mtl::Ref<mtl::Buffer> buffer) {
    if (!buffer) return;
    OXMTLGPUGarbageCollectionPool::getInstance()->collect([buffer = std::move(buffer)]() mutable { buffer = nullptr; });
}

} // namespace

SliceChoice chooseWriteSlice(const OXMTLGPUBuffer &buffer, uint64_t frame, uint64_t completedFrames) {
    if (buffer.lastWriteFrame == frame + 1) return {buffer.lastUpdateCycle, 0};
    auto isFree = [&](uint32_t slice) {
        const uint64_t use = buffer.sliceLastUse[slice];
        return use == 0 || use - 1 < completedFrames;
    };
    const auto preferred = static_cast<uint32_t>(frame % SLICES);
    for (uint32_t i = 0; i < SLICES; ++i) {
        const uint32_t slice = (preferred + i) % SLICES;
        if (isFree(slice)) return {slice, 0};
    }
    // Only the current slice can be read by the frame being recorded; the oldest of the others
    // frees up once its last reader completes.
    uint64_t oldest = UINT64_MAX;
    for (uint32_t slice = 0; slice < SLICES; ++slice) {
        if (slice != buffer.lastUpdateCycle) oldest = std::min(oldest, buffer.sliceLastUse[slice]);
    }
    return {SliceChoice::NO_SLICE, oldest};
}

uint32_t OXMTLBuffer::largestSize(MemoryUsageBit memUsage, uint64_t maxLength, uint32_t alignment) {
    uint64_t largest = maxLength;
    if (usesSlices(memUsage)) {
        const uint64_t align = std::max(alignment, 1U);
        largest = maxLength / SLICES / align * align;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(largest, UINT32_MAX));
}

OXMTLBuffer::OXMTLBuffer() = default;

OXMTLBuffer::~OXMTLBuffer() { destroy(); }

bool OXMTLBuffer::hasMetalStorage() const { return _gpuBuffer && _gpuBuffer->mtlBuffer; }

void OXMTLBuffer::doInit(const BufferInfo & /*info*/) {
    // A second start replaces the storage of the first.
    if (_gpuBuffer && !_isBufferView) releaseStorage();
    _gpuBuffer = new (std::nothrow) OXMTLGPUBuffer();
    OX_FAIL_IF(!_gpuBuffer, , "Out of memory for a Metal buffer record");
    _gpuBuffer->instanceSize = _size;
    OXMTLDevice *device = OXMTLDevice::getInstance();
    _isIndirectDrawSupported = device && device->isIndirectDrawSupported();

    if (hasFlag(_usage, BufferUsageBit::INDEX)) {
        if (_stride == 2) {
            _indexType = mtl::IndexType::UInt16;
        } else if (_stride == 4) {
            _indexType = mtl::IndexType::UInt32;
        } else {
            OX_LOGE("OXMTLBuffer:: Illegal index buffer stride.");
        }
    }
    if (holdsData(_usage)) {
        createMTLBuffer(_size, _memUsage);
    } else if (hasFlag(_usage, BufferUsageBit::INDIRECT)) {
        createMTLBuffer(_size, _memUsage);
        resizeIndirectArguments(_count);
    }
    if (device) device->getMemoryStatus().bufferSize += _size;
    _countedSize = _size;
}

void OXMTLBuffer::doInit(const BufferViewInfo &info) {
    auto *source = static_cast<OXMTLBuffer *>(info.buffer);
    _gpuBuffer = source->_gpuBuffer;
    _indexType = source->_indexType;
    _mtlResourceOptions = source->_mtlResourceOptions;
    _isIndirectDrawSupported = source->_isIndirectDrawSupported;
    _isDrawIndirectByIndex = source->_isDrawIndirectByIndex;
    _indexedIndirectArguments = source->_indexedIndirectArguments;
    _primitiveIndirectArguments = source->_primitiveIndirectArguments;
}

bool OXMTLBuffer::createMTLBuffer(uint32_t size, MemoryUsageBit memUsage) {
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (size == 0 || !_gpuBuffer || !device || !device->mtlDevice()) return false;
    const mtl::ResourceOptions options = mu::toMTLResourceOption(memUsage);
    uint64_t length = size;
    uint64_t instance = size;
    if (usesSlices(memUsage)) {
        const uint64_t alignment = std::max(device->getCapabilities().uboOffsetAlignment, 1U);
        instance = (uint64_t{size} + alignment - 1) / alignment * alignment;
        OX_FAIL_IF(instance > UINT32_MAX, false, "Metal buffer of %u bytes is too large for three frame slices", size);
        length = SLICES * instance;
    }
    // Made before the old storage goes, so that a buffer that cannot be had leaves the old one in use.
    // The Metal layer reports why it could not make one.
    mtl::Ref<mtl::Buffer> made = device->mtlDevice()->newBuffer(length, options);
    if (!made) return false;
    retire(std::move(_gpuBuffer->mtlBuffer));
    _gpuBuffer->mtlBuffer = std::move(made);
    _mtlResourceOptions = options;
    if (usesSlices(memUsage)) _gpuBuffer->instanceSize = static_cast<uint32_t>(instance);
    _gpuBuffer->sliceLastUse = {};
    _gpuBuffer->lastWriteFrame = 0;
    _gpuBuffer->lastUpdateCycle = 0;
    return true;
}

void OXMTLBuffer::resizeIndirectArguments(uint32_t count) {
    _indexedIndirectArguments.resize(count);
    _primitiveIndirectArguments.resize(count);
}

uint32_t OXMTLBuffer::currentOffset() const {
    const uint32_t slice = _gpuBuffer && usesSlices(_memUsage) ? _gpuBuffer->lastUpdateCycle * _gpuBuffer->instanceSize : 0;
    return slice + (_isBufferView ? _offset : 0);
}

uint32_t OXMTLBuffer::bindOffset() {
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (_gpuBuffer && device) _gpuBuffer->sliceLastUse[_gpuBuffer->lastUpdateCycle] = device->frameNumber() + 1;
    return currentOffset();
}

void OXMTLBuffer::encodeBuffer(OXMTLRenderCommandEncoder &encoder, uint32_t offset, uint32_t index,
                               ShaderStageFlagBit stages) {
    const uint32_t o = bindOffset() + offset;
    if (hasFlag(stages, ShaderStageFlagBit::VERTEX)) encoder.setVertexBuffer(mtlBuffer(), o, index);
    if (hasFlag(stages, ShaderStageFlagBit::FRAGMENT)) encoder.setFragmentBuffer(mtlBuffer(), o, index);
}

void OXMTLBuffer::encodeBuffer(OXMTLComputeCommandEncoder &encoder, uint32_t offset, uint32_t index,
                               ShaderStageFlagBit stages) {
    if (hasFlag(stages, ShaderStageFlagBit::COMPUTE) && encoder.mtlEncoder) {
        encoder.mtlEncoder->setBuffer(mtlBuffer(), bindOffset() + offset, index);
    }
}

std::pair<const void *, uint32_t> OXMTLBuffer::convertIndirect(const void *data, uint32_t size) {
    OX_FAIL_IF(_stride < sizeof(DrawInfo), {}, "Indirect buffer stride %u is smaller than a draw record", _stride);
    const uint32_t n = std::min<uint32_t>(size / _stride, static_cast<uint32_t>(_indexedIndirectArguments.size()));
    if (n == 0) return {nullptr, 0};
    auto record = [&](uint32_t i) {
        DrawInfo draw;
        std::memcpy(&draw, static_cast<const uint8_t *>(data) + size_t{i} * _stride, sizeof(draw));
        return draw;
    };
    _isDrawIndirectByIndex = record(0).indexCount != 0;
    for (uint32_t i = 0; i < n; ++i) {
        const DrawInfo d = record(i);
        const uint32_t instances = std::max(d.instanceCount, 1U);
        if (_isDrawIndirectByIndex) {
            _indexedIndirectArguments[i] = {d.indexCount, instances, d.firstIndex, d.vertexOffset, d.firstInstance};
        } else {
            _primitiveIndirectArguments[i] = {d.vertexCount, instances, d.firstVertex, d.firstInstance};
        }
    }
    if (_isDrawIndirectByIndex) {
        return {_indexedIndirectArguments.data(), n * static_cast<uint32_t>(sizeof(IndexedIndirectArguments))};
    }
    return {_primitiveIndirectArguments.data(), n * static_cast<uint32_t>(sizeof(PrimitiveIndirectArguments))};
}

void OXMTLBuffer::update(const void *data, uint32_t size) {
    OX_WARN_FAIL_IF(_isBufferView, , "Cannot update a buffer view.");
    if (!isUpdateSizeValid(size) || data == nullptr || !hasMetalStorage()) return;
    _isDrawIndirectByIndex = false;
    const void *bytes = data;
    uint32_t length = size;
    if (hasFlag(_usage, BufferUsageBit::INDIRECT)) {
        std::tie(bytes, length) = convertIndirect(data, size);
        if (length == 0) return;
    }
    mtl::Buffer *buffer = _gpuBuffer->mtlBuffer.get();
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (buffer->storageMode() == mtl::StorageMode::Private) {
        // The CPU cannot write it: a staged copy on the GPU.
        if (OXMTLTransferTarget *target = device ? device->transferTarget() : nullptr) {
            mtltransfer::updateBuffer(*target, this, bytes, length);
        }
        return;
    }
    uint32_t offset = 0;
    if (usesSlices(_memUsage) && device) {
        const uint64_t frame = device->frameNumber();
        SliceChoice choice = chooseWriteSlice(*_gpuBuffer, frame, device->completedFrameCount());
        if (choice.slice == SliceChoice::NO_SLICE) {
            device->waitForCompletedFrames(choice.waitFor);
            choice = chooseWriteSlice(*_gpuBuffer, frame, device->completedFrameCount());
            OX_FAIL_IF(choice.slice == SliceChoice::NO_SLICE, ,
                       "Buffer update dropped: every slice is still read by the GPU");
        }
        _gpuBuffer->lastUpdateCycle = static_cast<uint8_t>(choice.slice);
        _gpuBuffer->lastWriteFrame = frame + 1;
        offset = choice.slice * _gpuBuffer->instanceSize;
    }
    std::memcpy(static_cast<uint8_t *>(buffer->contents()) + offset, bytes, length);
    if (buffer->storageMode() == mtl::StorageMode::Managed) buffer->didModifyRange({offset, length});
}

void OXMTLBuffer::doResize(uint32_t size, uint32_t count) {
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (holdsData(_usage)) {
        createMTLBuffer(size, _memUsage);
    } else if (hasFlag(_usage, BufferUsageBit::INDIRECT)) {
        createMTLBuffer(size, _memUsage);
        resizeIndirectArguments(count);
    }
    if (_gpuBuffer && !usesSlices(_memUsage)) _gpuBuffer->instanceSize = size;
    if (device) {
        device->getMemoryStatus().bufferSize -= _countedSize;
        device->getMemoryStatus().bufferSize += size;
    }
    _countedSize = size;
}

uint32_t OXMTLBuffer::getMaxSize() const {
    const OXMTLDevice *device = OXMTLDevice::getInstance();
    return device ? device->getMaxBufferSize(_memUsage) : UINT32_MAX;
}

void OXMTLBuffer::doDestroy() {
    if (_isBufferView) {
        _gpuBuffer = nullptr;
        return;
    }
    releaseStorage();
}

void OXMTLBuffer::releaseStorage() {
    if (OXMTLDevice *device = OXMTLDevice::getInstance(); device && _gpuBuffer) {
        device->getMemoryStatus().bufferSize -= _countedSize;
    }
    _countedSize = 0;
    _indexedIndirectArguments.clear();
    _primitiveIndirectArguments.clear();
    if (_gpuBuffer) {
        retire(std::move(_gpuBuffer->mtlBuffer));
        delete _gpuBuffer;
        _gpuBuffer = nullptr;
    }
}

} // namespace ox::gfx
