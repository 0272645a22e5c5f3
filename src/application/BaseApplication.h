#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ox {

class BaseEngine;

// The application interface the platform and the engine see.
class BaseApplication {
public:
    virtual ~BaseApplication() = default;

    virtual int init() = 0;
    virtual int run(int argc, const char **argv) = 0;
    virtual int pause() = 0;
    virtual int resume() = 0;
    virtual int restart() = 0;
    virtual void close() = 0;
    virtual std::shared_ptr<BaseEngine> getEngine() const = 0;
    virtual std::vector<std::string> getArguments() const = 0;
    virtual void setArgumentsInternal(int argc, const char **argv) = 0;
};

} // namespace ox
