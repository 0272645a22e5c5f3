#pragma once

#include "application/BaseGame.h"

// This game's settings.
class Game : public ox::BaseGame {
public:
    Game() = default;
    int init() override;
    void onPause() override;
    void onResume() override;
    void onClose() override;
};
