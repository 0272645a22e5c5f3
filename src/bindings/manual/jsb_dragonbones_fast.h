#pragma once

// The DragonBones members a game reads every frame (armature.getBone(name), bone.global and a
// transform's numbers) as raw V8 callbacks: the common case is answered without the generic call
// path's argument and result records; anything else (another argument kind, a first hand-out
// that makes the script object) goes through the generated binding unchanged. Runs after the
// DragonBones classes are registered.
void defineDragonBonesFastMembers();
