#pragma once

#include <initializer_list>
#include <vector>

namespace ox {

// Gives environment variables that are not set a value for the life of this object (the variables
// already set keep theirs). Other threads may read the environment meanwhile (the graphics device
// and V8 start beside the window system): the process's variable list is swapped for a longer
// copy and back, never changed in place nor freed under a reader.
class EnvironmentAdditions {
public:
    // Each entry is "NAME=value" and must outlive this object.
    explicit EnvironmentAdditions(std::initializer_list<const char *> entries);
    ~EnvironmentAdditions();
    EnvironmentAdditions(const EnvironmentAdditions &) = delete;
    EnvironmentAdditions &operator=(const EnvironmentAdditions &) = delete;

private:
    char **_original{nullptr};
    std::vector<const char *> _added;
    bool _swapped{false};
};

} // namespace ox
