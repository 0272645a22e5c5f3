#pragma once

#include <memory>
#include <vector>

#include "application/BaseApplication.h"

namespace ox {

// Process-wide registry of applications. Header-only so that the platform and the engine can
// reach the current application without linking the application library.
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
    std::weak_ptr<BaseApplication> _currentApp;
    std::vector<ApplicationPtr> _apps;
};

} // namespace ox
