#include "base/SharedModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "base/Log.h"

namespace ox {

namespace {

std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return {};
    const std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

} // namespace

void *loadModuleSymbol(const char *fileName, const char *symbol) {
    // Beside the program when installed; in the build tree's program folder for the tests, which
    // live elsewhere.
    void *handle = nullptr;
    for (const std::string &folder : {programFolder(), std::string(OX_MODULE_DIR "/")}) {
        if (!handle) handle = dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    OX_FAIL_IF(!handle, nullptr, "Cannot load the module %s: %s", fileName, dlerror());
    void *address = dlsym(handle, symbol);
    OX_FAIL_IF(!address, nullptr, "The module %s has no %s", fileName, symbol);
    return address;
}

void *loadLibrarySymbol(const char *soname, const char *symbol) {
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    OX_FAIL_IF(!handle, nullptr, "Cannot load the library %s: %s", soname, dlerror());
    void *address = dlsym(handle, symbol);
    OX_FAIL_IF(!address, nullptr, "The library %s has no %s", soname, symbol);
    // The library stays loaded for the life of the process: the reference taken here is never given back.
    return address;
}

} // namespace ox
