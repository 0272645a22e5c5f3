#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "2d/RenderEntity.h"
#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/SkeletonDrawSupport.h"
#include "math/Rect.h"

namespace se {
class Object;
}
namespace spine {
class Atlas;
class Attachment;
class Bone;
class Skeleton;
class SkeletonClipping;
class SkeletonData;
class Slot;
} // namespace spine

namespace ox {

class AttachmentVertices;
class OrvixkitAtlasAttachmentLoader;
class RenderEntity;
class Texture2D;
class VertexEffectDelegate;
namespace middleware {
class IOTypedArray;
}

// A per-slot texture override: the attachment and template drawn in place of the slot's own.
struct SlotCacheInfo {
    bool isOwnerAttachment{false};
    spine::Attachment *attachment{nullptr};
    AttachmentVertices *attachmentVertices{nullptr};
};

// Puts one Spine skeleton on screen: each frame its visible slots become vertices in the shared
// middleware mesh buffer and draw infos on the render entity script gave it.
class SkeletonRenderer : public RefCounted, public middleware::IMiddleware {
public:
    static SkeletonRenderer *create();
    static SkeletonRenderer *createWithSkeleton(spine::Skeleton *skeleton, bool ownsSkeleton = false,
                                                bool ownsSkeletonData = false);
    static SkeletonRenderer *createWithData(spine::SkeletonData *skeletonData, bool ownsSkeletonData = false);
    static SkeletonRenderer *createWithFile(const std::string &skeletonDataFile, const std::string &atlasFile,
                                            float scale = 1);

    SkeletonRenderer();
    SkeletonRenderer(spine::Skeleton *skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                     bool ownsAtlas = false);
    SkeletonRenderer(spine::SkeletonData *skeletonData, bool ownsSkeletonData = false);
    SkeletonRenderer(const std::string &skeletonDataFile, const std::string &atlasFile, float scale = 1);
    ~SkeletonRenderer() override;
    SkeletonRenderer(const SkeletonRenderer &) = delete;
    SkeletonRenderer &operator=(const SkeletonRenderer &) = delete;

    void update(float /*deltaTime*/) override {}
    void render(float deltaTime) override;
    virtual Rect getBoundingBox() const;
    virtual void beginSchedule();
    virtual void stopSchedule();
    virtual void initialize();
    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }

    void initWithSkeleton(spine::Skeleton *skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                          bool ownsAtlas = false);
    void initWithData(spine::SkeletonData *skeletonData, bool ownsSkeletonData = false);
    void initWithJsonFile(const std::string &skeletonDataFile, const std::string &atlasFile, float scale = 1);
    void initWithJsonFile(const std::string &skeletonDataFile, spine::Atlas *atlas, float scale = 1);
    void initWithBinaryFile(const std::string &skeletonDataFile, const std::string &atlasFile, float scale = 1);
    void initWithBinaryFile(const std::string &skeletonDataFile, spine::Atlas *atlas, float scale = 1);
    void initWithUUID(const std::string &uuid);
    // Set up again over a skeleton another engine object owns (null: none): the renderer lets go
    // of what its last set-up made and holds the owner while it draws the skeleton. Its own
    // skeleton is only set up again. A renderer whose skeleton others draw refuses every set-up
    // over another skeleton (with a warning): it would free the one they draw.
    void borrowSkeleton(spine::Skeleton *skeleton, RefCounted *owner);
    RefCounted *getSkeletonOwner() const { return _skeletonOwner; }
    // Another engine object plays or draws this renderer's skeleton (a cached animation baked
    // from it) until it gives it back; meanwhile set-ups over another skeleton are refused.
    void lendSkeleton() { ++_borrowers; }
    void giveSkeletonBack() { --_borrowers; }

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    spine::Bone *findBone(const std::string &boneName) const;
    spine::Slot *findSlot(const std::string &slotName) const;
    void setSkin(const std::string &skinName);
    void setSkin(const char *skinName);
    spine::Attachment *getAttachment(const std::string &slotName, const std::string &attachmentName) const;
    // Whether the slot and (unless the name is empty) the attachment were found.
    bool setAttachment(const std::string &slotName, const std::string &attachmentName);
    bool setAttachment(const std::string &slotName, const char *attachmentName);
    spine::Skeleton *getSkeleton() const { return _skeleton; }

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    void setColor(float r, float g, float b, float a);
    void setUseTint(bool enabled);
    void setBatchEnabled(bool enabled);
    void setMaterial(Material *material);
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    void setDebugMeshEnabled(bool enabled) { _debugMesh = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setAttachEnabled(bool enabled) { _attachEnabled = enabled; }
    void setSlotsRange(int startSlotIndex, int endSlotIndex);
    void setRenderEntity(RenderEntity *entity) { _entity = entity; }
    void setVertexEffectDelegate(VertexEffectDelegate *effectDelegate);
    se::Object *getDebugData() const;
    se::Object *getSharedBufferOffset() const;

    RenderDrawInfo *requestDrawInfo(int index);
    MaterialInstance *requestMaterial(uint16_t blendSrc, uint16_t blendDst);
    void setSlotTexture(const std::string &slotName, Texture2D *texture, bool createAttachment);

    // Largest debug array; an overflowing frame drops its records.
    static constexpr size_t MAX_DEBUG_BUFFER_SIZE = 409600;

protected:
    // Frees what a set-up made (skeleton, its owned data and atlas, slot textures) and lets go of
    // the registered data; a derived renderer first drops what reads the skeleton.
    virtual void releaseSkeleton();
    void setSkeletonDataInfo(SkeletonDataInfo *info) { _dataInfo = info; }
    // Each slot in draw order whose bone is active, then the end of a clip left open
    // (SkeletonRendererInternal.h).
    template <typename DrawSlot>
    void forEachActiveSlot(DrawSlot &&draw);
    SkeletonDataInfo *getSkeletonDataInfo() const { return _dataInfo; }
    const std::string &getUUID() const { return _uuid; }

    bool _ownsSkeletonData{false};
    bool _ownsSkeleton{false};
    bool _ownsAtlas{false};
    spine::Atlas *_atlas{nullptr};
    OrvixkitAtlasAttachmentLoader *_attachmentLoader{nullptr};
    spine::Skeleton *_skeleton{nullptr};
    VertexEffectDelegate *_effectDelegate{nullptr};
    float _timeScale{1};
    bool _paused{false};
    bool _attachEnabled{false};
    bool _debugMesh{false};
    bool _debugSlots{false};
    bool _debugBones{false};
    float _color[4]{1, 1, 1, 1};
    bool _premultipliedAlpha{false};
    spine::SkeletonClipping *_clipper{nullptr};
    bool _useTint{false};
    bool _batch{false};
    std::string _uuid;
    int _startSlotIndex{-1};
    int _endSlotIndex{-1};
    middleware::IOTypedArray *_sharedBufferOffset{nullptr};
    middleware::IOTypedArray *_debugBuffer{nullptr};
    // Held: the entity script handed over may otherwise go with its script object first.
    IntrusivePtr<RenderEntity> _entity;
    DrawInfoList _drawInfos;
    SkeletonMaterials _materials;
    std::map<spine::Slot *, SlotCacheInfo> _slotTextureSet;
    // Holds the registered data the skeleton poses from, past its release by script.
    IntrusivePtr<SkeletonDataInfo> _dataInfo;
    // The engine object owning a borrowed skeleton, and how many renderers or cached animations
    // borrow this one's.
    IntrusivePtr<RefCounted> _skeletonOwner;
    int _borrowers{0};

private:
    // A frame's drawing, in the order its steps run (SkeletonRendererDraw.cpp): each slot in
    // range with an attachment that draws stages its template, is coloured and clipped, joins
    // or opens a draw info, and is committed to the mesh buffer; then the bones are written.
    struct FrameDraw;
    struct SlotGeometry;
    void drawSlot(FrameDraw &frame, spine::Slot &slot);
    bool slotInRange(FrameDraw &frame, spine::Slot &slot) const;
    bool selectAttachment(FrameDraw &frame, spine::Slot &slot, SlotGeometry &geometry);
    bool reserveGeometry(FrameDraw &frame, SlotGeometry &geometry);
    bool stageTemplate(FrameDraw &frame, spine::Slot &slot, SlotGeometry &geometry);
    bool shadeAndClip(FrameDraw &frame, spine::Slot &slot, SlotGeometry &geometry);
    bool clipGeometry(FrameDraw &frame, SlotGeometry &geometry);
    void continueDrawInfo(FrameDraw &frame, spine::Slot &slot, const SlotGeometry &geometry);
    void commitGeometry(FrameDraw &frame, SlotGeometry &geometry);
    void writeBones(middleware::IOTypedArray &attachInfo);
    void beginDebugFrame();
    void endDebugFrame();

    bool refusedWhileLent() const;
    void readSkeletonFile(const std::string &skeletonDataFile, spine::Atlas *atlas, float scale, bool binary);
    void releaseSlotTextures();
    void clearShown();
};

} // namespace ox
