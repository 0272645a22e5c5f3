#include "base/SharedModule.h"
#include "layers/editbox/EditBoxBackend.h"

namespace ox::editbox {

namespace {
constexpr const char *GTK_MODULE = "libox_editbox_gtk.so";
}

std::unique_ptr<Backend> openGtkBackend(unsigned long parentWindow) {
    using Create = Backend *(*)(unsigned long);
    auto create = reinterpret_cast<Create>(loadModuleSymbol(GTK_MODULE, "oxEditBoxCreateGtkBackend"));
    return std::unique_ptr<Backend>(create ? create(parentWindow) : nullptr);
}

} // namespace ox::editbox
