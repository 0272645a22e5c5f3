#include "bindings/auto/jsb_dop_manual_auto.h"

#include <memory>
#include <new>

#include "script/dop/BufferAllocator.h"
#include "script/dop/BufferPool.h"
#include "script/jswrapper/v8/BindingReport.h"
#include "script/jswrapper/v8/JSBClassType.h"
#include "script/jswrapper/v8/SeApi.h"

namespace {

template <typename T>
void attachShared(se::State &s, T *native) {
    s.receiver()->setPrivateObject(new se::SharedPtrPrivateObject<T>(std::shared_ptr<T>(native)));
}

} // namespace

// The members the declarations (dop.toml) name.
namespace ox::dop_manual {

bool jsb_BufferAllocator_finalize(se::State & /*s*/) { return true; }

bool jsb_BufferAllocator_constructor(se::State &s) {
    const auto &args = s.argList();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    auto *allocator = new (std::nothrow) se::BufferAllocator(args[0].toUint32());
    if (!allocator) return false;
    attachShared(s, allocator);
    return true;
}

bool jsb_BufferAllocator_alloc(se::State &s) {
    auto *allocator = static_cast<se::BufferAllocator *>(s.nativeThis());
    if (!allocator) {
        SE_REPORT_DETAIL("jsb_BufferAllocator_alloc", "Invalid Native Object");
        return false;
    }
    const auto &args = s.argList();
    if (args.size() != 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    se::Object *buffer = allocator->alloc(args[0].toUint32(), args[1].toUint32());
    if (!buffer) {
        SE_REPORT_ERROR("no ArrayBuffer of %u bytes could be made", args[1].toUint32());
        return false;
    }
    s.result().setObject(buffer);
    return true;
}

bool jsb_BufferAllocator_free(se::State &s) {
    auto *allocator = static_cast<se::BufferAllocator *>(s.nativeThis());
    if (!allocator) {
        SE_REPORT_DETAIL("jsb_BufferAllocator_free", "Invalid Native Object");
        return false;
    }
    const auto &args = s.argList();
    if (args.size() != 1) {
        SE_REPORT_ERROR("wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    allocator->free(args[0].toUint32());
    return true;
}

bool jsb_BufferPool_finalize(se::State & /*s*/) { return true; }

bool jsb_BufferPool_constructor(se::State &s) {
    const auto &args = s.argList();
    if (args.size() != 3) {
        SE_REPORT_ERROR("jsb_BufferPool_constructor: wrong number of arguments: %d", static_cast<int>(args.size()));
        return false;
    }
    const uint32_t entryBits = args[1].toUint32();
    const uint32_t bytesPerEntry = args[2].toUint32();
    // Script's numbers go through a shift and a multiply: refuse what a chunk cannot hold.
    if (!se::BufferPool::isValidLayout(entryBits, bytesPerEntry)) {
        SE_REPORT_ERROR("jsb_BufferPool_constructor: %u entry bits of %u bytes do not fit a chunk", entryBits,
                        bytesPerEntry);
        return false;
    }
    auto *pool = new (std::nothrow) se::BufferPool(args[0].toUint32(), entryBits, bytesPerEntry);
    if (!pool) return false;
    attachShared(s, pool);
    return true;
}

bool jsb_BufferPool_allocateNewChunk(se::State &s) {
    auto *pool = static_cast<se::BufferPool *>(s.nativeThis());
    if (!pool) {
        SE_REPORT_DETAIL("jsb_BufferPool_allocateNewChunk", "Invalid Native Object");
        return false;
    }
    se::Object *chunk = pool->allocateNewChunk();
    if (!chunk) {
        SE_REPORT_ERROR("no chunk of %u bytes could be made", pool->getBytesPerChunk());
        return false;
    }
    s.result().setObject(chunk);
    return true;
}

} // namespace ox::dop_manual
