#include "layers/metal/internal/CommandsVk.h"

#include "base/Log.h"

#include <algorithm>
#include <cstring>
#include "layers/metal/internal/ResourcesVk.h"
#include "layers/metal/internal/ShadersVk.h"
#include "layers/metal/internal/VkCheck.h"

namespace mtl::internal {

// ---------------------------------------------------------------------------------------------
// Queue

Ref<CommandQueue> DeviceVk::newCommandQueue() { return Ref<CommandQueue>(new (std::nothrow) CommandQueueVk(this)); }

Ref<CommandBuffer> CommandQueueVk::commandBuffer() {
    Ref<CommandBufferVk> commandBuffer(new (std::nothrow) CommandBufferVk(_device.get(), this));
    if (!commandBuffer || !commandBuffer->vk()) return nullptr;
    return commandBuffer;
}

void CommandQueueVk::enqueue(CommandBufferVk *commandBuffer) {
    std::lock_guard lock(_mutex);
    if (commandBuffer->status() != CommandBufferStatus::NotEnqueued) return;
    commandBuffer->markEnqueued();
    _order.emplace_back(commandBuffer, false);
}

void CommandQueueVk::commit(CommandBufferVk *commandBuffer) {
    std::lock_guard lock(_mutex);
    auto it = std::find_if(_order.begin(), _order.end(), [&](auto &entry) { return entry.first.get() == commandBuffer; });
    if (it == _order.end()) {
        _order.emplace_back(commandBuffer, true);
    } else {
        it->second = true;
    }
    // A command buffer committed before one enqueued earlier waits for it.
    while (!_order.empty() && _order.front().second) {
        Ref<CommandBufferVk> next = std::move(_order.front().first);
        _order.pop_front();
        _device->submit(next.get());
    }
}

// ---------------------------------------------------------------------------------------------
// Command buffer

CommandBufferVk::CommandBufferVk(DeviceVk *device, CommandQueueVk *queue)
    : _device(device), _queue(queue), _logging(commandLogEnabled()) {
    _slot = device->acquireCommandSlot();
    if (!_slot.commandBuffer) return;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!OX_VK_CHECK(vkBeginCommandBuffer, _slot.commandBuffer, &begin)) {
        _device->recycleCommandSlot(_slot);
        _slot = {};
    }
}

CommandBufferVk::~CommandBufferVk() {
    // Only a command buffer that never reached the GPU still holds its slot here.
    if (_slot.commandBuffer) _device->recycleCommandSlot(_slot);
    for (CommandSlot &secondary : _secondaries) _device->recycleCommandSlot(std::move(secondary));
    for (VkImageView view : _views) vkDestroyImageView(_device->vkDevice(), view, nullptr);
    destroyQueryPools();
    _device->recycleUploadChunks(_chunks);
}

Device *CommandBufferVk::device() const { return _device.get(); }
CommandQueue *CommandBufferVk::commandQueue() const { return _queue.get(); }

void CommandBufferVk::enqueue() {
    if (_queue) _queue->enqueue(this);
}

void CommandBufferVk::commit() {
    OX_FAIL_IF(!recordingOpen(), , "Metal layer: commit of a command buffer that was already committed");
    if (_openEncoder) {
        OX_LOGE("Metal layer: commit while an encoder is still open; it is ended first");
        _openEncoder->endEncoding();
    }
    bool recorded = finishRecording();
    _status = CommandBufferStatus::Committed;
    if (!recorded) {
        _error = CommandBufferError::Internal;
        markScheduled(false, 0);
        complete(false);
        _completionSignal->raise();
        return;
    }
    if (_queue) {
        _queue->commit(this);
    } else {
        _device->submit(this);
    }
}

bool CommandBufferVk::finishRecording() {
    // Host reads of shared memory after completion see what the GPU wrote.
    recordFullBarrier(_slot.commandBuffer, true);
    for (auto &record : _finalCommands) record(_slot.commandBuffer);
    _finalCommands.clear();
    return OX_VK_CHECK(vkEndCommandBuffer, _slot.commandBuffer);
}

void CommandBufferVk::addCompletedHandler(CommandBufferHandler handler) {
    OX_FAIL_IF(!recordingOpen(), , "Metal layer: completed handlers must be added before commit");
    std::lock_guard lock(_mutex);
    _handlers.push_back(std::move(handler));
}

void CommandBufferVk::waitUntilCompleted() {
    OX_FAIL_IF(recordingOpen(), , "Metal layer: waitUntilCompleted on a command buffer that was not committed");
    OX_FAIL_IF(_device->onCompletionThread(), ,
               "Metal layer: waitUntilCompleted from a completed handler would never return");
    _completionSignal->wait();
}

void CommandBufferVk::markScheduled(bool submitted, uint64_t serial) {
    if (submitted) {
        _serial = serial;
        _status = CommandBufferStatus::Scheduled;
    } else if (_error == CommandBufferError::None) {
        _error = CommandBufferError::Internal;
    }
}

void CommandBufferVk::complete(bool ok) {
    if (!ok && _error == CommandBufferError::None) _error = CommandBufferError::DeviceRemoved;
    _status = ok && _error == CommandBufferError::None ? CommandBufferStatus::Completed : CommandBufferStatus::Error;
    std::vector<CommandBufferHandler> handlers;
    {
        std::lock_guard lock(_mutex);
        handlers.swap(_handlers);
    }
    for (auto &handler : handlers) handler(*this);
    // What the handlers captured goes before anyone waiting learns of the completion.
    handlers.clear();
    _retained.clear();
    for (VkImageView view : _views) vkDestroyImageView(_device->vkDevice(), view, nullptr);
    _views.clear();
    for (CommandSlot &secondary : _secondaries) _device->recycleCommandSlot(std::move(secondary));
    _secondaries.clear();
    destroyQueryPools();
    _device->recycleCommandSlot(_slot);
    _slot = {};
    _device->recycleUploadChunks(_chunks);
}

bool CommandBufferVk::beginEncoder(CommandEncoder *encoder) {
    OX_FAIL_IF(!recordingOpen(), false, "Metal layer: no encoder can be made after commit");
    if (_openEncoder) {
        OX_LOGE("Metal layer: a new encoder while another is open; the open one is ended first");
        _openEncoder->endEncoding();
    }
    _openEncoder = encoder;
    return true;
}

void CommandBufferVk::encoderEnded(CommandEncoder *encoder) {
    if (_openEncoder == encoder) _openEncoder = nullptr;
}

void CommandBufferVk::barrier() { recordFullBarrier(_slot.commandBuffer, false); }

bool CommandBufferVk::allocateQuery(VkQueryPool *pool, uint32_t *query) {
    // Pools are reset from the host when made, so a query can start inside a render pass.
    constexpr uint32_t kQueriesPerPool = 256, kMaxPools = 256;
    std::lock_guard lock(_recordMutex);
    if (_queryPools.empty() || _queriesInLastPool == kQueriesPerPool) {
        OX_FAIL_IF(!_device->hostQueryReset(), false,
                   "Metal layer: visibility results need host query reset, which the Vulkan device lacks");
        OX_FAIL_IF(_queryPools.size() == kMaxPools, false,
                   "Metal layer: more than %u visibility result spans in one command buffer",
                   kQueriesPerPool * kMaxPools);
        VkQueryPoolCreateInfo info{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        info.queryType = VK_QUERY_TYPE_OCCLUSION;
        info.queryCount = kQueriesPerPool;
        VkQueryPool created = VK_NULL_HANDLE;
        OX_VK_FAIL_IF(vkCreateQueryPool, (_device->vkDevice(), &info, nullptr, &created), false,
                      "Metal layer: cannot create an occlusion query pool");
        vkResetQueryPool(_device->vkDevice(), created, 0, kQueriesPerPool);
        _queryPools.push_back(created);
        _queriesInLastPool = 0;
    }
    *pool = _queryPools.back();
    *query = _queriesInLastPool++;
    return true;
}

void CommandBufferVk::destroyQueryPools() {
    for (VkQueryPool pool : _queryPools) vkDestroyQueryPool(_device->vkDevice(), pool, nullptr);
    _queryPools.clear();
    _queriesInLastPool = 0;
}

VkImageView CommandBufferVk::attachmentView(TextureVk *texture, NSUInteger level, NSUInteger slice,
                                            NSUInteger layers) {
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = texture->vkImage();
    info.viewType = layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    info.format = texture->format().vkFormat;
    VkImageSubresourceLayers where = texture->subresource(level, slice);
    info.subresourceRange = {texture->format().aspects, where.mipLevel, 1, where.baseArrayLayer,
                             static_cast<uint32_t>(layers)};
    VkImageView view = VK_NULL_HANDLE;
    if (!OX_VK_CHECK(vkCreateImageView, _device->vkDevice(), &info, nullptr, &view)) return VK_NULL_HANDLE;
    _views.push_back(view);
    return view;
}

void CommandBufferVk::refuseForeign(const char *call) const {
    OX_LOGE("Metal layer: %s was given an object of another device; it is not used", call);
}

void CommandBufferVk::retain(Object *object) {
    if (!object) return;
    std::lock_guard lock(_recordMutex);
    _retained.emplace_back(object);
}

VkCommandBuffer CommandBufferVk::secondaryCommandBuffer() {
    CommandSlot slot = _device->acquireCommandSlot(true);
    if (!slot.commandBuffer) return VK_NULL_HANDLE;
    std::lock_guard lock(_recordMutex);
    _secondaries.push_back(slot);
    return slot.commandBuffer;
}

bool CommandBufferVk::upload(const void *bytes, VkDeviceSize size, VkDeviceSize alignment, UploadSlice *out) {
    std::lock_guard lock(_recordMutex);
    auto fits = [&](UploadChunk *chunk, VkDeviceSize *offset) {
        VkDeviceSize start = (chunk->used + alignment - 1) / alignment * alignment;
        *offset = start;
        return start <= chunk->capacity && size <= chunk->capacity - start;
    };
    VkDeviceSize offset = 0;
    if (_chunks.empty() || !fits(_chunks.back(), &offset)) {
        UploadChunk *chunk = _device->acquireUploadChunk(size);
        if (!chunk) return false;
        _chunks.push_back(chunk);
        offset = 0;
    }
    UploadChunk *chunk = _chunks.back();
    chunk->used = offset + size;
    *out = {chunk->buffer, offset, chunk->memory.mapped + offset};
    if (bytes) std::memcpy(out->mapped, bytes, size);
    return true;
}

void CommandBufferVk::log(const char *encoder, const char *call, std::initializer_list<uint64_t> args) {
    if (!_logging) return;
    std::lock_guard lock(_mutex);
    _log.push_back({encoder, call, std::vector<uint64_t>(args)});
}

std::vector<testing::LoggedCommand> CommandBufferVk::loggedCommands() const {
    std::lock_guard lock(_mutex);
    return _log;
}

bool CommandBufferVk::bindResources(VkCommandBuffer cmd, VkPipelineBindPoint point, const BindingLayout &layout,
                                    const StageBindings &lowStage, const StageBindings *fragment) {
    size_t total = 0;
    for (const ShaderBinding &b : layout.bindings) total += b.count;
    if (total == 0) return true;
    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffers;
    std::vector<VkDescriptorImageInfo> images;
    writes.reserve(layout.bindings.size());
    buffers.reserve(total);
    images.reserve(total);
    const VkPhysicalDeviceLimits &limits = _device->limits();
    auto missing = [](const char *what, uint32_t index) {
        OX_LOGE("Metal layer: nothing usable is bound at %s index %u", what, index);
        return false;
    };
    for (const ShaderBinding &b : layout.bindings) {
        const StageBindings &stage = b.vkBinding >= kFragmentBindingBase && fragment ? *fragment : lowStage;
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstBinding = b.vkBinding;
        write.descriptorCount = b.count;
        bool isBuffer = b.kind == DescriptorKind::UniformBuffer || b.kind == DescriptorKind::StorageBuffer;
        if (isBuffer) {
            bool uniform = b.kind == DescriptorKind::UniformBuffer;
            write.descriptorType = uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            write.pBufferInfo = buffers.data() + buffers.size();
            VkDeviceSize alignment = uniform ? limits.minUniformBufferOffsetAlignment
                                             : limits.minStorageBufferOffsetAlignment;
            VkDeviceSize maxRange = uniform ? limits.maxUniformBufferRange : limits.maxStorageBufferRange;
            for (uint32_t e = 0; e < b.count; ++e) {
                const BoundBuffer &bound = stage.buffers[b.metalIndex + e];
                if (!bound.buffer || bound.range == 0) return missing("buffer", b.metalIndex + e);
                OX_FAIL_IF(bound.offset % alignment, false,
                           "Metal layer: buffer offset %llu at index %u is not a multiple of %llu",
                           static_cast<unsigned long long>(bound.offset), b.metalIndex + e,
                           static_cast<unsigned long long>(alignment));
                buffers.push_back({bound.buffer, bound.offset, std::min(bound.range, maxRange)});
            }
        } else {
            static constexpr VkDescriptorType kTypes[] = {
                VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,  VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLER};
            write.descriptorType = kTypes[static_cast<int>(b.kind)];
            write.pImageInfo = images.data() + images.size();
            for (uint32_t e = 0; e < b.count; ++e) {
                VkDescriptorImageInfo info{VK_NULL_HANDLE, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_GENERAL};
                if (b.kind != DescriptorKind::Sampler) {
                    TextureVk *texture = stage.textures[b.metalIndex + e];
                    bool writable = b.kind != DescriptorKind::StorageImage ||
                                    (texture && (texture->vkUsage() & VK_IMAGE_USAGE_STORAGE_BIT));
                    if (!texture || !writable) return missing("texture", b.metalIndex + e);
                    info.imageView = texture->vkView();
                }
                if (b.kind == DescriptorKind::Sampler || b.kind == DescriptorKind::CombinedImageSampler) {
                    SamplerVk *sampler = stage.samplers[b.samplerIndex + e];
                    if (!sampler) return missing("sampler", b.samplerIndex + e);
                    info.sampler = sampler->vkSampler(b.depthImage);
                }
                images.push_back(info);
            }
        }
        writes.push_back(write);
    }
    if (layout.pushed) {
        _device->cmdPushDescriptorSet()(cmd, point, layout.pipelineLayout, 0, static_cast<uint32_t>(writes.size()),
                                        writes.data());
        return true;
    }
    VkDescriptorSet set;
    {
        std::lock_guard lock(_recordMutex);
        set = _device->allocateDescriptorSet(_slot, layout.setLayout);
    }
    OX_FAIL_IF(!set, false, "Metal layer: out of descriptor sets");
    for (auto &write : writes) write.dstSet = set;
    vkUpdateDescriptorSets(_device->vkDevice(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    vkCmdBindDescriptorSets(cmd, point, layout.pipelineLayout, 0, 1, &set, 0, nullptr);
    return true;
}

} // namespace mtl::internal
