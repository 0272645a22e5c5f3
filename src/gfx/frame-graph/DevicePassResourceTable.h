#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/frame-graph/Resource.h"

namespace ox::framegraph {

class FrameGraph;
class PassNode;

// What the executables of one device pass find behind the handles their passes declared.
class DevicePassResourceTable final {
public:
    // A device pass declares few handles: a flat list searched in order beats a hash map here.
    using ResourceDictionary = std::vector<std::pair<Handle, gfx::GFXObject *>>;

    // The device object stored under the handle, or null when there is none.
    static gfx::GFXObject *get(const ResourceDictionary &from, Handle handle) noexcept;

    // Typed look-ups; null also when the object is not of the handle's kind.
    template <typename Type>
    typename Type::DeviceResource *getRead(TypedHandle<Type> handle) const noexcept {
        return as<typename Type::DeviceResource>(get(_reads, handle));
    }
    template <typename Type>
    typename Type::DeviceResource *getWrite(TypedHandle<Type> handle) const noexcept {
        return as<typename Type::DeviceResource>(get(_writes, handle));
    }

    const ResourceDictionary &reads() const { return _reads; }
    const ResourceDictionary &writes() const { return _writes; }
    gfx::RenderPass *getRenderPass() const { return _renderPass; }
    uint32_t getSubpassIndex() const { return _subpassIndex; }

    // The object as a texture or buffer when it is one, else null.
    template <typename DeviceResource>
    static DeviceResource *as(gfx::GFXObject *object) noexcept {
        constexpr gfx::ObjectType type =
            std::is_same_v<DeviceResource, gfx::Texture> ? gfx::ObjectType::TEXTURE : gfx::ObjectType::BUFFER;
        static_assert(std::is_same_v<DeviceResource, gfx::Texture> || std::is_same_v<DeviceResource, gfx::Buffer>);
        return object && object->getObjectType() == type ? static_cast<DeviceResource *>(object) : nullptr;
    }

private:
    friend class DevicePass;

    void extract(const FrameGraph &graph, const PassNode *passNode);
    static void extract(const FrameGraph &graph, const std::vector<Handle> &from, ResourceDictionary &to);

    ResourceDictionary _reads;
    ResourceDictionary _writes;
    gfx::RenderPass *_renderPass{nullptr};
    uint32_t _subpassIndex{0};
};

} // namespace ox::framegraph
