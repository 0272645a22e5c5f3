#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A native single-line, secure or multi-line text control shown over the game window. The
// controls are made on first use and kept; one is shown at a time.
namespace ox::editbox {

enum class Kind { SingleLine, Secure, MultiLine };

// The control's frame in pixels, relative to the top left of the game window's content.
struct Frame {
    int32_t x{0}, y{0}, width{0}, height{0};
};

struct Callbacks {
    std::function<void(const std::string &text)> changed; // after every change of the text
    std::function<void()> editingEnded;                     // Return in a line, or focus lost
};

class Backend {
public:
    virtual ~Backend() = default;
    void setCallbacks(Callbacks cb) { _callbacks = std::move(cb); }

    // Shows the control of `kind` with `text`, limited to `maxLength` UTF-16 units (compared
    // unsigned, so a negative limit is none); false when it cannot be shown.
    virtual bool show(Kind kind, const Frame &frame, const std::string &text, int32_t maxLength) = 0;
    // Takes every control off the screen without reporting the end of editing.
    virtual void hide() = 0;
    virtual std::string text(Kind kind) const = 0;
    // Runs the control's pending events; called once per frame.
    virtual void pump() = 0;

protected:
    Callbacks _callbacks;
};

// Whether an edit that replaces `replacedUnits` UTF-16 units of a text of `currentUnits` units
// by `replacement` stays within the limit, and keeps a single-line text on one line.
bool acceptsEdit(size_t currentUnits, size_t replacedUnits, const std::string &replacement, int32_t maxLength,
                 bool multiLine);
size_t utf16Length(const std::string &utf8);

// The GTK popup over the X11 window `parentWindow` (0: placed relative to the screen). Null
// when no X display can be opened. Built into a module of its own (libox_editbox_gtk.so).
std::unique_ptr<Backend> createGtkBackend(unsigned long parentWindow);

// The GTK popup, loading its module (and with it the toolkit) on first use: programs that never
// open an edit box never load GTK. Null when the module cannot be loaded or no display opens.
std::unique_ptr<Backend> openGtkBackend(unsigned long parentWindow);

} // namespace ox::editbox
