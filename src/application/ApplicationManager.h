#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/BaseApplication.h"
#include "base/EngineServices.h"
#include "platform/BaseEngine.h"

namespace ox {

// Process-wide registry of applications. The areas below reach the current one only through
// what the registry installs when it makes an application current: the engine-services record
// and the platform's current-engine lookup.
class ApplicationManager {
public:
    using ApplicationPtr = std::shared_ptr<BaseApplication>;

    static ApplicationManager *getInstance() {
        static ApplicationManager instance;
        return &instance;
    }

    // Makes an application of type T current; the registry owns it.
    template <typename T>
    ApplicationPtr createApplication(int argc, const char **argv) {
        ApplicationPtr app = std::make_shared<T>();
        app->setArgumentsInternal(argc, argv);
        _apps.push_back(app);
        _currentApp = app;
        installServices();
        return app;
    }

    // Moved out first: a dying application may still ask the registry for the current one.
    void releaseAllApplications() {
        auto apps = std::move(_apps);
        _apps.clear();
        apps.clear();
    }

    ApplicationPtr getCurrentApp() const { return _currentApp.expired() ? nullptr : _currentApp.lock(); }
    ApplicationPtr getCurrentAppSafe() const { return _currentApp.lock(); }

private:
    // Every entry looks the current application up when it is called, so the record stays
    // right across applications made current later and answers "none" once they are released.
    void installServices() {
        EngineServices services;
        services.scheduler = [this]() -> std::shared_ptr<Scheduler> {
            auto engine = currentEngine();
            return engine ? engine->getScheduler() : nullptr;
        };
        services.arguments = [this] {
            auto app = getCurrentAppSafe();
            return app ? app->getArguments() : std::vector<std::string>{};
        };
        services.restart = [this] {
            if (auto app = getCurrentAppSafe()) app->restart();
        };
        services.close = [this] {
            if (auto app = getCurrentAppSafe()) app->close();
        };
        services.initAgain = [this] {
            auto app = getCurrentAppSafe();
            return app ? app->init() : -1;
        };
        services.releaseApplications = [this] { releaseAllApplications(); };
        setEngineServices(std::move(services));
        BaseEngine::setCurrentLookup([this] { return currentEngine(); });
    }

    std::shared_ptr<BaseEngine> currentEngine() const {
        auto app = getCurrentAppSafe();
        return app ? app->getEngine() : nullptr;
    }

    std::weak_ptr<BaseApplication> _currentApp;
    std::vector<ApplicationPtr> _apps;
};

} // namespace ox
