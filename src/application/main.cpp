// The program's entry: a launcher that loads the Vulkan drivers, then the engine library beside it
// (OX_ENGINE_LIBRARY), and runs the engine.
//
// The order is the point. Every symbol a library binds as it loads is looked up through all the
// libraries loaded before it, and the engine brings about seventy (V8 and its own, SDL and
// theirs). Loaded first, from this executable of a handful, the drivers (lavapipe's LLVM above
// all) bind in under half the time, and LLVM stays loaded for the device the engine makes:
// it cannot be unloaded. Two threads cannot load libraries at once, so doing the two loads side by
// side would gain nothing.
#include <dlfcn.h>
#include <unistd.h>
#include <vulkan/vulkan.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "application/ProgramEntry.h"

namespace {

// The path of `name` in the program's folder, in `path`; false when it does not fit. Plain C
// calls only: the C++ runtime would be one more library for the drivers to bind through.
bool besideProgram(const char *name, char (&path)[PATH_MAX]) {
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    char *folderEnd = std::strrchr(path, '/') + 1;
    if (folderEnd - path + std::strlen(name) >= sizeof(path)) return false;
    std::strcpy(folderEnd, name);
    return true;
}

} // namespace

int main(int argc, const char **argv) {
    // Loads (and lets go of) every installed driver; what they offer is the device's to judge when
    // the engine makes it, so the answer is not looked at here.
    uint32_t extensionCount = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);

    char engine[PATH_MAX];
    if (!besideProgram(OX_ENGINE_LIBRARY, engine)) {
        std::fprintf(stderr, "Cannot load the engine library: the program's folder is unknown\n");
        return 1;
    }
    // Lazy binding and one global scope, as when the engine was linked into the executable.
    void *library = ::dlopen(engine, RTLD_LAZY | RTLD_GLOBAL);
    if (!library) {
        std::fprintf(stderr, "Cannot load the engine library: %s\n", ::dlerror());
        return 1;
    }
    auto *run = reinterpret_cast<decltype(&OX_PROGRAM_ENTRY)>(::dlsym(library, OX_PROGRAM_ENTRY_NAME));
    if (!run) {
        std::fprintf(stderr, "Cannot start the engine library: %s\n", ::dlerror());
        return 1;
    }
    return run(argc, argv);
}
