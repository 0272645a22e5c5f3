#pragma once

#include <cstddef>

#include "spine/NameIndex.h"
#include "spine/SpineObject.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine {

class Attachment;
class BoneData;
class ConstraintData;
class Skeleton;

// Attachments by slot index and name, each slot's found by name through an index. Every entry
// holds one reference to its attachment.
class Skin : public SpineObject {
public:
    // Slot indices from this bound up are refused: nothing real has that many slots, and the
    // buckets grow with the index.
    static constexpr size_t MaxSlotIndex = 65535;

    class AttachmentMap : public SpineObject {
    public:
        class Entry {
        public:
            Entry(size_t slotIndex, const String &name, Attachment *attachment)
                : _slotIndex(slotIndex), _name(name), _attachment(attachment) {}
            size_t _slotIndex;
            String _name;
            Attachment *_attachment;
        };

        // One slot's entries, in the order they were put.
        struct Bucket {
            Vector<Entry> entries;
            NameIndex byName;
        };

        // Walks every entry, slot by slot.
        class Entries {
        public:
            explicit Entries(Vector<Bucket> &buckets) : _buckets(buckets) {}
            bool hasNext();
            Entry &next();

        private:
            Vector<Bucket> &_buckets;
            size_t _slot{0};
            size_t _index{0};
        };

        AttachmentMap() = default;
        ~AttachmentMap() override;
        AttachmentMap(const AttachmentMap &) = delete;
        AttachmentMap &operator=(const AttachmentMap &) = delete;

        // Replaces an entry of the same slot and name; a null attachment is refused.
        void put(size_t slotIndex, const String &attachmentName, Attachment *attachment);
        Attachment *get(size_t slotIndex, const String &attachmentName);
        void remove(size_t slotIndex, const String &attachmentName);
        Entries getEntries() { return Entries(_buckets); }
        // The entries of one slot; none past the last slot with any.
        const Vector<Entry> &entriesOf(size_t slotIndex) const;

    private:
        int find(size_t slotIndex, const String &attachmentName);
        Vector<Bucket> _buckets;
    };

    explicit Skin(const String &name) : _name(name) {}
    ~Skin() override = default;

    void setAttachment(size_t slotIndex, const String &name, Attachment *attachment);
    Attachment *getAttachment(size_t slotIndex, const String &name);
    void removeAttachment(size_t slotIndex, const String &name);
    void findNamesForSlot(size_t slotIndex, Vector<String> &names);
    void findAttachmentsForSlot(size_t slotIndex, Vector<Attachment *> &attachments);
    const String &getName() const { return _name; }
    AttachmentMap::Entries getAttachments() { return _attachments.getEntries(); }
    // Adds the other skin's bones, constraints and attachments (the same attachment objects).
    void addSkin(Skin *other);
    // As addSkin, with copies of the attachments (meshes become linked meshes).
    void copySkin(Skin *other);
    Vector<BoneData *> &getBones() { return _bones; }
    Vector<ConstraintData *> &getConstraints() { return _constraints; }

    // Attaches this skin's attachment wherever the old skin's attachment is attached.
    void attachAll(Skeleton &skeleton, Skin &oldSkin);

private:
    void addBonesAndConstraints(Skin &other);
    String _name;
    AttachmentMap _attachments;
    Vector<BoneData *> _bones;
    Vector<ConstraintData *> _constraints;
};

} // namespace spine
