#pragma once

#include <map>
#include <string>
#include <vector>

#include "layers/dragonbones/BaseObject.h"
#include "layers/dragonbones/Geom.h"

namespace dragonBones {

class TextureAtlasData;

// One region of an atlas. The engine derives its texture records from this class (they carry
// the sprite frame), so it has no class type of its own.
class TextureData : public BaseObject {
public:
    ~TextureData() override { TextureData::_onClear(); }
    static Rectangle *createRectangle() { return new Rectangle(); }

    bool rotated{false};
    std::string name;
    Rectangle region; // atlas pixels, as written in the file
    Rectangle *frame{nullptr}; // owned; null when the region is not trimmed
    TextureAtlasData *parent{nullptr};

    Rectangle *getRegion() { return &region; }
    Rectangle *getFrame() const { return frame; }
    // Takes the new frame. The previous one stays alive until the record is cleared, since a
    // script object may still point at it.
    void setFrame(Rectangle *value);
    TextureAtlasData *getParent() const { return parent; }
    // Names an atlas, holding it while this record lives (unless it is the atlas holding this
    // record); false, changing nothing, for an atlas that is not live.
    bool setParent(TextureAtlasData *value);

protected:
    void _onClear() override;

private:
    std::vector<Rectangle *> _retiredFrames;
    ExportHolds _holds;
};

class TextureAtlasData : public SharedRecord {
public:
    ~TextureAtlasData() override { TextureAtlasData::_onClear(); }
    bool autoSearch{false};
    unsigned width{0};
    unsigned height{0};
    float scale{1.0F};
    std::string name;
    std::string imagePath;
    std::map<std::string, TextureData *> textures; // owned

    // A new, empty texture record of the engine's kind.
    virtual TextureData *createTexture() const = 0;
    // Takes the texture and becomes its parent; a name already present is refused (false, the
    // caller keeps it).
    virtual bool addTexture(TextureData *value);
    TextureData *getTexture(const std::string &textureName) const;
    // The live atlas whose textures hold the record, or null.
    static TextureAtlasData *holderOf(const TextureData &texture);

protected:
    void _onClear() override;
};

} // namespace dragonBones
