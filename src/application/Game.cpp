#include "application/Game.h"

int Game::init() {
    _windowInfo.title = "mireth417-desktop";
    _debuggerInfo.enabled = false;
    _debuggerInfo.port = 6086;
    _debuggerInfo.address = "0.0.0.0";
    _debuggerInfo.pauseOnStart = false;
    _xxteaKey = "";
    BaseGame::init();
    return 0;
}

void Game::onPause() { BaseGame::onPause(); }
void Game::onResume() { BaseGame::onResume(); }
void Game::onClose() { BaseGame::onClose(); }
