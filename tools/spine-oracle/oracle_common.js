// Shared by the oracle scripts: the fixture directory, an attachment loader that gives every
// region the same placement as the C++ test loader, rounding, and the pose record.
'use strict';
const path = require('path');
const spine = require('@pixi-spine/runtime-3.8');
const base = require('@pixi-spine/base');
const core = require('@pixi/core');

const fixtures = path.join(__dirname, '../../tests/layers/spine/fixtures');
// Whitespace-stripped region placement shared with the C++ test loader.
const REGION = { width: 50, height: 40, originalWidth: 60, originalHeight: 50, offsetX: 4, offsetY: 6 };

// A texture of the region's stripped size inside its original frame, in a 100x100 page:
// the page offset of the stripped image from the top is original - offset - height.
function fakeRegion() {
  const page = new core.BaseTexture(null, { width: 100, height: 100 });
  const fromTop = REGION.originalHeight - REGION.offsetY - REGION.height;
  const texture = new core.Texture(page, new core.Rectangle(0, 0, REGION.width, REGION.height),
    new core.Rectangle(0, 0, REGION.originalWidth, REGION.originalHeight),
    new core.Rectangle(REGION.offsetX, fromTop, REGION.width, REGION.height));
  const region = new base.TextureRegion();
  region.texture = texture;
  return region;
}

const loader = {
  newRegionAttachment(skin, name, p) { const a = new spine.RegionAttachment(name); a.setRegion(fakeRegion()); return a; },
  newMeshAttachment(skin, name, p) { const a = new spine.MeshAttachment(name); a.region = fakeRegion(); return a; },
  newBoundingBoxAttachment(skin, name) { return new spine.BoundingBoxAttachment(name); },
  newPathAttachment(skin, name) { return new spine.PathAttachment(name); },
  newPointAttachment(skin, name) { return new spine.PointAttachment(name); },
  newClippingAttachment(skin, name) { return new spine.ClippingAttachment(name); },
};

const round = (v) => Math.round(v * 1e5) / 1e5;

function pose(skeleton) {
  // The matrix as the images of the local unit axes, whatever the runtime stores inside.
  const bones = skeleton.bones.map((b) => {
    const o = b.localToWorld(new base.Vector2(0, 0));
    const ox = { x: o.x, y: o.y };
    const x = b.localToWorld(new base.Vector2(1, 0));
    const xx = { x: x.x, y: x.y };
    const y = b.localToWorld(new base.Vector2(0, 1));
    return { name: b.data.name, active: b.active,
      m: [xx.x - ox.x, y.x - ox.x, xx.y - ox.y, y.y - ox.y, ox.x, ox.y].map(round) };
  });
  const slots = skeleton.drawOrder.map((slot) => {
    const a = slot.getAttachment();
    const out = { name: slot.data.name, attachment: a ? a.name : null, vertices: [] };
    if (!a || !slot.bone.active) return out;
    if (a instanceof spine.PointAttachment) {
      const p = new base.Vector2();
      a.computeWorldPosition(slot.bone, p);
      out.vertices = [round(p.x), round(p.y), round(a.computeWorldRotation(slot.bone))];
    } else if (a instanceof spine.RegionAttachment) {
      const v = new Array(8).fill(0);
      a.computeWorldVertices(slot.bone, v, 0, 2);
      out.vertices = v.map(round);
      out.uvs = Array.from(a.uvs).map(round);
    } else if (a instanceof spine.VertexAttachment) {
      const v = new Array(a.worldVerticesLength).fill(0);
      a.computeWorldVertices(slot, 0, a.worldVerticesLength, v, 0, 2);
      out.vertices = v.map(round);
    }
    return out;
  });
  const offset = new base.Vector2(), size = new base.Vector2();
  skeleton.getBounds(offset, size, []);
  return { bones, slots, bounds: [offset.x, offset.y, size.x, size.y].map(round) };
}

// This runtime's readers leave the corner offsets of regions to its renderer: place them here,
// as our readers do while reading.
function placeRegions(data) {
  for (const skin of data.skins) {
    for (const entry of skin.getAttachments()) {
      if (entry.attachment instanceof spine.RegionAttachment) entry.attachment.updateOffset();
    }
  }
  return data;
}


module.exports = { spine, base, core, fixtures, REGION, loader, round, pose, placeRegions };
