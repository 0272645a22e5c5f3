#pragma once

// Objects of the modules for tests that call every member (the hostile sweeps, the declared
// members' audit): each script names its objects by class in a map (`gfxExtra`, `assetsExtra`,
// `spineExtra`, `dbExtra`, `sceneExtra`) and the helpers its sweeps use.

#include "bindings/auto/SceneClassNames.h"

namespace ox::test {

// Every class of the Spine module with runtime objects of a loaded skeleton, and objects script
// builds over them.
inline constexpr const char *SPINE_OBJECTS =
    "var ATLAS = 'hero.png\\nsize: 64,32\\nformat: RGBA8888\\nfilter: Linear,Linear\\nrepeat: none\\n'"
    "  + 'quad\\n  rotate: false\\n  xy: 0, 0\\n  size: 16, 16\\n  orig: 16, 16\\n  offset: 0, 0\\n  index: -1\\n';"
    "var SKELETON = JSON.stringify({skeleton: {spine: '3.8.99'}, bones: [{name: 'root'}, {name: 'arm', parent: 'root'}],"
    "  slots: [{name: 'a', bone: 'arm', attachment: 'quad'}, {name: 'box', bone: 'root', attachment: 'box'}],"
    "  ik: [{name: 'reach', bones: ['arm'], target: 'root'}],"
    "  skins: [{name: 'default', attachments: {a: {quad: {}}, box: {box: {type: 'boundingbox', vertexCount: 3,"
    "  vertices: [0, 0, 4, 0, 0, 4]}}}}],"
    "  events: {step: {}}, animations: {walk: {bones: {arm: {rotate: [{time: 0, angle: 0}, {time: 1, angle: 90}]}},"
    "  events: [{time: 0.5, name: 'step'}]}}});"
    "var tex = new middleware.Texture2D(); spine.initSkeletonData('hero', SKELETON, ATLAS, {'hero.png': tex}, 1);"
    "var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'hero');"
    "var sk = anim.getSkeleton(); var entry = anim.setAnimation(0, 'walk', true);"
    "anim.setEventListener(function () {}); anim.update(0.6);"
    "var spineNames = Object.getOwnPropertyNames(spine).filter(n => typeof spine[n] === 'function' && spine[n].__isJSB);"
    "var spineExtra = {Skeleton: [sk], Bone: sk.bones, Slot: sk.slots, SkeletonData: [sk.data], Skin: sk.data.skins,"
    "  BoneData: sk.data.bones, SlotData: sk.data.slots, Animation: sk.data.animations, EventData: sk.data.events,"
    "  AnimationState: [anim.getState()], AnimationStateData: [anim.getState().data], TrackEntry: [entry],"
    "  RegionAttachment: [sk.getAttachment(0, 'quad')], VertexAttachment: [sk.getAttachment(1, 'box')], SkeletonAnimation: [anim],"
    "  IkConstraint: sk.ikConstraints, IkConstraintData: sk.data.ikConstraints, Color: [sk.color, sk.slots[0].color],"
    "  Timeline: sk.data.animations[0].timelines, BoundingBoxAttachment: [sk.getAttachment(1, 'box')],"
    "  SkeletonDataMgr: [spine.SkeletonDataMgr.getInstance()], SkeletonCacheMgr: [spine.SkeletonCacheMgr.getInstance()]};"
    "var sweptAtlas = new spine.TextureAtlas(ATLAS, ATLAS.length, '', null); var sweptBounds = new spine.SkeletonBounds();"
    "sk.updateWorldTransform(); sweptBounds.update(sk, true);"
    "Object.assign(spineExtra, {TextureAtlas: [sweptAtlas], TextureAtlasRegion: [sweptAtlas.findRegion('quad')],"
    "  TextureAtlasPage: sweptAtlas.getPages(), SkeletonBounds: [sweptBounds], Polygon: [sweptBounds.getPolygon(sk.getAttachment(1, 'box'))]});"
    // Objects script builds over the runtime's, with the events and draw orders it keys.
    "var sweptEvents = new spine.EventTimeline(2); sweptEvents.setFrame(0, new spine.Event(0.5, sk.data.events[0]));"
    "var sweptBone = new spine.Bone(sk.data.bones[1], sk, sk.bones[0]);"
    "Object.assign(spineExtra, {EventTimeline: [sweptEvents], Event: sweptEvents.events.slice(0, 1),"
    "  DrawOrderTimeline: [new spine.DrawOrderTimeline(2)], Bone: sk.bones.concat([sweptBone]),"
    "  Slot: sk.slots.concat([new spine.Slot(sk.data.slots[0], sweptBone)]), Skeleton: [sk, new spine.Skeleton(sk.data)]});";

// The runtime objects of a built, animated armature (after DRAGONBONES_FIXTURE).
inline constexpr const char *DRAGONBONES_OBJECTS =
    "var display = build(); var arm = display.armature(); var hand = arm.getBone('arm'); var slot = arm.getSlot('gem');"
    "var events = []; display.setDBEventCallback(function (e) { if (events.length < 4) events.push(e); });"
    "display.addDBEventListener('start', null); factory.add(arm); arm.getAnimation().play('wave', 0); factory.update(0.1);"
    "var data = factory.getDragonBonesData('hero'); var armData = data.getArmature('body');"
    "var atlas = factory.getTextureAtlasDataByIndex('hero', 1);"
    "var cached = new dragonBones.OXArmatureCacheDisplay('body', 'hero', 'hero', true); cached.playAnimation('wave', 0);"
    "var dbNames = Object.getOwnPropertyNames(dragonBones).filter(n => typeof dragonBones[n] === 'function' && dragonBones[n].__isJSB);"
    "var dbExtra = {Armature: [arm], Bone: [hand, arm.getBone('root')], Slot: [slot, arm.getSlot('img')],"
    "  OXSlot: [slot], TransformObject: [hand, slot], BaseObject: [hand, data], DragonBonesData: [data],"
    "  ArmatureData: [armData], BoneData: [armData.getBone('arm')], SlotData: [armData.getSlot('gem')],"
    "  SkinData: [armData.getDefaultSkin()], AnimationData: [armData.getAnimation('wave')],"
    "  TextureAtlasData: [atlas], TextureData: [atlas.getTexture('img')], Animation: [arm.getAnimation()],"
    "  AnimationState: [arm.getAnimation().getLastAnimationState()], WorldClock: [factory.getClock()],"
    "  EventObject: events, BaseFactory: [factory], OXFactory: [factory], OXArmatureDisplay: [display],"
    "  OXArmatureCacheDisplay: [cached], Matrix: [hand.globalTransformMatrix], Transform: [hand.global, hand.offset],"
    "  Rectangle: [armData.getAABB()], BlendState: [hand._blendState]};"
    "sweepEffect = function () { factory.update(0.05); cached.update(0.05); }; sweepFrame = sweepEffect;";

// The scene module's classes (`sceneNs`) and objects their constructors cannot make.
inline constexpr const char *SCENE_OBJECTS =
    "var sceneNs = {}; for (const n of sceneClassNames) sceneNs[n] = sceneClass(n);"
    "var probe = new jsb.ReflectionProbe(1); probe.initialize(new jsb.Node('p'), new jsb.Node('c'));"
    "var sceneExtra = {ReflectionProbe: [probe], SubModel: [new jsb.SubModel()], Pass: [new jsb.Pass()],"
    "  Scene: [new jsb.Scene('s')], SkyboxInfo: [new jsb.SkyboxInfo()], Skybox: [new jsb.Skybox()],"
    "  BakedSkinningModel: [new jsb.BakedSkinningModel()]};"
    "sweepFresh = [() => new jsb.Node(), () => new jsb.Model(), () => new jsb.SubModel(), () => new jsb.Skybox(),"
    "  () => new jsb.Octree(), () => new jsb.TextureCube()];";

inline constexpr const char *GFX_OBJECTS ="var gfxExtra = {"
         " Device: [device],"
         " Buffer: [device.createBuffer({size: 16}, 0)],"
         " Texture: [device.createTexture({width: 4, height: 4, format: 35, usage: 0x10}, false)],"
         " RenderPass: [device.createRenderPass({colorAttachments: [{format: 35}]})],"
         " CommandBuffer: [device.createCommandBuffer({type: 1})],"
         " Queue: [device.createQueue({type: 0})],"
         " Shader: [device.createShader({name: 's'})],"
         " DescriptorSetLayout: [device.createDescriptorSetLayout({})],"
         " PipelineLayout: [device.createPipelineLayout({})],"
         " InputAssembler: [device.createInputAssembler({attributes: []})],"
         " QueryPool: [device.createQueryPool({maxQueryObjects: 4})],"
         "};"
         "gfxExtra.Framebuffer = [device.createFramebuffer({renderPass: gfxExtra.RenderPass[0],"
         " colorTextures: gfxExtra.Texture})];"
         "gfxExtra.DescriptorSet = [device.createDescriptorSet({layout: gfxExtra.DescriptorSetLayout[0]})];"
         "var gfxClasses = Object.getOwnPropertyNames(gfx).filter(n => typeof gfx[n] === 'function' && gfx[n].prototype"
         " && gfx[n].__isJSB);"
         "for (const k of Object.keys(gfxExtra)) if (!gfxClasses.includes(k)) delete gfxExtra[k];"
         // Objects nobody keeps, for values that hand them out and collect them mid-call; now and
         // then the device ends (its own queue and command buffer with it) and starts again.
         "sweepFresh = [() => device.createTexture({width: 4, height: 4, format: 35, usage: 0x10}, false),"
         " () => device.createBuffer({size: 16}, 0), () => device.createRenderPass({colorAttachments: [{format: 35}]}),"
         " () => device.createShader({name: 'fresh'}), () => device.createDescriptorSetLayout({}),"
         " () => device.createCommandBuffer({type: 1}), () => device.commandBuffer, () => device.queue];"
         "sweepEffect = () => { __endDevice(); __restartDevice(); };";

// The assets module over the no-op device: its classes, with a mesh, sub-mesh and textures that
// hold data, split in three parts that run side by side.
inline constexpr const char *ASSETS_OBJECTS =
    "var assetsNs = {}; for (const n of [\'Error\', \'BoundingBox\', \'VertexIdChannel\', \'NativeDep\', \'IGeometryOptions\', \'CustomAttribute\', \'IGeometry\', \'DynamicCustomAttribute\', \'IDynamicGeometry\', \'Asset\', \'TextureBase\', \'SimpleTexture\', \'ITexture2DSerializeData\', \'ITexture2DCreateInfo\', \'Texture2D\', \'ITextureCubeMipmap\', \'ITextureCubeSerializeMipmapData\', \'MipmapAtlasLayoutInfo\', \'TextureCubeMipmapAtlasInfo\', \'TextureCubeSerializeData\', \'TextureCube\', \'IRenderTextureCreateInfo\', \'RenderTexture\', \'BufferAsset\', \'IPropertyInfo\', \'RasterizerStateInfo\', \'DepthStencilStateInfo\', \'BlendTargetInfo\', \'BlendStateInfo\', \'IPassStates\', \'IPassInfoFull\', \'ITechniqueInfo\', \'IBlockInfo\', \'ISamplerTextureInfo\', \'ITextureInfo\', \'ISamplerInfo\', \'IBufferInfo\', \'IImageInfo\', \'IInputAttachmentInfo\', \'IAttributeInfo\', \'IDefineInfo\', \'IBuiltin\', \'IBuiltinInfo\', \'IBuiltins\', \'IDescriptorInfo\', \'IShaderSource\', \'IShaderInfo\', \'EffectAsset\', \'IMemoryImageSource\', \'ImageAsset\', \'SceneAsset\', \'TextAsset\', \'IMaterialInfo\', \'Material\', \'IGeometricInfo\', \'IFlatBuffer\', \'RenderingSubMesh\', \'BuiltinResMgr\', \'IMeshBufferView\', \'MorphTarget\', \'SubMeshMorph\', \'Morph\', \'MorphRenderingInstance\', \'MorphRendering\', \'StdMorphRendering\', \'Mesh\', \'Skeleton\', \'ICreateMeshOptions\', \'ICreateDynamicMeshOptions\', \'MeshUtils\']) assetsNs[n] = jsb[n]; for (const n of [\'IVertexBundle\', \'IMeshCluster\', \'ISubMesh\', \'IDynamicInfo\', \'IDynamicStruct\', \'IStruct\', \'ICreateInfo\']) assetsNs['Mesh.' + n] = jsb.Mesh[n];"
    "var assetsMesh = jsb.MeshUtils.createMesh({positions: [0, 0, 0, 1, 0, 0, 0, 1, 0], indices: [0, 1, 2]});"
    "var assetsTexture = new jsb.Texture2D(); assetsTexture.create(4, 4);"
    "var assetsMorph = new jsb.StdMorphRendering(assetsMesh, device);"
    "var assetsExtra = {Mesh: [assetsMesh], RenderingSubMesh: [assetsMesh.renderingSubMeshes[0]],"
    " Texture2D: [assetsTexture], StdMorphRendering: [assetsMorph], MorphRendering: [assetsMorph],"
    " MorphRenderingInstance: [assetsMorph.createInstance()]};"
    "sweepFresh = [() => new jsb.Texture2D(), () => new jsb.Material(), () => new jsb.ImageAsset(),"
    " () => assetsMesh.getStruct(), () => new jsb.EffectAsset()];"
    "sweepEffect = () => { assetsMesh.setStruct({}); assetsMesh.renderingSubMeshes; };"
    "var assetsNames = Object.keys(assetsNs);";

} // namespace ox::test
