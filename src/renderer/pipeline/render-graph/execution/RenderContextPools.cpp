#include "renderer/pipeline/render-graph/execution/RenderContextPools.h"

#include <atomic>

#include "gfx/base/GFXDevice.h"

namespace ox::render {

namespace {
std::atomic<uint64_t> handouts{0};

void handedOut() { handouts.fetch_add(1, std::memory_order_relaxed); }

// Moves every entry of from, in order, to the end of to.
template <class V>
void moveAll(V &from, V &to) {
    for (auto &entry : from) to.push_back(std::move(entry));
    from.clear();
}
} // namespace

uint64_t poolHandouts() { return handouts.load(std::memory_order_relaxed); }

BufferPool::BufferPool(const allocator_type &alloc)
: currentBuffers(alloc), currentBufferViews(alloc), freeBuffers(alloc), freeBufferViews(alloc) {}

BufferPool::BufferPool(gfx::Device *device, uint32_t bufferSize, bool dynamic, const allocator_type &alloc)
: device(device), bufferSize(bufferSize), dynamic(dynamic), currentBuffers(alloc), currentBufferViews(alloc),
  freeBuffers(alloc), freeBufferViews(alloc) {}

void BufferPool::init(gfx::Device *dev, uint32_t size, bool isDynamic) {
    device = dev;
    bufferSize = size;
    dynamic = isDynamic;
}

void BufferPool::ensureFree() {
    if (!freeBuffers.empty()) return;
    gfx::Buffer *buffer = device->createBuffer(gfx::BufferInfo{
        gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST,
        gfx::MemoryUsageBit::DEVICE | gfx::MemoryUsageBit::HOST, bufferSize, bufferSize});
    freeBuffers.emplace_back(buffer);
    if (dynamic) freeBufferViews.emplace_back(device->createBuffer(gfx::BufferViewInfo{buffer, 0, bufferSize}));
}

gfx::Buffer *BufferPool::allocateBuffer() {
    ensureFree();
    handedOut();
    currentBuffers.push_back(std::move(freeBuffers.back()));
    freeBuffers.pop_back();
    if (!dynamic) return currentBuffers.back().get();
    currentBufferViews.push_back(std::move(freeBufferViews.back()));
    freeBufferViews.pop_back();
    return currentBufferViews.back().get();
}

BufferPool::Taken BufferPool::take() {
    ensureFree();
    Taken taken{std::move(freeBuffers.back()), nullptr};
    freeBuffers.pop_back();
    if (dynamic && !freeBufferViews.empty()) {
        taken.view = std::move(freeBufferViews.back());
        freeBufferViews.pop_back();
    }
    return taken;
}

void BufferPool::giveBack(Taken taken) {
    if (!taken.buffer) return;
    freeBuffers.push_back(std::move(taken.buffer));
    if (taken.view) freeBufferViews.push_back(std::move(taken.view));
}

void BufferPool::syncResources() {
    moveAll(currentBuffers, freeBuffers);
    moveAll(currentBufferViews, freeBufferViews);
}

void UniformBlockResource::init(gfx::Device *device, uint32_t size, bool dynamic) {
    cpuBuffer.resize(size, 0);
    bufferPool.init(device, size, dynamic);
}

gfx::Buffer *UniformBlockResource::createFromCpuBuffer() {
    gfx::Buffer *result = bufferPool.allocateBuffer();
    gfx::Buffer *target = bufferPool.dynamic ? bufferPool.currentBuffers.back().get() : result;
    target->update(cpuBuffer.data(), static_cast<uint32_t>(cpuBuffer.size()));
    return result;
}

DescriptorSetPool::DescriptorSetPool(gfx::Device *device, IntrusivePtr<gfx::DescriptorSetLayout> setLayout,
                                     const allocator_type &alloc)
: device(device), setLayout(std::move(setLayout)), currentDescriptorSets(alloc), freeDescriptorSets(alloc) {}

void DescriptorSetPool::init(gfx::Device *dev, IntrusivePtr<gfx::DescriptorSetLayout> layout) {
    device = dev;
    setLayout = std::move(layout);
}

void DescriptorSetPool::ensureFree() {
    if (freeDescriptorSets.empty()) {
        freeDescriptorSets.emplace_back(device->createDescriptorSet(gfx::DescriptorSetInfo{setLayout.get()}));
    }
}

gfx::DescriptorSet *DescriptorSetPool::allocateDescriptorSet() {
    ensureFree();
    handedOut();
    currentDescriptorSets.push_back(std::move(freeDescriptorSets.back()));
    freeDescriptorSets.pop_back();
    return currentDescriptorSets.back().get();
}

IntrusivePtr<gfx::DescriptorSet> DescriptorSetPool::take() {
    ensureFree();
    IntrusivePtr<gfx::DescriptorSet> set = std::move(freeDescriptorSets.back());
    freeDescriptorSets.pop_back();
    return set;
}

void DescriptorSetPool::giveBack(IntrusivePtr<gfx::DescriptorSet> set) {
    if (set) freeDescriptorSets.push_back(std::move(set));
}

void DescriptorSetPool::syncDescriptorSets() { moveAll(currentDescriptorSets, freeDescriptorSets); }

gfx::DescriptorSet *DescriptorSetPool::getCurrentDescriptorSet() const {
    return currentDescriptorSets.empty() ? nullptr : currentDescriptorSets.back().get();
}

void ProgramResource::syncResources() {
    for (auto &[id, block] : uniformBuffers) block.bufferPool.syncResources();
    descriptorSetPool.syncDescriptorSets();
}

void LayoutGraphNodeResource::syncResources() {
    for (auto &[id, block] : uniformBuffers) block.bufferPool.syncResources();
    descriptorSetPool.syncDescriptorSets();
    for (auto &[name, program] : programResources) program.syncResources();
}

} // namespace ox::render
