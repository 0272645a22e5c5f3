#pragma once

#include <cstdint>

#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

// The three barrier kinds differ only in their record; each is made and owned by a device cache.
template <typename Info, ObjectType Kind>
class BarrierOf : public GFXObject {
public:
    explicit BarrierOf(const Info &info) : GFXObject(Kind), _info(info), _hash(computeHash(info)) {}

    static uint32_t computeHash(const Info &info) { return Hasher<Info>{}(info); }

    const Info &getInfo() const { return _info; }
    uint32_t getHash() const { return _hash; }

protected:
    Info _info;
    uint32_t _hash{0};
};

class GeneralBarrier : public BarrierOf<GeneralBarrierInfo, ObjectType::GENERAL_BARRIER> {
public:
    using BarrierOf::BarrierOf;
};

class TextureBarrier : public BarrierOf<TextureBarrierInfo, ObjectType::TEXTURE_BARRIER> {
public:
    using BarrierOf::BarrierOf;
};

class BufferBarrier : public BarrierOf<BufferBarrierInfo, ObjectType::BUFFER_BARRIER> {
public:
    using BarrierOf::BarrierOf;
};

} // namespace ox::gfx
