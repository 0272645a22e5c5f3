#pragma once

#include <string>

namespace spine::test {

// An atlas of n one-pixel regions and a skeleton of n slots whose attachments each name one of
// them, the last listed first; `absent` names a region the atlas lacks instead of the last one.
struct ManyRegions {
    std::string atlas, skeleton;
    ManyRegions(int n, const char *absent = nullptr) : atlas("page.png\nsize: 4096,4096\n") {
        std::string slots, attachments;
        for (int i = 0; i < n; ++i) {
            const std::string slot = "s" + std::to_string(i);
            const std::string path = absent != nullptr && i == 0 ? absent : "r" + std::to_string(n - 1 - i);
            atlas += "r" + std::to_string(i) + "\n  xy: 0, 0\n  size: 1, 1\n";
            slots += std::string(i > 0 ? ", " : "") + R"({"name": ")" + slot + R"(", "bone": "root"})";
            attachments += std::string(i > 0 ? ", " : "") + "\"" + slot + R"(": {"a": {"path": ")" + path + "\"}}";
        }
        skeleton = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}], "slots": [)" + slots +
                   R"(], "skins": [{"name": "default", "attachments": {)" + attachments + "}}]}";
    }
};

} // namespace spine::test
