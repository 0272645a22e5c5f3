#pragma once

#include "layers/editbox/EditBoxBackend.h"

namespace ox::editbox {

// A backend without a window: tests type into it and end the editing as a user would.
class FakeBackend : public Backend {
public:
    bool show(Kind kind, const Frame &frame, const std::string &text, int32_t maxLength) override;
    void hide() override;
    std::string text(Kind kind) const override;
    void pump() override { ++pumps; }

    // Inserts at the end, through the same length rule as the real controls; false if refused.
    bool type(const std::string &utf8);
    void pressReturn();
    void loseFocus();

    bool visible{false};
    Kind shownKind{Kind::SingleLine};
    Frame frame;
    int32_t maxLength{0};
    int pumps{0};
    bool failShow{false};

private:
    std::string _texts[3];
};

} // namespace ox::editbox
