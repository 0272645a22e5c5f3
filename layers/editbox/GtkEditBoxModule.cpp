// The entry points of the GTK edit-box module, looked up by name when the first edit box opens.
#include "layers/editbox/EditBoxBackend.h"

extern "C" {

__attribute__((visibility("default"))) ox::editbox::Backend *oxEditBoxCreateGtkBackend(unsigned long parentWindow) {
    return ox::editbox::createGtkBackend(parentWindow).release();
}

} // extern "C"
