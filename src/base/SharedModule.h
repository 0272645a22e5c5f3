#pragma once

// Parts that pull in large libraries (the GUI toolkit, the Secret Service client) are built as
// modules of their own and loaded when first used, so that start-up loads none of them.
namespace ox {

// The symbol `symbol` of the module file `fileName`, loaded from the program's folder or, failing
// that, the build tree's program folder. Null (logged) when the module or the symbol is missing. A loaded module stays
// loaded for the life of the process.
void *loadModuleSymbol(const char *fileName, const char *symbol);

} // namespace ox
