#include "layers/editbox/FakeEditBoxBackend.h"

namespace ox::editbox {

bool FakeBackend::show(Kind kind, const Frame &f, const std::string &text, int32_t limit) {
    if (failShow) return false;
    visible = true;
    shownKind = kind;
    frame = f;
    maxLength = limit;
    _texts[static_cast<int>(kind)] = text;
    return true;
}

void FakeBackend::hide() { visible = false; }

std::string FakeBackend::text(Kind kind) const { return _texts[static_cast<int>(kind)]; }

bool FakeBackend::type(const std::string &utf8) {
    std::string &current = _texts[static_cast<int>(shownKind)];
    if (!visible || !acceptsEdit(utf16Length(current), 0, utf8, maxLength, shownKind == Kind::MultiLine)) return false;
    current += utf8;
    if (_callbacks.changed) _callbacks.changed(current);
    return true;
}

void FakeBackend::pressReturn() {
    if (!visible) return;
    if (shownKind == Kind::MultiLine) {
        type("\n");
    } else if (_callbacks.editingEnded) {
        _callbacks.editingEnded();
    }
}

void FakeBackend::loseFocus() {
    if (visible && _callbacks.editingEnded) _callbacks.editingEnded();
}

} // namespace ox::editbox
