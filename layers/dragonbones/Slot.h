#pragma once

#include <string>
#include <utility>
#include <vector>

#include "layers/dragonbones/DragonBonesEnums.h"
#include "layers/dragonbones/Geom.h"
#include "layers/dragonbones/TransformObject.h"

namespace dragonBones {

class Bone;
class BoundingBoxData;
class DisplayData;
class SlotData;
class TextureData;
struct VerticesData;

// Deform state of the mesh a slot shows: the deltas the deform timelines write (one per
// deformed float) and, for a weighted mesh, the armature bones of the weight's bone list.
class DeformVertices : public BaseObject {
    DRAGONBONES_CLASS_TYPE(DeformVertices)
public:
    DeformVertices() = default;
    ~DeformVertices() override { _onClear(); }
    bool verticesDirty{false};
    std::vector<float> vertices;
    std::vector<Bone *> bones;
    const VerticesData *verticesData{nullptr};

    // Binds to the vertices (resizing the deltas to zero) unless already bound to them.
    void init(const VerticesData *data, Armature *armature);

protected:
    void _onClear() override;
};

using DisplayPair = std::pair<void *, DisplayType>;

// A posed slot. The engine derives its slot from this class and answers the display hooks.
class Slot : public TransformObject {
public:
    // What every advance reads comes first, beside the base's world matrix: an advance walks
    // every slot of every armature, and so reads three cache lines of each instead of six.
    bool _visibleDirty{false};
    bool _blendModeDirty{false};
    bool _colorDirty{false};
    bool _displayDirty{false};
    bool _transformDirty{false};
    bool _displayMatrixIdentity{true};
    bool _meshShown{false}; // the current display is a mesh
    bool _weightedMesh{false}; // ... with bone weights
    Bone *_parent{nullptr};
    DeformVertices *_deformVertices{nullptr}; // owned
    Armature *_childArmature{nullptr};
    Matrix _displayMatrix; // the current display's transform
    std::string displayController;
    int _zOrder{0};
    bool _visible{true};
    BlendMode _blendMode{BlendMode::Normal};
    int _displayIndex{-1};
    float _pivotX{0.0F}; // in the display's y-up space: x right of, y above its lower left corner
    float _pivotY{0.0F};
    ColorTransform _colorTransform;
    SlotData *_slotData{nullptr};
    DisplayData *_displayData{nullptr}; // of the current display
    TextureData *_textureData{nullptr};
    BoundingBoxData *_boundingBoxData{nullptr};
    void *_rawDisplay{nullptr};
    void *_meshDisplay{nullptr};
    void *_display{nullptr};
    std::vector<DisplayData *> _rawDisplayDatas; // the skin's, per display index
    std::vector<DisplayData *> _displayDatas; // the skin's or replacements
    std::vector<DisplayPair> _displayList;

    void init(SlotData *slotData, Armature *armature, void *rawDisplay, void *meshDisplay);
    void update(int cacheFrameIndex);
    // Rebuilds globalTransformMatrix from the parent bone and the display's transform.
    void updateTransformAndMatrix();
    // Places the slot on its bone, then tests its current display's bounding box (rectangle and
    // ellipse centred on the slot, polygon even-odd) against the point (armature space) taken into
    // the slot's own space.
    bool containsPoint(float x, float y);
    void invalidUpdate();
    bool _setZorder(int value);
    bool _setColor(const ColorTransform &value);
    bool _setDisplayIndex(int value);
    bool getVisible() const { return _visible; }
    void setVisible(bool value);
    int getDisplayIndex() const { return _displayIndex; }
    void setDisplayIndex(int value);
    // A slot's display lists grow to the index a display is put at, but never past this length:
    // an index beyond it (a script's or a damaged export's) is refused instead of allocating it.
    static constexpr int kMaxDisplays = 4096;
    static bool displayIndexFits(int index);
    // Puts a display (or a child armature) at the current index.
    void setDisplay(void *value, DisplayType displayType);
    void *getDisplay() const { return _display; }
    void setDisplayList(const std::vector<DisplayPair> &value);
    const std::vector<DisplayPair> &getDisplayList() const { return _displayList; }
    void setRawDisplayDatas(const std::vector<DisplayData *> &value);
    const std::vector<DisplayData *> &getRawDisplayDatas() const { return _rawDisplayDatas; }
    // Replaces the display data at an index (null restores the skin's).
    void replaceDisplayData(DisplayData *value, int index);
    SlotData *getSlotData() const { return _slotData; }
    BoundingBoxData *getBoundingBoxData() const { return _boundingBoxData; }
    Armature *getChildArmature() const { return _childArmature; }
    void setChildArmature(Armature *value);
    Bone *getParent() const { return _parent; }
    const std::string &getName() const;
    void *getMeshDisplay() const { return _meshDisplay; }
    void *getRawDisplay() const { return _rawDisplay; }

    // Display hooks the engine's slot answers.
    virtual void _initDisplay(void *value, bool isRetain) = 0;
    virtual void _disposeDisplay(void *value, bool isRelease) = 0;
    virtual void _onUpdateDisplay() = 0;
    virtual void _addDisplay() = 0;
    virtual void _replaceDisplay(void *value, bool isArmatureDisplay) = 0;
    virtual void _removeDisplay() = 0;
    virtual void _updateZOrder() = 0;
    virtual void _updateFrame() = 0;
    virtual void _updateMesh() = 0;
    virtual void _updateTransform() = 0;
    virtual void _identityTransform() = 0;
    virtual void _updateVisible() = 0;
    virtual void _updateBlendMode() = 0;
    virtual void _updateColor() = 0;

protected:
    void _onClear() override;

private:
    void placeOnParent();
    BoundingBoxData *currentBoundingBox() const;
    void refreshDisplay();
    void updatePivot();
    bool weightedMeshShown() const;
};

} // namespace dragonBones
