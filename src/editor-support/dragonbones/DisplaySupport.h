#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "2d/RenderEntity.h"
#include "editor-support/spine/SkeletonDrawSupport.h"

namespace se {
class Object;
}
namespace ox {
class TextureBase;
class Material;
class MaterialInstance;
class RenderDrawInfo;
class RenderEntity;
namespace middleware {
class IOBuffer;
class IOTypedArray;
} // namespace middleware
} // namespace ox

namespace dragonBones {

class EventObject;

using DBEventCallback = std::function<void(EventObject *)>;

// The event types script listens to and the one callback that hears them.
class ScriptEventSink {
public:
    bool has(const std::string &type) const { return _listened.count(type) != 0; }
    void add(const std::string &type) { _listened[type] = true; }
    void remove(const std::string &type) { _listened.erase(type); }
    void setCallback(DBEventCallback callback) { _callback = std::move(callback); }
    // Called through a copy: the callback may set another (or none), which would free the one
    // running.
    void dispatch(const std::string &type, EventObject *event) const {
        if (has(type) && _callback) {
            const DBEventCallback callback = _callback;
            callback(event);
        }
    }

private:
    std::map<std::string, bool> _listened;
    DBEventCallback _callback;
};

struct Matrix;

// What armature displays, live or cached, share: the render entity and material script gives,
// the node colour and switches, the draw infos and material instances reused frame to frame,
// the offset array script reads bone matrices by, and the script event callback.
class ArmatureDrawState {
public:
    ArmatureDrawState();
    ~ArmatureDrawState();
    ArmatureDrawState(const ArmatureDrawState &) = delete;
    ArmatureDrawState &operator=(const ArmatureDrawState &) = delete;

    void setDBEventCallback(DBEventCallback callback) { _events.setCallback(std::move(callback)); }
    // Components 0..255.
    void setColor(float r, float g, float b, float a);
    void setAttachEnabled(bool enabled) { _attachEnabled = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    void setBatchEnabled(bool enabled);
    void setRenderEntity(ox::RenderEntity *entity) { _entity = entity; }
    void setMaterial(ox::Material *material) { _materials.setMaterial(material); }
    se::Object *getSharedBufferOffset() const;
    ox::RenderDrawInfo *requestDrawInfo(int index) { return _drawInfos.request(index); }
    ox::MaterialInstance *requestMaterial(uint16_t blendSrc, uint16_t blendDst) {
        return _materials.request(blendSrc, blendDst, false, false);
    }

protected:
    // Opens draw info index for the entity with the texture and blend of a run of triangles.
    ox::RenderDrawInfo *openDrawInfo(int index, ox::TextureBase *texture, int blendMode);

    ScriptEventSink _events;
    float _nodeColor[4]{1, 1, 1, 1};
    bool _attachEnabled{false};
    bool _premultipliedAlpha{false};
    bool _batchEnabled{true};
    ox::middleware::IOTypedArray *_sharedBufferOffset{nullptr}; // owned
    // Held: the entity script handed over may otherwise go with its script object first.
    ox::IntrusivePtr<ox::RenderEntity> _entity;

private:
    ox::DrawInfoList _drawInfos;
    ox::SkeletonMaterials _materials;
};

// Reserves room for count indices and writes each + base (16-bit); none when there is no room,
// with the buffer's out-of-range flag set.
void writeRebasedIndices(ox::middleware::IOBuffer &ib, const uint16_t *indices, std::size_t count, std::size_t base);

// Column-major 4 x 4 matrix of a bone's global transform, y axis flipped as the slots draw.
void boneMatrix(const Matrix &global, float out[16]);

// gfx blend factors of an armature blend mode (add 1, multiply 10, screen 12; every other mode
// blends as normal).
ox::BlendFactors armatureBlendFactors(int blendMode, bool premultipliedAlpha);

// Integer part of a colour product, clamped to a byte.
uint8_t colorChannel(float value);

} // namespace dragonBones
