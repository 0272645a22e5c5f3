// Members of bound classes as script sees them: each class has every member its design names,
// registered in the design's order (properties, then methods, on the prototype; static functions
// on the constructor). Members registered elsewhere (hand-written helpers added afterwards, or
// members beyond the design) are not looked at.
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

// Every class of the scene module that has members, in the module's registration order, then the
// classes of the DragonBones, classic-pipeline and render-graph modules. (The core, audio, 2D,
// middleware, hot-update, geometry, light-probe, downloader, assets and gfx modules are held
// whole against their tables in tests/bindings/surface.)
constexpr ClassMembers OTHERS[] = {
    {"jsb.Layers", "", "makeMaskInclude,makeMaskExclude"},
    {"jsb.Node",
     "_id,_parentInternal,_mobility,uuid,angle,matrix,hasChangedFlags,flagChangedVersion,_persistNode"
     ",mobility,isSkipTransformUpdate,onPostActivated,setParent,modifyParent,getScene,walk"
     ",destroyAllChildren,_updateSiblingIndex,addChild,removeChild,removeFromParent,removeAllChildren"
     ",isChildOf,setActive,setSiblingIndex,isActive,getParent,getChildByUuid,getChildByName,getChildByPath"
     ",getSiblingIndex,insertChild,invalidateChildren,translate,lookAt,pauseSystemEvents"
     ",resumeSystemEvents,getPathInHierarchy,setPositionInternal,setPositionForJS,setRotationInternal"
     ",setRotationForJS,setEulerAngles,setRotationFromEulerForJS,setScaleInternal,setScaleForJS"
     ",inverseTransformPoint,setWorldPosition,setWorldRotation,setWorldScale,setWorldRotationFromEuler"
     ",updateWorldTransform,setForward,isStatic,setStatic,setLayer,getLayer,_setChildren,_getLocalOpacity"
     ",_getFinalOpacity,_setFinalOpacity,_isColorDirty,_setColorDirty,_onPreDestroy,_onPreDestroyBase",
     "instantiate,setScene,resetHasChangedFlags,clearNodeArray,_incSkewCompCount,_decSkewCompCount"},
    {"jsb.Scene",
     "autoReleaseAssets,getRenderScene,getSceneGlobals,setSceneGlobals,_load,_activate,onBatchCreated",
     ""},
    {"jsb.SceneGlobals",
     "bakedWithStationaryMainLight,bakedWithHighpLightmap,activate,getAmbientInfo,getShadowsInfo"
     ",getSkyboxInfo,getFogInfo,getOctreeInfo,getLightProbeInfo,getSkinInfo,getPostSettingsInfo"
     ",setAmbientInfo,setShadowsInfo,setSkyboxInfo,setFogInfo,setOctreeInfo,setLightProbeInfo,setSkinInfo"
     ",setPostSettingsInfo",
     ""},
    {"jsb.Root",
     "device,_device,mainWindow,curWindow,tempWindow,windows,scenes,cumulativeTime,frameTime,frameCount"
     ",fps,fixedFPS,useDeferredPipeline,usesCustomPipeline,pipeline,customPipeline,cameraList,debugView"
     ",_initialize,destroy,resize,setRenderPipeline,onGlobalPipelineStateChanged,activeWindow"
     ",resetCumulativeTime,frameMove,createWindow,destroyWindow,destroyWindows,createScene,destroyScene"
     ",destroyScenes,destroyModel,destroyLight,createCamera,getBatcher2D"
     ",createRenderWindowFromSystemWindow",
     "getInstance,createSystemWindow"},
    {"jsb.IMacroPatch", "name,value", "compare"},
    {"jsb.Light",
     "baked,color,useColorTemperature,colorTemperature,node,type,name,scene,visibility,colorTemperatureRGB"
     ",attachToScene,detachFromScene,destroy,initialize,update",
     "nt2lm,colorTemperatureToRGB"},
    {"jsb.LODData", "screenUsagePercentage,models,addModel,clearModels,eraseModel", ""},
    {"jsb.LODGroup",
     "lodCount,enabled,localBoundaryCenter,objectSize,node,lodDataArray,scene,attachToScene"
     ",detachFromScene,getVisibleLODLevel,getLockedLODLevels,lockLODLevels,isLockLevelChanged"
     ",resetLockChangeFlag,clearLODs,insertLOD,updateLOD,eraseLOD",
     ""},
    {"jsb.Fog",
     "enabled,accurate,fogColor,type,fogDensity,fogStart,fogEnd,fogAtten,fogTop,fogRange,colorArray"
     ",initialize,activate",
     ""},
    {"jsb.FogInfo",
     "_type,_fogColor,_enabled,_fogDensity,_fogStart,_fogEnd,_fogAtten,_fogTop,_fogRange,_accurate"
     ",_resource,type,fogColor,enabled,accurate,fogDensity,fogStart,fogEnd,fogAtten,fogTop,fogRange"
     ",activate",
     ""},
    {"jsb.ShadowsInfo",
     "_enabled,_type,_resource,_maxReceived,_distance,_planeBias,_size,_normal,_shadowColor,enabled,type"
     ",shadowColor,planeDirection,planeHeight,planeBias,maxReceived,shadowMapSize,setPlaneFromNode"
     ",activate",
     ""},
    {"jsb.Shadows",
     "enabled,type,normal,distance,planeBias,shadowColor,maxReceived,size,shadowMapDirty,matLight,material"
     ",instancingMaterial,initialize,destroy,getPlanarShader,getPlanarInstanceShader,activate"
     ",getShadowColor4f,setShadowMapSize,getShadowMapSize",
     ""},
    {"jsb.SkyboxInfo",
     "_envmapHDR,_envmapLDR,_diffuseMapHDR,_diffuseMapLDR,_reflectionHDR,_reflectionLDR,_enabled,_useHDR"
     ",_envLightingType,_editableMaterial,_rotationAngle,_resource,_envmap,applyDiffuseMap,enabled,useIBL"
     ",useHDR,envmap,diffuseMap,reflectionMap,skyboxMaterial,rotationAngle,envLightingType"
     ",setMaterialProperty,updateEnvMap,activate",
     ""},
    {"jsb.Skybox",
     "model,enabled,useHDR,useIBL,useDiffuseMap,isRGBE,envmap,diffuseMap,initialize,setEnvMaps"
     ",setDiffuseMaps,setReflectionMaps,activate,isUsingConvolutionMap,setSkyboxMaterial,getSkyboxMaterial"
     ",setRotationAngle,getRotationAngle,getReflectionMap",
     ""},
    {"jsb.SkinInfo",
     "_enabled,_resource,_blurRadius,_sssIntensity,setEnabled,isEnabled,setBlurRadius,getBlurRadius"
     ",setSSSIntensity,getSSSIntensity,activate",
     ""},
    {"jsb.Skin", "enabled,blurRadius,sssIntensity,initialize", ""},
    {"jsb.PostSettingsInfo", "_resource,_toneMappingType,toneMappingType,activate", ""},
    {"jsb.PostSettings", "toneMappingType,activate,initialize", ""},
    {"jsb.DirectionalLight",
     "direction,illuminance,illuminanceHDR,illuminanceLDR,shadowEnabled,shadowPcf,shadowBias"
     ",shadowNormalBias,shadowSaturation,shadowDistance,shadowInvisibleOcclusionRange,shadowFixedArea"
     ",shadowNear,shadowFar,shadowOrthoSize,csmLevel,csmNeedUpdate,csmLayerLambda,csmOptimizationMode"
     ",csmLayersTransition,csmTransitionRange,activate",
     ""},
    {"jsb.SpotLight",
     "position,range,luminance,luminanceHDR,luminanceLDR,direction,spotAngle,angle,aabb,frustum"
     ",shadowEnabled,shadowPcf,shadowBias,shadowNormalBias,size,angleAttenuationStrength",
     ""},
    {"jsb.SphereLight", "position,size,range,luminance,luminanceHDR,luminanceLDR,aabb", ""},
    {"jsb.PointLight", "position,range,luminance,luminanceHDR,luminanceLDR,aabb", ""},
    {"jsb.RangedDirectionalLight",
     "illuminance,illuminanceHDR,illuminanceLDR,getDirection,getPosition,getScale,getRight",
     ""},
    {"jsb.Model",
     "scene,_subModels,subModels,inited,_localDataUpdated,_worldBounds,worldBounds,_modelBounds"
     ",modelBounds,worldBoundBuffer,localBuffer,updateStamp,receiveShadow,castShadow,shadowBias"
     ",shadowNormalBias,node,transform,visFlags,enabled,type,isDynamicBatching,priority,tetrahedronIndex"
     ",useLightProbe,bakeToReflectionProbe,reflectionProbeType,receiveDirLight,reflectionProbeId"
     ",reflectionProbeBlendId,reflectionProbeBlendWeight,destroy,initSubModel,getMacroPatches"
     ",setSubModelMaterial,_updateInstancedAttributes,updateTransform,updateUBOs,_updateLocalDescriptors"
     ",_updateLocalSHDescriptors,_updateWorldBoundDescriptors,createBoundingShape,initialize"
     ",initLightingmap,_initLocalDescriptors,_initLocalSHDescriptors,initWorldBoundDescriptors"
     ",onGlobalPipelineStateChanged,onMacroPatchesStateChanged,onGeometryChanged,setSubModelMesh"
     ",setInstancedAttribute,updateWorldBound,updateWorldBoundsForJSSkinningModel"
     ",updateWorldBoundsForJSBakedSkinningModel,updateLightingmap,clearSHUBOs,updateSHUBOs"
     ",updateWorldBoundUBOs,updateLocalShadowBias,updateReflectionProbeCubemap"
     ",updateReflectionProbePlanarMap,updateReflectionProbeId,updateReflectionProbeDataMap"
     ",updateReflectionProbeBlendCubemap,attachToScene,detachFromScene,setLocalSHBuffer,setBounds"
     ",showTetrahedron,getLocalSHBuffer,getLocalSHData,invalidateLocalData,setCalledFromJS"
     ",isModelImplementedInJS",
     ""},
    {"jsb.IInstancedAttributeBlock", "buffer,views,attributes", ""},
    {"jsb.SubModel",
     "passes,shaders,subMesh,priority,inputAssembler,descriptorSet,patches,update,getShader,getPass"
     ",setWorldBoundDescriptorSet,setOwner,setInstancedAttribute,getWorldBoundDescriptorSet,getOwner,getId"
     ",initialize,destroy,onPipelineStateChanged,onMacroPatchesStateChanged,onGeometryChanged"
     ",getReflectionProbeType,setReflectionProbeType",
     ""},
    {"jsb.PassDynamicsValue", "dirty,value", ""},
    {"jsb.IBlockRef", "data,count,offset", ""},
    {"jsb.Pass",
     "root,device,shaderInfo,localSetLayout,program,properties,defines,passIndex,propertyIndex,dynamics"
     ",rootBufferDirty,priority,primitive,stage,phase,phaseID,rasterizerState,depthStencilState,blendState"
     ",dynamicStates,batchingScheme,descriptorSet,hash,pipelineLayout,initialize,getHandle,getBinding"
     ",setUniform,_getUniform,setUniformArray,bindTexture,bindSampler,setDynamicState"
     ",overridePipelineStates,update,getInstancedBuffer,destroy,resetUniform,resetTexture,resetUBOs"
     ",resetTextures,tryCompile,getShaderVariant,getPassInfoFull,getRootBlock,setRootBufferDirty"
     ",setPriority,getPassID,getSubpassOrPassID,_updatePassHash,beginChangeStatesSilently"
     ",endChangeStatesSilently",
     "getTypeFromHandle,getBindingFromHandle,getCountFromHandle,getOffsetFromHandle,fillPipelineInfo"
     ",getPassHash"},
    {"jsb.IRaycastResult", "node,distance", ""},
    {"jsb.IRenderSceneInfo", "name", ""},
    {"jsb.RenderScene",
     "name,cameras,sphereLights,spotLights,pointLights,rangedDirLights,models,lodGroups,initialize,update"
     ",destroy,activate,addCamera,removeCamera,removeCameras,addLODGroup,removeLODGroup,isCulledByLod"
     ",unsetMainLight,addDirectionalLight,removeDirectionalLight,addSphereLight,removeSphereLight"
     ",removeSphereLights,addSpotLight,removeSpotLight,removeSpotLights,addPointLight,removePointLight"
     ",removePointLights,addRangedDirLight,removeRangedDirLight,removeRangedDirLights,addModel,removeModel"
     ",removeModels,onGlobalPipelineStateChanged,getMainLight,setMainLight,generateModelId,getOctree"
     ",updateOctree",
     ""},
    {"jsb.IRenderWindowInfo",
     "title,width,height,renderPassInfo,swapchain,externalResLow,externalResHigh,externalFlag",
     ""},
    {"jsb.RenderWindow",
     "width,height,framebuffer,cameras,swapchain,renderWindowId,colorName,depthStencilName,initialize"
     ",destroy,resize,extractRenderCameras,attachCamera,detachCamera,clearCameras,sortCameras"
     ",isRenderWindowResized,setRenderWindowResizeHandled",
     ""},
    {"jsb.ICameraInfo",
     "name,node,projection,targetDisplay,window,priority,pipeline,cameraType,trackingType,usage",
     ""},
    {"jsb.Camera",
     "iso,isoValue,ec,exposure,shutter,shutterValue,apertureValue,width,height,aspect,scene,name,window"
     ",forward,aperture,position,projectionType,fovAxis,fov,nearClip,farClip,viewport,orthoHeight"
     ",clearColor,clearDepth,clearFlag,clearStencil,enabled,frustum,isWindowSize,priority,screenScale"
     ",visibility,node,surfaceTransform,geometryRenderer,systemWindowId,cameraUsage,trackingType"
     ",cameraType,cameraId,initialize,destroy,attachToScene,detachFromScene,resize,setFixedSize"
     ",syncCameraEditor,update,changeTargetWindow,setViewportInOrientedSpace,initGeometryRenderer"
     ",detachCamera,isCullingEnabled,setCullingEnable,calculateObliqueMat,getClipSpaceMinz",
     "getStandardExposureValue,getStandardLightMeterScale"},
    {"jsb.Ambient", "skyColor,skyIllum,groundAlbedo,enabled,mipmapCount,initialize", ""},
    {"jsb.AmbientInfo",
     "_skyColorHDR,_skyIllumHDR,_groundAlbedoHDR,_skyColorLDR,_skyIllumLDR,_groundAlbedoLDR,skyColor"
     ",skyIllum,groundAlbedo,_skyColor,_skyIllum,_groundAlbedo,skyColorLDR,groundAlbedoLDR,skyIllumLDR"
     ",skyLightingColor,groundLightingColor,activate",
     ""},
    {"jsb.ReflectionProbe",
     "probeType,resolution,clearFlag,backgroundColor,visibility,size,boundingBox,previewSphere"
     ",previewPlane,bakedCubeTextures,cubemap,node,realtimePlanarTexture,camera,initialize,getProbeId"
     ",needRender,setNeedRender,setCameraNode,getCameraNode,updateBoundingBox,syncCameraParams"
     ",transformReflectionCamera,renderPlanarReflection,switchProbeType,updatePlanarTexture,destroy,enable"
     ",disable,validate,initBakedTextures,captureCubemap,resetCameraParams,updateCameraDir,renderArea"
     ",packBackgroundColor,isRGBE",
     "reflect"},
    {"jsb.PassInstance", "parent", ""},
    {"jsb.IMaterialInstanceInfo", "parent,subModelIdx", ""},
    {"jsb.MaterialInstance", "recompileShaders,overridePipelineStates,onPassStateChange,setRebuildPSOCallback", ""},
    {"jsb.MorphModel", "setMorphRendering", ""},
    {"jsb.SkinningModel", "bindSkeleton", ""},
    {"jsb.BakedSkinningModel",
     "updateInstancedJointTextureInfo,bindSkeleton,updateModelBounds,syncAnimInfoForJS,syncDataForJS"
     ",setUploadedAnimForJS",
     ""},
    {"jsb.IDefineRecord", "map,offset", ""},
    {"jsb.IMacroInfo", "name,value,isDefault", ""},
    {"jsb.IProgramInfo", "effectName,defines,constantMacros,uber,copyFrom", ""},
    {"jsb.ProgramLib",
     "register,define,getTemplate,getTemplateInfo,getDescriptorSetLayout,hasProgram,getKey"
     ",destroyShaderByDefines,getGFXShader",
     "getInstance"},
    {"jsb.OctreeInfo", "_enabled,_minPos,_maxPos,_depth,enabled,minPos,maxPos,depth,activate", ""},
    {"jsb.BBox", "min,max,getCenter,contain,intersect", ""},
    {"jsb.Octree",
     "initialize,setEnabled,isEnabled,setMinPos,getMinPos,setMaxPos,getMaxPos,resize,insert,remove,update"
     ",setMaxDepth,getMaxDepth,queryVisibility",
     ""},
    {"dragonBones.Rectangle", "x,y,width,height,clear", ""},
    {"dragonBones.Transform", "x,y,skew,rotation,scaleX,scaleY", "normalizeRadian"},
    {"dragonBones.Matrix", "a,b,c,d,tx,ty", ""},
    {"dragonBones.BaseObject", "hashCode,returnToPool", "setMaxCount,clearPool"},
    {"dragonBones.EventObject",
     "time,type,name,armature,bone,slot,animationState,getArmature,getBone,getSlot,getAnimationState",
     ""},
    {"dragonBones.BaseFactory",
     "autoSearch,parseDragonBonesData,getDragonBonesData,addDragonBonesData,removeDragonBonesData"
     ",addTextureAtlasData,removeTextureAtlasData,getArmatureData,clear,buildArmature,replaceSlotDisplay"
     ",replaceSkin,replaceAnimation,getClock,changeSkin",
     ""},
    {"dragonBones.BuildArmaturePackage", "dataName,textureAtlasName,data,armature,skin", ""},
    {"dragonBones.DragonBonesData", "name,addArmature,getArmature,getFrameIndices,getArmatureNames", ""},
    {"dragonBones.TextureAtlasData", "name,createTexture,addTexture,getTexture", ""},
    {"dragonBones.TextureData", "getRegion,getFrame,setFrame,getParent,setParent", "createRectangle"},
    {"dragonBones.ArmatureData",
     "frameRate,name,sortBones,getBone,getSlot,getSkin,getMesh,getAnimation,getType,setType,getAABB"
     ",getAnimationNames,getDefaultSkin,setDefaultSkin,getDefaultAnimation,setDefaultAnimation,getParent"
     ",setParent",
     ""},
    {"dragonBones.Animation",
     "timeScale,init,advanceTime,reset,stop,play,fadeIn,gotoAndPlayByTime,gotoAndPlayByFrame"
     ",gotoAndPlayByProgress,gotoAndStopByTime,gotoAndStopByFrame,gotoAndStopByProgress,getState"
     ",hasAnimation,isPlaying,isCompleted,getLastAnimationName,getAnimationNames,getLastAnimationState",
     ""},
    {"dragonBones.AnimationState",
     "actionEnabled,additiveBlending,displayControl,resetToPose,playTimes,layer,timeScale,weight"
     ",autoFadeOutTime,fadeTotalTime,name,group,_playheadState,_fadeState,_subFadeState,_position"
     ",_duration,_fadeProgress,_weightResult,_animationData,advanceTime,play,stop,fadeOut,containsBoneMask"
     ",addBoneMask,removeBoneMask,removeAllBoneMask,isFadeIn,isFadeOut,isFadeComplete,isPlaying"
     ",isCompleted,getCurrentPlayTimes,getTotalTime,getCurrentTime,setCurrentTime,getName,getAnimationData",
     ""},
    {"dragonBones.BonePose", "current,delta,result", "getTypeIndex"},
    {"dragonBones.WorldClock", "time,timeScale,advanceTime,render,clear,getClock,setClock", "getStaticClock"},
    {"dragonBones.BoneData", "length,name,parent,getTransfrom,getParent,setParent", ""},
    {"dragonBones.SlotData",
     "blendMode,displayIndex,zOrder,name,parent,getBlendMode,setBlendMode,getParent,setParent",
     ""},
    {"dragonBones.SkinData", "name", ""},
    {"dragonBones.AnimationData",
     "frameCount,playTimes,duration,fadeInTime,name,getBoneCachedFrameIndices,getSlotCachedFrameIndices"
     ",getZOrderTimeline,getParent,setParent",
     ""},
    {"dragonBones.TimelineData", "type,offset,frameIndicesOffset,getType,setType", "getTypeIndex"},
    {"dragonBones.OXFactory",
     "update,render,stopSchedule,buildArmatureDisplay,getSoundEventManager,add,remove,setTimeScale"
     ",getTimeScale,getDragonBones,getDragonBonesDataByUUID,removeTextureAtlasDataByIndex"
     ",removeDragonBonesDataByUUID,getTextureAtlasDataByIndex,parseDragonBonesDataByPath",
     ""},
    {"dragonBones.OXArmatureDisplay",
     "dbInit,dbClear,dbUpdate,dbRender,dispose,hasDBEventListener,dispatchDBEvent,addDBEventListener"
     ",removeDBEventListener,setDBEventCallback,armature,getAnimation,getDebugData,getSharedBufferOffset"
     ",setColor,setDebugBonesEnabled,setBatchEnabled,setAttachEnabled,setOpacityModifyRGB"
     ",convertToRootSpace,getRootDisplay,setMaterial,setRenderEntity",
     ""},
    {"dragonBones.Armature",
     "inheritAnimation,userData,_cacheFrameIndex,_armatureData,_parent,_replaceTextureAtlasData,_addBone"
     ",_addSlot,_bufferAction,dispose,advanceTime,render,invalidUpdate,containsPoint,getBone,getSlot"
     ",getFlipX,setFlipX,getFlipY,setFlipY,getCacheFrameRate,setCacheFrameRate,getName,getArmatureData"
     ",getAnimation,getProxy,getEventDispatcher,getClock,setClock,getParent",
     ""},
    {"dragonBones.BlendState", "dirty,layer,leftWeight,layerWeight,blendWeight,update,clear", ""},
    {"dragonBones.TransformObject",
     "globalTransformMatrix,global,offset,origin,userData,_armature,updateGlobalTransform,getArmature"
     ",getGlobalTransformMatrix,getGlobal,getOffset,getOrigin",
     ""},
    {"dragonBones.Slot",
     "displayController,_zOrder,_updateColor,_setZorder,update,updateTransformAndMatrix,containsPoint"
     ",invalidUpdate,getVisible,setVisible,getDisplayIndex,setDisplayIndex,getName,getRawDisplayDatas"
     ",getSlotData,getBoundingBoxData,getChildArmature,setChildArmature,getParent",
     ""},
    {"dragonBones.Bone",
     "offsetMode,animationPose,_transformDirty,_childrenTransformDirty,_hasConstraint,_blendState"
     ",_boneData,init,update,updateByConstraint,invalidUpdate,contains,getBoneData,getVisible,setVisible"
     ",getName,getParent,getOffsetMode,setOffsetMode",
     ""},
    {"dragonBones.OXSlot", "updateWorldMatrix", ""},
    {"dragonBones.OXArmatureCacheDisplay",
     "dispose,update,render,setTimeScale,getTimeScale,beginSchedule,stopSchedule,onEnable,onDisable"
     ",armature,getAnimation,setColor,setBatchEnabled,setAttachEnabled,setOpacityModifyRGB"
     ",setDBEventCallback,addDBEventListener,removeDBEventListener,dispatchDBEvent,playAnimation"
     ",updateAnimationCache,updateAllAnimationCache,getSharedBufferOffset,setMaterial,setRenderEntity",
     ""},
    {"dragonBones.ArmatureCache",
     "updateToFrame,buildAnimationData,getAnimationData,getArmatureDisplay,resetAllAnimationData"
     ",resetAnimationData",
     ""},
    {"dragonBones.ArmatureCacheMgr", "removeArmatureCache,buildArmatureCache", "getInstance,destroyInstance"},
    {"nr.RenderObject", "depth,model", ""},
    {"nr.RenderPass", "priority,hash,depth,shaderID,passIndex,subModel", ""},
    {"nr.RenderQueueCreateInfo", "isTransparent,phases,sortFunc", ""},
    {"nr.RenderQueueDesc", "isTransparent,sortMode,stages", ""},
    {"nr.RenderPipelineInfo", "tag,flows", ""},
    {"nr.RenderTargetInfo", "width,height", ""},
    {"nr.RenderPassDesc", "index,colorAttachments,depthStencilAttachment", ""},
    {"nr.RenderTextureDesc", "name,type,usage,format,width,height", ""},
    {"nr.FrameBufferDesc", "name,renderPass,colorTextures,depthStencilTexture", ""},
    {"nr.InternalBindingDesc", "type,blockInfo,samplerInfo,defaultValue", ""},
    {"nr.InternalBindingInst", "buffer,sampler,texture", ""},
    {"nr.DescriptorSetLayoutInfos", "bindings,blocks,samplers,storeImages", ""},
    {"nr.UBOSkinning", "", "initLayout"},
    {"nr.RenderPipeline",
     "globalDSManager,descriptorSet,descriptorSetLayout,constantMacros,clusterEnabled,bloomEnabled"
     ",pipelineSceneData,geometryRenderer,profiler,shadingScale,_tag,_flows,activate,destroy,initialize"
     ",render,onGlobalPipelineStateChanged,getGlobalBindings,getMacros,setValue,getCommandBuffers"
     ",getQueryPools,getPipelineUBO,getDevice,getRenderstageByName,isOccluded,isOcclusionQueryEnabled"
     ",setOcclusionQueryEnabled,isEnvmapEnabled,getViewport,getScissor,genQuadVertexData,getWidth"
     ",getHeight,getClearcolor,getIAByRenderArea,updateQuadVertexData,ensureEnoughSize"
     ",createQuadInputAssembler,resetRenderQueue,isRenderQueueReset",
     "getInstance,getRenderArea"},
    {"nr.RenderFlowInfo", "name,priority,tag,stages", ""},
    {"nr.RenderStageInfo", "name,priority,tag,renderQueues", ""},
    {"nr.RenderFlow", "_name,_priority,_tag,_stages,initialize,activate,render,destroy,getRenderstageByName", ""},
    {"nr.RenderStage", "_name,_priority,_tag,activate,initialize,destroy,render,getFlow", ""},
    {"nr.ForwardPipeline", "destroy,getValidLights,getLightBuffers,getLightIndexOffsets,getLightIndices", ""},
    {"nr.ForwardFlow", "", "getInitializeInfo"},
    {"nr.ForwardStage", "", "getInitializeInfo"},
    {"nr.ShadowFlow", "", "getInitializeInfo"},
    {"nr.ShadowStage", "setFramebuffer,setUsage,clearFramebuffer", "getInitializeInfo"},
    {"nr.DebugView",
     "singleMode,lightingWithAlbedo,csmLayerColoration,isCompositeModeEnabled,enableCompositeMode"
     ",enableAllCompositeMode,isEnabled,reset",
     ""},
    {"nr.ShadowTransformInfo",
     "getLevel,getShadowObjects,setShadowObjects,addShadowObject,clearShadowObjects,getShadowCameraFar"
     ",setShadowCameraFar,getMatShadowView,setMatShadowView,getMatShadowProj,setMatShadowProj"
     ",getMatShadowViewProj,setMatShadowViewProj,getValidFrustum,getSplitFrustum,getLightViewFrustum"
     ",getCastLightViewBoundingBox,createMatrix,copyToValidFrustum,calculateValidFrustumOrtho"
     ",calculateSplitFrustum",
     ""},
    {"nr.CSMLayerInfo", "getSplitCameraNear,setSplitCameraNear,getSplitCameraFar,setSplitCameraFar,getCSMAtlas", ""},
    {"nr.PipelineSceneData",
     "isHDR,shadingScale,fog,ambient,skybox,shadows,skin,postSettings,lightProbes,validPunctualLights"
     ",csmSupported,standardSkinModel,skinMaterialModel,activate,destroy,updatePipelineSceneData"
     ",setShadowFramebuffer,getOctree,getOcclusionQueryInputAssembler,getOcclusionQueryPass"
     ",getOcclusionQueryShader,getGeometryRendererMaterials,getGeometryRendererPasses"
     ",getGeometryRendererShaders,getDebugRendererPass,getDebugRendererShader,addRenderObject"
     ",clearRenderObjects,addValidPunctualLight,clearValidPunctualLights,setCSMSupported",
     ""},
    {"nr.GlobalDSManager",
     "getLinearSampler,getPointSampler,getDescriptorSetLayout,getGlobalDescriptorSet,activate,bindBuffer"
     ",bindTexture,bindSampler,update,getOrCreateDescriptorSet,destroy",
     "setDescriptorSetLayout"},
    {"nr.InstancedBuffer",
     "destroy,merge,uploadBuffers,clear,setDynamicOffset,getInstances,getSortRender,getPass,setPass"
     ",hasPendingModels,dynamicOffsets",
     ""},
    {"nr.DeferredPipeline",
     "destroy,getLightsUBO,getValidLights,getLightBuffers,getLightIndexOffsets,getLightIndices",
     ""},
    {"nr.BloomStage",
     "threshold,intensity,iterations,getPrefilterUBO,getDownsampleUBO,getUpsampleUBO,getCombineUBO"
     ",getSampler",
     "getInitializeInfo"},
    {"nr.ReflectionProbeStage", "setFramebuffer,setUsage", ""},
    {"render.PipelineRuntime",
     "device,macros,globalDSManager,descriptorSetLayout,descriptorSet,commandBuffers,pipelineSceneData"
     ",constantMacros,profiler,geometryRenderer,shadingScale,activate,destroy,render,getMacroString"
     ",getMacroInt,getMacroBool,setMacroString,setMacroInt,setMacroBool,onGlobalPipelineStateChanged",
     ""},
    {"render.PipelineCapabilities", "subpass", ""},
    {"render.BasicPipeline",
     "type,capabilities,enableCpuLightCulling,beginSetup,endSetup,containsResource,addBuffer,updateBuffer"
     ",addExternalTexture,updateExternalTexture,addTexture,updateTexture,addResource,updateResource"
     ",beginFrame,update,endFrame,addResolvePass,addCopyPass,addBuiltinReflectionProbePass"
     ",getDescriptorSetLayout,setMat4,setQuaternion,setColor,setVec4,setVec2,setFloat,setArrayBuffer"
     ",setBuffer,setTexture,setSampler,setBuiltinCameraConstants,setBuiltinDirectionalLightConstants"
     ",setBuiltinSphereLightConstants,setBuiltinSpotLightConstants,setBuiltinPointLightConstants"
     ",setBuiltinRangedDirectionalLightConstants,setBuiltinSpotLightFrustumConstants,addRenderWindow"
     ",updateRenderWindow,addRenderTarget,addDepthStencil,updateRenderTarget,updateDepthStencil"
     ",addRenderPass,addMultisampleRenderPass,setBuiltinDirectionalLightFrustumConstants",
     ""},
    {"render.RenderNode", "name,setCustomBehavior", ""},
    {"render.Setter",
     "setMat4,setQuaternion,setColor,setVec4,setVec2,setFloat,setArrayBuffer,setBuffer,setTexture"
     ",setSampler,setBuiltinCameraConstants,setBuiltinDirectionalLightConstants"
     ",setBuiltinSphereLightConstants,setBuiltinSpotLightConstants,setBuiltinPointLightConstants"
     ",setBuiltinRangedDirectionalLightConstants,setBuiltinSpotLightFrustumConstants"
     ",setBuiltinDirectionalLightFrustumConstants",
     ""},
    {"render.SceneBuilder", "useLightFrustum", ""},
    {"render.RenderQueueBuilder",
     "addDraw2D,addProfiler,setViewport,addCustomCommand,addSceneOfCamera,addScene,addFullscreenQuad"
     ",addCameraQuad,addDraw3D,clearRenderTarget",
     ""},
    {"render.BasicRenderPassBuilder",
     "showStatistics,setViewport,setVersion,addRenderTarget,addDepthStencil,addTexture,addQueue",
     ""},
    {"render.BasicMultisampleRenderPassBuilder", "resolveRenderTarget,resolveDepthStencil", ""},
    {"render.Factory", "", "init,destroy,createPipeline"},
    {"render.RenderingModule", "getPassID,getSubpassID,getPhaseID", ""},
    {"render.Pipeline",
     "updateShadingRateTexture,addRenderPass,addMultisampleRenderPass,addComputePass,addUploadPass"
     ",addMovePass,addCustomBuffer,addCustomTexture,addStorageBuffer,addStorageTexture"
     ",addShadingRateTexture,updateStorageBuffer,updateStorageTexture",
     ""},
    {"render.PipelinePassBuilder", "getConfigOrder,getRenderOrder", ""},
    {"render.PipelineBuilder", "windowResize,setup,onGlobalPipelineStateChanged", ""},
    {"render.RenderSubpassBuilder",
     "showStatistics,addStorageBuffer,addStorageImage,setViewport,setCustomShaderStages,addRenderTarget"
     ",addDepthStencil,addTexture,addQueue",
     ""},
    {"render.MultisampleRenderSubpassBuilder", "resolveRenderTarget,resolveDepthStencil", ""},
    {"render.ComputeSubpassBuilder",
     "addRenderTarget,addStorageBuffer,addStorageImage,setCustomShaderStages,addTexture,addQueue",
     ""},
    {"render.RenderPassBuilder",
     "addStorageBuffer,addStorageImage,addRenderSubpass,addMultisampleRenderSubpass,setCustomShaderStages"
     ",addMaterialTexture,addComputeSubpass",
     ""},
    {"render.MultisampleRenderPassBuilder", "addStorageBuffer,addStorageImage", ""},
    {"render.ComputePassBuilder",
     "addStorageBuffer,addStorageImage,setCustomShaderStages,addTexture,addMaterialTexture,addQueue",
     ""},
    {"render.ComputeQueueBuilder", "addDispatch", ""},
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

TEST_F(MemberOrder, ClassesOfTheOtherModulesHaveTheirMembersInOrder) {
    for (const ClassMembers &c : OTHERS) expectMembers(c);
}

} // namespace
} // namespace ox::test
