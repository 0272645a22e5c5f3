#include "base/EventBus.h"

namespace ox::event {

namespace {

// Appends the entry at the end of the ring whose head is given (just before the head).
void appendToRing(BusEventListenerEntry *&head, BusEventListenerEntry *entry) {
    if (!head) {
        entry->next = entry;
        entry->prev = entry;
        head = entry;
        return;
    }
    entry->next = head;
    entry->prev = head->prev;
    head->prev->next = entry;
    head->prev = entry;
}

void unlinkFromRing(BusEventListenerEntry *&head, BusEventListenerEntry *entry) {
    if (entry->next == entry) {
        head = nullptr;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        if (head == entry) {
            head = entry->next;
        }
    }
    entry->next = nullptr;
    entry->prev = nullptr;
}

} // namespace

void BusEventListenerContainer::addListener(BusEventListenerBase *listener) {
    BusEventListenerEntry *entry = listener->entry();
    if (entry->next || entry->prev) {
        return;
    }
    entry->pending = depth != 0;
    appendToRing(entry->pending ? _pendingHead : _head, entry);
}

void BusEventListenerContainer::unlink(BusEventListenerEntry *entry) {
    if (!entry->next) {
        return;
    }
    unlinkFromRing(entry->pending ? _pendingHead : _head, entry);
}

void BusEventListenerContainer::removeListener(BusEventListenerBase *listener) {
    BusEventListenerEntry *entry = listener->entry();
    if (depth != 0) {
        // The running announcement skips it; the entry is unlinked and freed when it ends.
        entry->listener = nullptr;
        _removed.push_back(entry);
        return;
    }
    unlink(entry);
    delete entry;
}

void BusEventListenerContainer::addOrRemovePendingListeners() {
    for (BusEventListenerEntry *entry : _removed) {
        unlink(entry);
        delete entry;
    }
    _removed.clear();

    // Walk the pending ring backwards so that listeners added during one announcement join in
    // reverse order of their adding.
    while (_pendingHead) {
        BusEventListenerEntry *entry = _pendingHead->prev;
        unlinkFromRing(_pendingHead, entry);
        entry->pending = false;
        appendToRing(_head, entry);
    }
}

} // namespace ox::event
