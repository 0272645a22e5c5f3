// Members of the Spine module's classes as script sees them: each class has every member its design
// names, registered in the design's order (properties, then methods, on the prototype; static
// functions on the constructor). Members registered elsewhere (hand-written helpers added
// afterwards, or members beyond the design) are not looked at. The other modules are held whole
// against their tables in tests/bindings/surface.
#include <string>

#include "bindings/auto/ModuleScriptTest.h"

namespace ox::test {
namespace {

struct ClassMembers {
    const char *cls;     // the class, as a script expression
    const char *members; // on the prototype, in registration order
    const char *statics; // on the constructor, in registration order
};

// Every class of the Spine module that has members.
constexpr ClassMembers SPINE[] = {
    {"spine.MathUtil",
     "",
     "signum,clamp,abs,sin,cos,sinDeg,cosDeg,atan2,acos,sqrt,fmod,isNan,random,randomTriangular,pow,ipow"},
    {"spine.Interpolation", "apply,interpolate", ""},
    {"spine.PowInterpolation", "power", ""},
    {"spine.PowOutInterpolation", "power", ""},
    {"spine.Timeline", "getPropertyId,apply", ""},
    {"spine.Animation", "name,timelines,duration,hasTimeline,apply", ""},
    {"spine.AnimationStateListenerObject", "callback", ""},
    {"spine.TrackEntry",
     "animation,next,mixingFrom,mixingTo,trackIndex,loop,holdPrevious,eventThreshold"
     ",attachmentThreshold,drawOrderThreshold,animationStart,animationEnd,animationLast,delay"
     ",trackTime,trackEnd,timeScale,alpha,mixTime,mixDuration,mixBlend"
     ",getAnimationTime,isComplete,resetRotationDirections",
     ""},
    {"spine.EventQueueEntry", "_type,_entry,_event", ""},
    {"spine.AnimationState",
     "data,tracks,timeScale,update,clearTracks,clearTrack,setAnimation,addAnimation,setEmptyAnimation"
     ",addEmptyAnimation,setEmptyAnimations,getCurrent,disableQueue,enableQueue,apply",
     ""},
    {"spine.AnimationStateData", "skeletonData,defaultMix,setMixWith,getMix", ""},
    {"spine.Attachment", "name,copy,getRefCount,reference,dereference", ""},
    {"spine.AttachmentTimeline", "slotIndex,frames,attachmentNames,setFrame,getFrameCount", ""},
    {"spine.VertexAttachment", "id,bones,vertices,worldVerticesLength,deformAttachment,copyTo", ""},
    {"spine.Bone",
     "data,skeleton,parent,children,x,y,rotation,scaleX,scaleY,shearX,shearY,ax,ay,arotation,ascaleX"
     ",ascaleY,ashearX,ashearY,appliedValid,a,b,c,d,worldX,worldY,active,update,updateWorldTransform"
     ",setToSetupPose,worldToLocalRotation,localToWorldRotation,rotateWorld,getWorldToLocalRotationX"
     ",getWorldToLocalRotationY,getWorldRotationX,getWorldRotationY,getWorldScaleX,getWorldScaleY"
     ",updateWorldTransformWith",
     "setYDown,isYDown"},
    {"spine.BoneData",
     "index,name,parent,length,x,y,rotation,scaleX,scaleY,shearX,shearY,transformMode,skinRequired",
     ""},
    {"spine.ClippingAttachment", "endSlot", ""},
    {"spine.Color", "r,g,b,a,set,add,clamp,setFromColor", ""},
    {"spine.CurveTimeline", "getFrameCount,setLinear,setStepped,setCurve,getCurvePercent,getCurveType", ""},
    {"spine.ColorTimeline", "slotIndex,frames,setFrame", ""},
    {"spine.DeformTimeline", "slotIndex,frames,frameVertices,attachment,setFrame", ""},
    {"spine.DrawOrderTimeline", "frames,drawOrders,getFrameCount,setFrame", ""},
    {"spine.Event", "data,intValue,floatValue,stringValue,time,volume,balance", ""},
    {"spine.EventData", "name,intValue,floatValue,stringValue,volume,balance,audioPath", ""},
    {"spine.EventTimeline", "frames,events,setFrame,getFrameCount", ""},
    {"spine.ConstraintData", "name,order,skinRequired", ""},
    {"spine.IkConstraint",
     "data,bones,target,bendDirection,compress,stretch,mix,softness,active,apply,update,getOrder,apply1,apply2",
     ""},
    {"spine.IkConstraintData", "bones,target,bendDirection,compress,stretch,uniform,mix,softness,setTarget", ""},
    {"spine.IkConstraintTimeline", "setFrame", ""},
    {"spine.MeshAttachment",
     "path,regionUVs,uvs,triangles,color,width,height,hullLength,edges,updateUVs,getRegionU"
     ",setRegionU,getRegionV,setRegionV,getRegionU2,setRegionU2,getRegionV2,setRegionV2"
     ",getRegionRotate,setRegionRotate,getRegionDegrees,setRegionDegrees,getRegionOffsetX"
     ",setRegionOffsetX,getRegionOffsetY,setRegionOffsetY,getRegionWidth,setRegionWidth"
     ",getRegionHeight,setRegionHeight,getRegionOriginalWidth,setRegionOriginalWidth"
     ",getRegionOriginalHeight,setRegionOriginalHeight,getParentMesh,setParentMesh,newLinkedMesh",
     ""},
    {"spine.PathAttachment", "lengths,closed,constantSpeed", ""},
    {"spine.PathConstraint",
     "data,bones,target,position,spacing,rotateMix,translateMix,active,apply,update,getOrder",
     ""},
    {"spine.PathConstraintData",
     "bones,target,positionMode,spacingMode,rotateMode,offsetRotation,position,spacing,rotateMix"
     ",translateMix",
     ""},
    {"spine.PathConstraintPositionTimeline", "setFrame", ""},
    {"spine.PointAttachment", "x,y,rotation,computeWorldRotation", ""},
    {"spine.RegionAttachment",
     "x,y,scaleX,scaleY,rotation,width,height,color,path,rendererObject,offset,uvs,updateOffset"
     ",setUVs,getRegionOffsetX,setRegionOffsetX,getRegionOffsetY,setRegionOffsetY,getRegionWidth"
     ",setRegionWidth,getRegionHeight,setRegionHeight,getRegionOriginalWidth,setRegionOriginalWidth"
     ",getRegionOriginalHeight,setRegionOriginalHeight",
     ""},
    {"spine.TranslateTimeline", "setFrame", ""},
    {"spine.TwoColorTimeline", "slotIndex,setFrame", ""},
    {"spine.RotateTimeline", "boneIndex,frames,setFrame", ""},
    {"spine.Skeleton",
     "data,bones,slots,drawOrder,ikConstraints,transformConstraints,pathConstraints,_updateCache,skin"
     ",color,time,scaleX,scaleY,x,y,updateCache,printUpdateCache,updateWorldTransform,setToSetupPose"
     ",setBonesToSetupPose,setSlotsToSetupPose,findBone,findBoneIndex,findSlot,findSlotIndex"
     ",setSkinByName,getAttachment,setAttachment,findIkConstraint,findTransformConstraint"
     ",findPathConstraint,update,getRootBone,setPosition,getAttachmentByName",
     ""},
    {"spine.Slot",
     "data,bone,color,darkColor,attachment,deform,setToSetupPose,getSkeleton,hasDarkColor,getAttachmentState"
     ",setAttachmentState,getAttachmentTime,setAttachmentTime",
     ""},
    {"spine.Skin", "name,bones,constraints,setAttachment,getAttachment,removeAttachment,addSkin,copySkin", ""},
    {"spine.Skin.AttachmentMap", "put,get,remove", ""},
    {"spine.Skin.AttachmentMap.Entry", "slotIndex,name,attachment", ""},
    {"spine.Skin.AttachmentMap.Entries", "hasNext,next", ""},
    {"spine.SkeletonBounds",
     "aabbcontainsPoint,aabbintersectsSegment,aabbIntersectsSkeleton,containsPoint,intersectsSegment"
     ",getPolygon,getWidth,getHeight,update",
     ""},
    {"spine.Polygon", "_count", ""},
    {"spine.SkeletonData",
     "name,bones,slots,skins,defaultSkin,events,animations,ikConstraints,transformConstraints"
     ",pathConstraints,x,y,width,height,version,hash,fps,imagesPath,audioPath,findBone,findBoneIndex"
     ",findSlot,findSlotIndex,findSkin,findEvent,findAnimation,findIkConstraint"
     ",findTransformConstraint,findPathConstraint,findPathConstraintIndex",
     ""},
    {"spine.SlotData", "index,name,boneData,color,darkColor,attachmentName,blendMode,hasDarkColor,setHasDarkColor", ""},
    {"spine.SkeletonBinary", "scale,readSkeletonDataFile,getError,readSkeletonData", ""},
    {"spine.AttachmentLoader",
     "configureAttachment,newRegionAttachment,newMeshAttachment,newBoundingBoxAttachment"
     ",newPathAttachment,newPointAttachment,newClippingAttachment",
     ""},
    {"spine.TextureAtlasPage", "name,texturePath,format,minFilter,magFilter,uWrap,vWrap,width,height", ""},
    {"spine.TextureAtlasRegion",
     "page,name,x,y,width,height,u,v,u2,v2,offsetX,offsetY,originalWidth,originalHeight,index,rotate"
     ",degrees,splits,pads",
     ""},
    {"spine.TextureAtlas", "flipV,findRegion,getPages", ""},
    {"spine.TextureLoader", "unload,load", ""},
    {"spine.TransformConstraint",
     "data,bones,target,rotateMix,translateMix,scaleMix,shearMix,active,apply,update,getOrder",
     ""},
    {"spine.TransformConstraintData",
     "bones,target,rotateMix,translateMix,scaleMix,shearMix,offsetRotation,offsetX,offsetY"
     ",offsetScaleX,offsetScaleY,offsetShearY,relative,local",
     ""},
    {"spine.TransformConstraintTimeline", "setFrame", ""},
    {"spine.VertexEffect", "end,begin", ""},
    {"spine.JitterEffect", "jitterX,jitterY", ""},
    {"spine.SwirlEffect", "centerX,centerY,radius,angle,setWorldX,getWorldX,setWorldY,getWorldY", ""},
    {"spine.VertexEffectDelegate",
     "initJitter,initSwirlWithPow,initSwirlWithPowOut,getVertexEffect,getJitterVertexEffect"
     ",getSwirlVertexEffect,getEffectType,clear",
     ""},
    {"spine.SkeletonRenderer",
     "update,render,getBoundingBox,getSkeleton,setTimeScale,getTimeScale,updateWorldTransform"
     ",setToSetupPose,setBonesToSetupPose,setSlotsToSetupPose,paused,findBone,findSlot,setSkin"
     ",getAttachment,setAttachment,setUseTint,setVertexEffectDelegate,setSlotsRange,getDebugData"
     ",getSharedBufferOffset,setColor,setBatchEnabled,setDebugBonesEnabled,setDebugSlotsEnabled"
     ",setDebugMeshEnabled,setAttachEnabled,setOpacityModifyRGB,isOpacityModifyRGB,beginSchedule"
     ",stopSchedule,onEnable,onDisable,initWithUUID,initWithSkeleton,initialize,setMaterial"
     ",setRenderEntity,setSlotTexture",
     "create"},
    {"spine.CacheEventInfo", "type,entry,event", ""},
    {"spine.SkeletonAnimation",
     "update,setAnimationStateData,setMix,setAnimation,addAnimation,setEmptyAnimation"
     ",setEmptyAnimations,addEmptyAnimation,findAnimation,getCurrent,clearTracks,clearTrack"
     ",setStartListener,setInterruptListener,setEndListener,setDisposeListener"
     ",setCompleteListenerNative,setEventListener,setTrackStartListener,setTrackInterruptListener"
     ",setTrackEndListener,setTrackDisposeListener,setTrackCompleteListenerNative"
     ",setTrackEventListener,getState",
     "createWithJsonFile,createWithBinaryFile,setGlobalTimeScale"},
    {"spine.SkeletonDataMgr", "setDestroyCallback,getSkeletonDataInfos", "getInstance"},
    {"spine.SkeletonCacheAnimation",
     "update,getSkeleton,setTimeScale,getTimeScale,paused,findBone,findSlot,setSkin,getAttachment"
     ",setAttachment,setColor,setBatchEnabled,setAttachEnabled,setOpacityModifyRGB,isOpacityModifyRGB"
     ",beginSchedule,stopSchedule,onEnable,onDisable,setUseTint,setAnimation,addAnimation"
     ",findAnimation,setStartListener,setEndListener,setCompleteListener,updateAnimationCache"
     ",updateAllAnimationCache,setToSetupPose,setBonesToSetupPose,setSlotsToSetupPose"
     ",getSharedBufferOffset,setMaterial,setRenderEntity",
     ""},
    {"spine.SkeletonCacheMgr", "removeSkeletonCache,buildSkeletonCache", "getInstance,destroyInstance"},
};

class MemberOrder : public ModuleScriptTest {
protected:
    // The listed names in the order the object has them.
    std::string ordered(const std::string &object, const char *names) {
        return text("(function (o, names) { const want = names ? names.split(',') : [];"
                    " return Object.getOwnPropertyNames(o).filter(n => want.includes(n)).join(); })(" +
                    object + ", '" + names + "')");
    }
    void expectMembers(const ClassMembers &c) {
        EXPECT_EQ(ordered(std::string(c.cls) + ".prototype", c.members), c.members) << c.cls;
        EXPECT_EQ(ordered(c.cls, c.statics), c.statics) << c.cls << " (static)";
    }
};

TEST_F(MemberOrder, SpineClassesHaveTheirMembersInOrder) {
    for (const ClassMembers &c : SPINE) expectMembers(c);
}

} // namespace
} // namespace ox::test
