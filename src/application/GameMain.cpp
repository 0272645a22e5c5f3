#include "application/ApplicationManager.h"
#include "application/Game.h"

int gameMain(int argc, const char **argv) {
    auto app = ox::ApplicationManager::getInstance()->createApplication<Game>(argc, argv);
    if (app->init() != 0) {
        return -1;
    }
    return app->run(argc, argv);
}
