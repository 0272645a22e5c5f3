#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "layers/editbox/EditBoxBackend.h"

namespace ox {

// A native text input over the game window. Every change of its text and the end of editing
// are reported to the script function jsb.onTextInput(event, text), with the events "input" and
// "complete". Main thread only.
class EditBox {
public:
    struct ShowInfo {
        std::string defaultValue;
        std::string confirmType;
        std::string inputType;
        int32_t maxLength{0};
        // Frame in the main window's content, y counted from the bottom edge upwards.
        int32_t x{0};
        int32_t y{0};
        int32_t width{0};
        int32_t height{0};
        bool confirmHold{false};
        bool isMultiline{false};
        // Carried for platforms that style the control; this one keeps the system look.
        int32_t fontSize{20};
        uint32_t fontColor{0};
        uint32_t backColor{0};
        uint32_t backgroundColor{0};
        bool isBold{false};
        bool isItalic{false};
        bool isUnderline{false};
        uint32_t underlineColor{0};
        uint32_t textAlignment{0};
    };

    static void show(const ShowInfo &showInfo);
    static void hide();
    // Reports "complete" with the final text and closes, when open; returns whether it was open.
    static bool complete();
    static bool isShown() { return _isShown; }

    // The native controls; without one, the GTK popup over the main SDL window is made on first
    // use. Tests pass a fake.
    static void setBackend(std::unique_ptr<editbox::Backend> backend);
    static editbox::Backend *getBackend();

private:
    static bool _isShown;
};

} // namespace ox
