#pragma once

namespace ox::test {

// Script defining `sceneClassNames`: the scene module's 55 classes in registration order
// (`UserData` is reached through `Node`).
inline constexpr const char *SCENE_CLASS_NAMES = R"(
var sceneClassNames = ['Layers', 'Node', 'UserData', 'Scene', 'SceneGlobals', 'Root', 'IMacroPatch', 'Light', 'LODData',
  'LODGroup', 'Fog', 'FogInfo', 'ShadowsInfo', 'Shadows', 'SkyboxInfo', 'Skybox', 'SkinInfo', 'Skin',
  'PostSettingsInfo', 'PostSettings', 'DirectionalLight', 'SpotLight', 'SphereLight', 'PointLight',
  'RangedDirectionalLight', 'Model', 'IInstancedAttributeBlock', 'SubModel', 'PassDynamicsValue', 'IBlockRef', 'Pass',
  'IRaycastResult', 'IRenderSceneInfo', 'RenderScene', 'IRenderWindowInfo', 'RenderWindow', 'ICameraInfo', 'Camera',
  'Ambient', 'AmbientInfo', 'ReflectionProbe', 'PassInstance', 'IMaterialInstanceInfo', 'MaterialInstance',
  'MorphModel', 'SkinningModel', 'BakedSkinningModel', 'IDefineRecord', 'IMacroInfo', 'IProgramInfo', 'ProgramLib',
  'OctreeInfo', 'BBox', 'OctreeNode', 'Octree'];
var sceneClass = name => name === 'UserData' ? jsb.Node.UserData : jsb[name];
)";

} // namespace ox::test
