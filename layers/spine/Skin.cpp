#include "spine/Skin.h"

#include "base/Log.h"
#include "spine/Attachment.h"
#include "spine/MeshAttachment.h"
#include "spine/Skeleton.h"
#include "spine/Slot.h"

namespace spine {

using Entry = Skin::AttachmentMap::Entry;

std::string_view nameOf(const Entry &entry) { return view(entry._name); }

bool Skin::AttachmentMap::Entries::hasNext() {
    while (_slot < _buckets.size()) {
        if (_index < _buckets[_slot].entries.size()) {
            return true;
        }
        ++_slot;
        _index = 0;
    }
    return false;
}

Entry &Skin::AttachmentMap::Entries::next() {
    hasNext();
    return _buckets[_slot].entries[_index++];
}

Skin::AttachmentMap::~AttachmentMap() {
    for (size_t s = 0; s < _buckets.size(); ++s) {
        for (size_t i = 0; i < _buckets[s].entries.size(); ++i) {
            Attachment::release(_buckets[s].entries[i]._attachment);
        }
    }
}

int Skin::AttachmentMap::find(size_t slotIndex, const String &attachmentName) {
    if (slotIndex >= _buckets.size()) {
        return -1;
    }
    Bucket &bucket = _buckets[slotIndex];
    // A few names are compared faster than one is hashed.
    constexpr size_t SCANNED = 8;
    if (bucket.entries.size() > SCANNED) {
        return bucket.byName.find(bucket.entries, view(attachmentName));
    }
    for (size_t i = 0; i < bucket.entries.size(); ++i) {
        if (bucket.entries[i]._name == attachmentName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Skin::AttachmentMap::put(size_t slotIndex, const String &attachmentName, Attachment *attachment) {
    OX_FAIL_IF(attachment == nullptr || slotIndex > MaxSlotIndex, , "spine: skin entry refused (slot %zu)", slotIndex);
    if (slotIndex >= _buckets.size()) {
        _buckets.setSize(slotIndex + 1, Bucket());
    }
    attachment->reference();
    const int found = find(slotIndex, attachmentName);
    if (found >= 0) {
        Entry &entry = _buckets[slotIndex].entries[static_cast<size_t>(found)];
        Attachment *old = entry._attachment;
        entry._attachment = attachment;
        Attachment::release(old);
        return;
    }
    _buckets[slotIndex].entries.add(Entry(slotIndex, attachmentName, attachment));
}

const Vector<Entry> &Skin::AttachmentMap::entriesOf(size_t slotIndex) const {
    static const Vector<Entry> NONE;
    return slotIndex < _buckets.size() ? _buckets[slotIndex].entries : NONE;
}

Attachment *Skin::AttachmentMap::get(size_t slotIndex, const String &attachmentName) {
    const int found = find(slotIndex, attachmentName);
    return found < 0 ? nullptr : _buckets[slotIndex].entries[static_cast<size_t>(found)]._attachment;
}

void Skin::AttachmentMap::remove(size_t slotIndex, const String &attachmentName) {
    const int found = find(slotIndex, attachmentName);
    if (found < 0) {
        return;
    }
    Bucket &bucket = _buckets[slotIndex];
    Attachment *old = bucket.entries[static_cast<size_t>(found)]._attachment;
    bucket.entries.removeAt(static_cast<size_t>(found));
    bucket.byName.invalidate();
    Attachment::release(old);
}

void Skin::setAttachment(size_t slotIndex, const String &name, Attachment *attachment) {
    _attachments.put(slotIndex, name, attachment);
}

Attachment *Skin::getAttachment(size_t slotIndex, const String &name) { return _attachments.get(slotIndex, name); }

void Skin::removeAttachment(size_t slotIndex, const String &name) { _attachments.remove(slotIndex, name); }

void Skin::findNamesForSlot(size_t slotIndex, Vector<String> &names) {
    const Vector<Entry> &entries = _attachments.entriesOf(slotIndex);
    for (size_t i = 0; i < entries.size(); ++i) names.add(entries[i]._name);
}

void Skin::findAttachmentsForSlot(size_t slotIndex, Vector<Attachment *> &attachments) {
    const Vector<Entry> &entries = _attachments.entriesOf(slotIndex);
    for (size_t i = 0; i < entries.size(); ++i) attachments.add(entries[i]._attachment);
}

void Skin::addBonesAndConstraints(Skin &other) {
    for (size_t i = 0; i < other._bones.size(); ++i) {
        if (!_bones.contains(other._bones[i])) {
            _bones.add(other._bones[i]);
        }
    }
    for (size_t i = 0; i < other._constraints.size(); ++i) {
        if (!_constraints.contains(other._constraints[i])) {
            _constraints.add(other._constraints[i]);
        }
    }
}

void Skin::addSkin(Skin *other) {
    if (other == nullptr || other == this) {
        return;
    }
    addBonesAndConstraints(*other);
    for (auto entries = other->getAttachments(); entries.hasNext();) {
        Entry &entry = entries.next();
        setAttachment(entry._slotIndex, entry._name, entry._attachment);
    }
}

void Skin::copySkin(Skin *other) {
    if (other == nullptr || other == this) {
        return;
    }
    addBonesAndConstraints(*other);
    for (auto entries = other->getAttachments(); entries.hasNext();) {
        Entry &entry = entries.next();
        Attachment *attachment = entry._attachment;
        Attachment *copy = attachment->getRTTI().isExactly(MeshAttachment::rtti)
                               ? static_cast<MeshAttachment *>(attachment)->newLinkedMesh()
                               : attachment->copy();
        setAttachment(entry._slotIndex, entry._name, copy);
    }
}

void Skin::attachAll(Skeleton &skeleton, Skin &oldSkin) {
    Vector<Slot *> &slots = skeleton.getSlots();
    for (auto entries = oldSkin.getAttachments(); entries.hasNext();) {
        Entry &entry = entries.next();
        if (entry._slotIndex >= slots.size()) {
            continue;
        }
        Slot &slot = *slots[entry._slotIndex];
        if (slot.getAttachment() == entry._attachment) {
            Attachment *attachment = getAttachment(entry._slotIndex, entry._name);
            if (attachment != nullptr) {
                slot.setAttachment(attachment);
            }
        }
    }
}

} // namespace spine
