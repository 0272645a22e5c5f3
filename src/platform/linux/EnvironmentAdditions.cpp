#include "platform/linux/EnvironmentAdditions.h"
#include "base/ProcessLifetime.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace ox {

namespace {

// The lists once handed to the process are kept: a reader that took one just before the swap back
// still walks it.
std::vector<std::unique_ptr<std::vector<char *>>> &keptLists() {
    static ProcessLifetime<std::vector<std::unique_ptr<std::vector<char *>>>> lists;
    return *lists;
}

} // namespace

EnvironmentAdditions::EnvironmentAdditions(std::initializer_list<const char *> entries) {
    for (const char *entry : entries) {
        const char *equals = std::strchr(entry, '=');
        if (!equals || std::getenv(std::string(entry, equals).c_str()) == nullptr) _added.push_back(entry);
    }
    if (_added.empty()) return;
    auto list = std::make_unique<std::vector<char *>>();
    for (char **e = environ; e && *e; ++e) list->push_back(*e);
    for (const char *entry : _added) list->push_back(const_cast<char *>(entry));
    list->push_back(nullptr);
    _original = environ;
    environ = list->data();
    keptLists().push_back(std::move(list));
    _swapped = true;
}

EnvironmentAdditions::~EnvironmentAdditions() {
    if (!_swapped) return;
    if (environ == keptLists().back()->data()) {
        environ = _original;
        return;
    }
    // Someone set a variable meanwhile, making a list of their own: ours go from it.
    for (const char *entry : _added) unsetenv(std::string(entry, std::strchr(entry, '=')).c_str());
}

} // namespace ox
