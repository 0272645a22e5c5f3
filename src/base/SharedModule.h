#pragma once

// Parts that pull in large libraries (the GUI toolkit, the Secret Service client, text layout,
// HTTP, sound) are loaded when first used, so that start-up loads none of them and the libraries
// it does load resolve their symbols in a small global scope.
namespace ox {

// The symbol `symbol` of the module file `fileName`, loaded from the program's folder or, failing
// that, the build tree's program folder. Null (logged) when the module or the symbol is missing. A loaded module stays
// loaded for the life of the process.
void *loadModuleSymbol(const char *fileName, const char *symbol);

// The symbol `symbol` of the system library `soname` (found the way the dynamic linker finds
// libraries), opened on first use and kept out of the process's global symbol scope. Null
// (logged) when the library or the symbol is missing. The library stays loaded.
void *loadLibrarySymbol(const char *soname, const char *symbol);

} // namespace ox

// Defines the library function `name` as one that calls the library's own, resolved on the first
// call, so the program does not load the library until it is used. `failed` is what the call gives
// when the library cannot be loaded (empty for functions without a result).
#define OX_LAZY_LIBRARY_FUNCTION(soname, result, name, failed, params, args)                                 \
    extern "C" result name params {                                                                         \
        static const auto real = reinterpret_cast<result(*) params>(::ox::loadLibrarySymbol(soname, #name)); \
        if (!real) return failed;                                                                           \
        return real args;                                                                                   \
    }
